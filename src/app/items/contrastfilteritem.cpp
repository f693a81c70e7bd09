/*
 * Carries one contrast factor from an XML element into the item, back out again, and on to the
 * image processor as a filter step.
 */
#include "app/items/contrastfilteritem.h"

#include "app/xml/projectxml.h"
#include "imaging/core/ovimageprocessor.h"

namespace mtr::app {

namespace {
const QString kContrastFilterItemTag = QStringLiteral("contrastFilterItem");
}  // namespace

int ContrastFilterItem::load(const QDomElement& element) {
  return xmlGuard([&] {
    readFlags(element);
    // Stored as read, with no range check. A failed read throws before the assignment and leaves
    // the old factor in place.
    m_contrast = readDoubleElement(element, QStringLiteral("contrast"));
  });
}

int ContrastFilterItem::save(QXmlStreamWriter& writer) {
  return xmlGuard([&] {
    writeStartAndFlags(writer, kContrastFilterItemTag);
    writeDoubleElement(writer, m_contrast, QStringLiteral("contrast"));
    writeEnd(writer, kContrastFilterItemTag);
  });
}

int ContrastFilterItem::apply(orv::image::OvImageProcessor& processor, double /*sizeScale*/,
                              const QSize& /*workingSize*/) const {
  // The factor has nothing to do with picture size, so neither size argument is used.
  return processor.addContrast(m_contrast);
}

void ContrastFilterItem::cloneInto(std::vector<FilterItemPtr>& items) const { appendCopy(*this, items); }

}  // namespace mtr::app
