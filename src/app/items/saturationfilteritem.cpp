/*
 * Moves a saturation value between a project's XML and an image processor. load and save share the
 * element name "saturation", so a saved value is found again, and apply hands that value to the
 * processor.
 */
#include "app/items/saturationfilteritem.h"

#include "app/xml/projectxml.h"
#include "imaging/core/ovimageprocessor.h"

namespace mtr::app {

namespace {
const QString kSaturationFilterItemTag = QStringLiteral("saturationFilterItem");
}  // namespace

int SaturationFilterItem::load(const QDomElement& element) {
  return xmlGuard([&] {
    readFlags(element);
    m_saturation = readDoubleElement(element, QStringLiteral("saturation"));
  });
}

int SaturationFilterItem::save(QXmlStreamWriter& writer) {
  return xmlGuard([&] {
    writeStartAndFlags(writer, kSaturationFilterItemTag);
    writeDoubleElement(writer, m_saturation, QStringLiteral("saturation"));
    writeEnd(writer, kSaturationFilterItemTag);
  });
}

int SaturationFilterItem::apply(orv::image::OvImageProcessor& processor, double /*sizeScale*/,
                                const QSize& /*workingSize*/) const {
  // sizeScale is ignored because saturation is a factor on colours, not a length in pixels.
  return processor.addSaturation(m_saturation);
}

void SaturationFilterItem::cloneInto(std::vector<FilterItemPtr>& items) const { appendCopy(*this, items); }

}  // namespace mtr::app
