/*
 * Reads and writes a blur radius and an opacity, and adds them to the image processor as one
 * diffuse step. The radius is kept for the full-size picture, so what is saved does not depend on
 * the size at which the item was last applied.
 */
#include "app/items/diffusefilteritem.h"

#include "app/xml/projectxml.h"
#include "imaging/core/ovimageprocessor.h"

namespace mtr::app {

namespace {
const QString kDiffuseFilterItemTag = QStringLiteral("diffuseFilterItem");
}  // namespace

DiffuseFilterItem::DiffuseFilterItem() : AbstractFilterItem(true, true) {}

int DiffuseFilterItem::load(const QDomElement& element) {
  return xmlGuard([&] {
    readFlags(element);
    m_blur = readIntElement(element, QStringLiteral("blur"));
    m_opacity = readDoubleElement(element, QStringLiteral("opacity"));
  });
}

int DiffuseFilterItem::save(QXmlStreamWriter& writer) {
  return xmlGuard([&] {
    writeStartAndFlags(writer, kDiffuseFilterItemTag);
    writeIntElement(writer, m_blur, QStringLiteral("blur"));
    writeDoubleElement(writer, m_opacity, QStringLiteral("opacity"));
    writeEnd(writer, kDiffuseFilterItemTag);
  });
}

// The blur is a length in pixels and has to follow the working size, so it goes through
// scaledPixelLength. The opacity is a proportion that holds at any size and is passed as stored.
int DiffuseFilterItem::apply(orv::image::OvImageProcessor& processor, double sizeScale,
                             const QSize& /*workingSize*/) const {
  // A negative blur from a file blurs nothing rather than wrapping to a radius
  // of billions.
  return processor.addDiffuse(scaledPixelLength(m_blur, sizeScale), m_opacity, sizeScale);
}

void DiffuseFilterItem::cloneInto(std::vector<FilterItemPtr>& items) const { appendCopy(*this, items); }

}  // namespace mtr::app
