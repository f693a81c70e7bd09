/*
 * Moves a single transparency value between the XML element, the field and the image library's
 * processor. The file and the field hold transparency; only apply turns it into opacity.
 */
#include "app/items/transparencyfilteritem.h"

#include "app/xml/projectxml.h"
#include "imaging/core/ovimageprocessor.h"

namespace mtr::app {

namespace {
const QString kTransparencyFilterItemTag = QStringLiteral("transparencyFilterItem");
}  // namespace

int TransparencyFilterItem::load(const QDomElement& element) {
  return xmlGuard([&] {
    readFlags(element);
    m_transparency = readDoubleElement(element, QStringLiteral("transparency"));
  });
}

int TransparencyFilterItem::save(QXmlStreamWriter& writer) {
  return xmlGuard([&] {
    writeStartAndFlags(writer, kTransparencyFilterItemTag);
    writeDoubleElement(writer, m_transparency, QStringLiteral("transparency"));
    writeEnd(writer, kTransparencyFilterItemTag);
  });
}

int TransparencyFilterItem::apply(orv::image::OvImageProcessor& processor, double /*sizeScale*/,
                                  const QSize& /*workingSize*/) const {
  // The processor expects the opposite measure, so a transparency of 0.25 is passed as an opacity
  // of 0.75. Size plays no part in it.
  return processor.addOpacity(1.0 - m_transparency);
}

void TransparencyFilterItem::cloneInto(std::vector<FilterItemPtr>& items) const { appendCopy(*this, items); }

}  // namespace mtr::app
