#include "app/items/yuvblurkeyitem.h"

#include "app/xml/projectxml.h"
#include "imaging/core/ovimagekeyer.h"

namespace mtr::app {

namespace {
const QString kYuvBlurKeyItemTag = QStringLiteral("yuvBlurKeyItem");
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
    writeStartAndFlags(writer, kYuvBlurKeyItemTag);
    writeDoubleElement(writer, m_blur, QStringLiteral("blur"));
    writeIntElement(writer, m_blurType, QStringLiteral("blurType"));
    writeEnd(writer, kYuvBlurKeyItemTag);
  });
}

int YuvBlurKeyItem::apply(orv::image::OvImageKeyer& keyer, double /*sizeScale*/) const {
  // The chain scales the radius by its own level; the item only drops the
  // fraction. A negative or absurd blur from a hand-edited file must not
  // wrap into a radius of billions.
  const int radius = scaledPixelLength(m_blur, 1.0);
  // A blur of radius 0 blurs nothing, but its trip to luma and chroma and
  // back truncates and darkens the photo (green falls by about 4 levels on a
  // dark one); with nothing to blur the photo goes on untouched.
  if (radius == 0) return 0;
  return keyer.addYUVBlur(unsigned(radius), m_blurType);
}

void YuvBlurKeyItem::cloneInto(std::vector<KeyItemPtr>& items) const { appendCopy(*this, items); }

}  // namespace mtr::app
