#include "app/items/softfocuscompositeitem.h"

#include "app/xml/projectxml.h"
#include "imaging/core/ovimageprocessor.h"

namespace mtr::app {

namespace {
const QString kSoftFocusCompositeItemTag = QStringLiteral("softFocusCompositeItem");
// The compositor's blend modes without "replace", which would hide the picture.
constexpr int kLastBlendMode = 12;
}  // namespace

int SoftFocusCompositeItem::load(const QDomElement& element) {
  return xmlGuard([&] {
    readFlags(element);
    const int blendMode = readIntElement(element, QStringLiteral("blendMode"));
    m_blur = readIntElement(element, QStringLiteral("blur"));
    m_opacity = readDoubleElement(element, QStringLiteral("opacity"));
    if (blendMode < 0 || blendMode > kLastBlendMode) throw XmlException(kMtInvalidData, "blendmode is invalid");
    m_blendMode = blendMode;
  });
}

int SoftFocusCompositeItem::save(QXmlStreamWriter& writer) {
  return xmlGuard([&] {
    writeStartAndFlags(writer, kSoftFocusCompositeItemTag);
    writeIntElement(writer, m_blendMode, QStringLiteral("blendMode"));
    writeIntElement(writer, m_blur, QStringLiteral("blur"));
    writeDoubleElement(writer, m_opacity, QStringLiteral("opacity"));
    writeEnd(writer, kSoftFocusCompositeItemTag);
  });
}

int SoftFocusCompositeItem::apply(orv::image::OvImageProcessor& processor, const QRect& bounds,
                                  double sizeScale) const {
  // A negative blur from a hand-edited file would, taken as unsigned, become
  // a radius of billions; it counts as no blur instead.
  return processor.addSoftFocus(m_blendMode, scaledPixelLength(m_blur, sizeScale), m_opacity, bounds, sizeScale);
}

void SoftFocusCompositeItem::cloneInto(std::vector<CompositeItemPtr>& items) const { appendCopy(*this, items); }

}  // namespace mtr::app
