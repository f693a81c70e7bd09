#include "app/items/yuvblurkeyitem.h"

#include "app/xml/projectxml.h"
#include "imaging/core/ovimagekeyer.h"

namespace mtr::app {

namespace {
const QString kTag = QStringLiteral("yuvBlurKeyItem");
constexpr int kLastBlurType = 3;
}  // namespace

int YuvBlurKeyItem::load(const QDomElement& element) {
  return xmlGuard([&] {
    readFlags(element);
    m_blur = readDoubleElement(element, QStringLiteral("blur"));
    const int blurType = readIntElement(element, QStringLiteral("blurType"));
    if (blurType < 0 || blurType > kLastBlurType) throw XmlException(kMtInvalidData, "m_blurType is invalid");
    m_blurType = blurType;
  });
}

int YuvBlurKeyItem::save(QXmlStreamWriter& writer) {
  return xmlGuard([&] {
    writeStartAndFlags(writer, kTag);
    writeDoubleElement(writer, m_blur, QStringLiteral("blur"));
    writeIntElement(writer, m_blurType, QStringLiteral("blurType"));
    writeEnd(writer, kTag);
  });
}

int YuvBlurKeyItem::apply(orv::image::OvImageKeyer& keyer, double /*sizeScale*/) const {
  // The chain scales the radius by its own level; the item only drops the
  // fraction. A negative or absurd blur from a hand-edited file must not
  // wrap into a radius of billions.
  return keyer.addYUVBlur(unsigned(scaledPixelLength(m_blur, 1.0)), m_blurType);
}

void YuvBlurKeyItem::cloneInto(std::vector<KeyItemPtr>& items) const { appendCopy(*this, items); }

}  // namespace mtr::app
