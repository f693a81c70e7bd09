/*
 * Keeps the two numbers of a hue shift in the project XML and passes them to the image processor's
 * addHueShift.
 */
#include "app/items/hueshiftfilteritem.h"

#include "app/xml/projectxml.h"
#include "imaging/core/ovimageprocessor.h"

namespace mtr::app {

namespace {
const QString kHueShiftFilterItemTag = QStringLiteral("hueShiftFilterItem");
}  // namespace

int HueShiftFilterItem::load(const QDomElement& element) {
  return xmlGuard([&] {
    readFlags(element);
    // The element names must match those in save, or a saved item no longer loads. A failure on
    // strength leaves the new hue in place.
    m_hue = readDoubleElement(element, QStringLiteral("hue"));
    m_strength = readDoubleElement(element, QStringLiteral("strength"));
  });
}

int HueShiftFilterItem::save(QXmlStreamWriter& writer) {
  return xmlGuard([&] {
    writeStartAndFlags(writer, kHueShiftFilterItemTag);
    writeDoubleElement(writer, m_hue, QStringLiteral("hue"));
    writeDoubleElement(writer, m_strength, QStringLiteral("strength"));
    writeEnd(writer, kHueShiftFilterItemTag);
  });
}

// The shift is the same at every scale and working size, so neither argument is used.
int HueShiftFilterItem::apply(orv::image::OvImageProcessor& processor, double /*sizeScale*/,
                              const QSize& /*workingSize*/) const {
  return processor.addHueShift(m_hue, m_strength);
}

void HueShiftFilterItem::cloneInto(std::vector<FilterItemPtr>& items) const { appendCopy(*this, items); }

}  // namespace mtr::app
