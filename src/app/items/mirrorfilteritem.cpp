/*
 * Loads, saves and applies two independent flip switches. They follow the common flags in the
 * element, and apply hands them to the image processor and returns its code.
 */
#include "app/items/mirrorfilteritem.h"

#include "app/xml/projectxml.h"
#include "imaging/core/ovimageprocessor.h"

namespace mtr::app {

namespace {
// Must stay equal to the factory's tag in kFilterTags, or saved items could not be loaded again.
const QString kMirrorFilterItemTag = QStringLiteral("mirrorFilterItem");
}  // namespace

int MirrorFilterItem::load(const QDomElement& element) {
  return xmlGuard([&] {
    readFlags(element);
    m_horizontal = readBoolElement(element, QStringLiteral("horizontal"));
    m_vertical = readBoolElement(element, QStringLiteral("vertical"));
  });
}

int MirrorFilterItem::save(QXmlStreamWriter& writer) {
  return xmlGuard([&] {
    writeStartAndFlags(writer, kMirrorFilterItemTag);
    writeBoolElement(writer, m_horizontal, QStringLiteral("horizontal"));
    writeBoolElement(writer, m_vertical, QStringLiteral("vertical"));
    writeEnd(writer, kMirrorFilterItemTag);
  });
}

// A flip is the same at any resolution, so neither the scale nor the working size is used.
int MirrorFilterItem::apply(orv::image::OvImageProcessor& processor, double /*sizeScale*/,
                            const QSize& /*workingSize*/) const {
  return processor.addMirror(m_horizontal, m_vertical);
}

void MirrorFilterItem::cloneInto(std::vector<FilterItemPtr>& items) const { appendCopy(*this, items); }

}  // namespace mtr::app
