#include "app/items/sharpenfilteritem.h"

#include "app/xml/projectxml.h"
#include "imaging/core/ovimageprocessor.h"

namespace mtr::app {

namespace {
const QString kSharpenFilterItemTag = QStringLiteral("sharpenFilterItem");
}  // namespace

int SharpenFilterItem::load(const QDomElement& element) {
  return xmlGuard([&] {
    readFlags(element);
    m_blur = readIntElement(element, QStringLiteral("blur"));
    m_sharpness = readDoubleElement(element, QStringLiteral("sharpness"));
    m_threshold = readDoubleElement(element, QStringLiteral("threshold"));
  });
}

int SharpenFilterItem::save(QXmlStreamWriter& writer) {
  return xmlGuard([&] {
    writeStartAndFlags(writer, kSharpenFilterItemTag);
    writeIntElement(writer, m_blur, QStringLiteral("blur"));
    writeDoubleElement(writer, m_sharpness, QStringLiteral("sharpness"));
    writeDoubleElement(writer, m_threshold, QStringLiteral("threshold"));
    writeEnd(writer, kSharpenFilterItemTag);
  });
}

int SharpenFilterItem::apply(orv::image::OvImageProcessor& processor, double sizeScale,
                             const QSize& /*workingSize*/) const {
  // The renderer scales the radius by sizeScale itself, so it goes unscaled;
  // only a negative value from a file is taken up to 0.
  return processor.addSharpen(scaledPixelLength(m_blur, 1.0), m_sharpness, m_threshold, sizeScale);
}

void SharpenFilterItem::cloneInto(std::vector<FilterItemPtr>& items) const { appendCopy(*this, items); }

}  // namespace mtr::app
