/*
 * Passes a tint number and its strength between the XML element, the fields and the image
 * library's processor. Only the tint number is checked on loading; the strength is taken as read.
 */
#include "app/items/tintcompositeitem.h"

#include "app/xml/projectxml.h"
#include "imaging/core/ovimageprocessor.h"

namespace mtr::app {

namespace {
const QString kTintCompositeItemTag = QStringLiteral("tintCompositeItem");
// Highest tint number load accepts; raise it when the image library gains a tint, or projects
// using the new one will fail to load.
constexpr int kLastTintType = 10;
}  // namespace

int TintCompositeItem::load(const QDomElement& element) {
  return xmlGuard([&] {
    readFlags(element);
    // Tested before it is stored, so 11 or -1 fails the load with both the old type and the old
    // strength still in place.
    const int type = readIntElement(element, QStringLiteral("type"));
    if (type < 0 || type > kLastTintType) throw XmlException(kMtInvalidData, "Tint type is invalid");
    m_type = type;
    m_strength = readDoubleElement(element, QStringLiteral("strength"));
  });
}

int TintCompositeItem::save(QXmlStreamWriter& writer) {
  return xmlGuard([&] {
    writeStartAndFlags(writer, kTintCompositeItemTag);
    writeIntElement(writer, m_type, QStringLiteral("type"));
    writeDoubleElement(writer, m_strength, QStringLiteral("strength"));
    writeEnd(writer, kTintCompositeItemTag);
  });
}

int TintCompositeItem::apply(orv::image::OvImageProcessor& processor, const QRect& /*bounds*/,
                             double /*sizeScale*/) const {
  return processor.addTint(m_type, m_strength);
}

void TintCompositeItem::cloneInto(std::vector<CompositeItemPtr>& items) const { appendCopy(*this, items); }

}  // namespace mtr::app
