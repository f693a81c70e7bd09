/*
 * Reads and writes a blur radius and a bloom strength, and adds them to the image processor as one
 * defocus step. The item stores the radius for the full-size picture, and apply fits it to the
 * working size on each call without changing the stored value.
 */
#include "app/items/defocusfilteritem.h"

#include "app/xml/projectxml.h"
#include "imaging/core/ovimageprocessor.h"

namespace mtr::app {

namespace {
const QString kDefocusFilterItemTag = QStringLiteral("defocusFilterItem");
}  // namespace

DefocusFilterItem::DefocusFilterItem() : AbstractFilterItem(true, true) {}

int DefocusFilterItem::load(const QDomElement& element) {
  return xmlGuard([&] {
    readFlags(element);
    m_blur = readIntElement(element, QStringLiteral("blur"));
    m_bloom = readDoubleElement(element, QStringLiteral("bloom"));
  });
}

int DefocusFilterItem::save(QXmlStreamWriter& writer) {
  return xmlGuard([&] {
    writeStartAndFlags(writer, kDefocusFilterItemTag);
    writeIntElement(writer, m_blur, QStringLiteral("blur"));
    writeDoubleElement(writer, m_bloom, QStringLiteral("bloom"));
    writeEnd(writer, kDefocusFilterItemTag);
  });
}

// Only the blur is a length, so it alone goes through scaledPixelLength. The bloom is a strength
// and is passed as stored, and the processor is given sizeScale as well.
int DefocusFilterItem::apply(orv::image::OvImageProcessor& processor, double sizeScale,
                             const QSize& /*workingSize*/) const {
  // A negative blur from a file blurs nothing rather than wrapping to a radius
  // of billions.
  return processor.addDefocus(scaledPixelLength(m_blur, sizeScale), m_bloom, sizeScale);
}

void DefocusFilterItem::cloneInto(std::vector<FilterItemPtr>& items) const { appendCopy(*this, items); }

}  // namespace mtr::app
