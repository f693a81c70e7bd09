/*
 * Keeps a brightness amount and a channel selection, both stored in project XML. load lets only a
 * known selection into the item. apply passes the two values on as they stand and returns the
 * processor's code.
 */
#include "app/items/brightnessfilteritem.h"

#include "app/xml/projectxml.h"
#include "imaging/core/ovimageprocessor.h"

namespace mtr::app {

namespace {
const QString kBrightnessFilterItemTag = QStringLiteral("brightnessFilterItem");
// The image library's channel selections: 3 alpha only, 4 colour, 5 all four.
constexpr int kFirstChannelSelection = 3;
constexpr int kLastChannelSelection = 5;
}  // namespace

int BrightnessFilterItem::load(const QDomElement& element) {
  return xmlGuard([&] {
    readFlags(element);
    m_brightness = readDoubleElement(element, QStringLiteral("brightness"));
    const int colorOrAlpha = readIntElement(element, QStringLiteral("colorOrAlpha"));
    // Both ends are included: 3, 4 and 5 pass, while 2 and 6 throw. A refused selection leaves
    // m_colorOrAlpha as it was, though m_brightness has already taken the loaded value.
    if (colorOrAlpha < kFirstChannelSelection || colorOrAlpha > kLastChannelSelection)
      throw XmlException(kMtInvalidData, "colorOrAlpha is invalid");
    m_colorOrAlpha = colorOrAlpha;
  });
}

int BrightnessFilterItem::save(QXmlStreamWriter& writer) {
  return xmlGuard([&] {
    writeStartAndFlags(writer, kBrightnessFilterItemTag);
    writeDoubleElement(writer, m_brightness, QStringLiteral("brightness"));
    writeIntElement(writer, m_colorOrAlpha, QStringLiteral("colorOrAlpha"));
    writeEnd(writer, kBrightnessFilterItemTag);
  });
}

int BrightnessFilterItem::apply(orv::image::OvImageProcessor& processor, double /*sizeScale*/,
                                const QSize& /*workingSize*/) const {
  return processor.addBrightness(m_brightness, m_colorOrAlpha);
}

void BrightnessFilterItem::cloneInto(std::vector<FilterItemPtr>& items) const { appendCopy(*this, items); }

}  // namespace mtr::app
