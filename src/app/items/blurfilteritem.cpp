/*
 * Persists a single blur radius in project XML and turns it into a stack blur on a processor
 * chain, adjusting the radius by sizeScale on the way.
 */
#include "app/items/blurfilteritem.h"

#include "app/xml/projectxml.h"
#include "imaging/core/ovimageprocessor.h"

namespace mtr::app {

namespace {
const QString kBlurFilterItemTag = QStringLiteral("blurFilterItem");
constexpr int kAllChannels = 5;  // the image library's selection of all four channels
}  // namespace

int BlurFilterItem::load(const QDomElement& element) {
  return xmlGuard([&] {
    readFlags(element);
    m_blur = readDoubleElement(element, QStringLiteral("blur"));
  });
}

int BlurFilterItem::save(QXmlStreamWriter& writer) {
  return xmlGuard([&] {
    writeStartAndFlags(writer, kBlurFilterItemTag);
    writeDoubleElement(writer, m_blur, QStringLiteral("blur"));
    writeEnd(writer, kBlurFilterItemTag);
  });
}

int BlurFilterItem::apply(orv::image::OvImageProcessor& processor, double sizeScale,
                          const QSize& /*workingSize*/) const {
  // m_blur is in full-size pixels, so it must be scaled before use or a reduced picture would look
  // more blurred. The cast needs a length that is not negative.
  return processor.addStackBlur(static_cast<unsigned>(scaledPixelLength(m_blur, sizeScale)), kAllChannels);
}

void BlurFilterItem::cloneInto(std::vector<FilterItemPtr>& items) const { appendCopy(*this, items); }

}  // namespace mtr::app
