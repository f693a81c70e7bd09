/*
 * Reads and writes the blur and blend mode of a light wrap, whose apply leaves the keyer
 * untouched.
 */
#include "app/items/lightspillkeyitem.h"

#include "app/xml/projectxml.h"

namespace mtr::app {

namespace {
const QString kLightSpillKeyItemTag = QStringLiteral("lightSpillKeyItem");
// The compositor's blend modes without "replace", which makes no light wrap.
constexpr int kLastBlendMode = 12;
}  // namespace

int LightSpillKeyItem::load(const QDomElement& element) {
  return xmlGuard([&] {
    readFlags(element);
    m_blur = readDoubleElement(element, QStringLiteral("blur"));
    const int blendMode = readIntElement(element, QStringLiteral("blendMode"));
    // 12 passes and 13 is refused. m_blendMode then keeps its former value, while m_blur has
    // already taken the new one.
    if (blendMode < 0 || blendMode > kLastBlendMode) throw XmlException(kMtInvalidData, "blendmode is invalid");
    m_blendMode = blendMode;
  });
}

int LightSpillKeyItem::save(QXmlStreamWriter& writer) {
  return xmlGuard([&] {
    writeStartAndFlags(writer, kLightSpillKeyItemTag);
    writeDoubleElement(writer, m_blur, QStringLiteral("blur"));
    writeIntElement(writer, m_blendMode, QStringLiteral("blendMode"));
    writeEnd(writer, kLightSpillKeyItemTag);
  });
}

// Success lets a caller that checks each item's result carry on to the next one.
int LightSpillKeyItem::apply(orv::image::OvImageKeyer& /*keyer*/, double /*sizeScale*/) const {
  return kMtSuccess;
}

void LightSpillKeyItem::cloneInto(std::vector<KeyItemPtr>& items) const { appendCopy(*this, items); }

}  // namespace mtr::app
