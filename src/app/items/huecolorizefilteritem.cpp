/*
 * Stores the hue and strength of a colorize filter as two XML elements, reads them back and hands
 * them to the image processor.
 */
#include "app/items/huecolorizefilteritem.h"

#include "app/xml/projectxml.h"
#include "imaging/core/ovimageprocessor.h"

namespace mtr::app {

namespace {
const QString kHueColorizeFilterItemTag = QStringLiteral("hueColorizeFilterItem");
}  // namespace

int HueColorizeFilterItem::load(const QDomElement& element) {
  return xmlGuard([&] {
    readFlags(element);
    // Neither value is range-checked here, and the hue is already replaced if reading strength
    // then fails.
    m_hue = readDoubleElement(element, QStringLiteral("hue"));
    m_strength = readDoubleElement(element, QStringLiteral("strength"));
  });
}

int HueColorizeFilterItem::save(QXmlStreamWriter& writer) {
  return xmlGuard([&] {
    writeStartAndFlags(writer, kHueColorizeFilterItemTag);
    writeDoubleElement(writer, m_hue, QStringLiteral("hue"));
    writeDoubleElement(writer, m_strength, QStringLiteral("strength"));
    writeEnd(writer, kHueColorizeFilterItemTag);
  });
}

// An angle and a 0..1 strength do not depend on the picture's size, so both size arguments go
// unused.
int HueColorizeFilterItem::apply(orv::image::OvImageProcessor& processor, double /*sizeScale*/,
                                 const QSize& /*workingSize*/) const {
  return processor.addHueColorize(m_hue, m_strength);
}

void HueColorizeFilterItem::cloneInto(std::vector<FilterItemPtr>& items) const { appendCopy(*this, items); }

}  // namespace mtr::app
