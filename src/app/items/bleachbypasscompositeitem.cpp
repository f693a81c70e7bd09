/*
 * Keeps three doubles for a bleach-bypass effect, moves them to and from project XML, and adds the
 * effect to a processor chain. They are plain members, so the implicit copy operations duplicate
 * them correctly. apply ignores bounds and sizeScale, since none of the three is a position or a
 * length.
 */
#include "app/items/bleachbypasscompositeitem.h"

#include "app/xml/projectxml.h"
#include "imaging/core/ovimageprocessor.h"

namespace mtr::app {

namespace {
const QString kBleachBypassCompositeItemTag = QStringLiteral("bleachBypassCompositeItem");
}

int BleachBypassCompositeItem::load(const QDomElement& element) {
  return xmlGuard([&] {
    readFlags(element);
    m_contrast = readDoubleElement(element, QStringLiteral("contrast"));
    m_saturation = readDoubleElement(element, QStringLiteral("saturation"));
    m_strength = readDoubleElement(element, QStringLiteral("strength"));
  });
}

int BleachBypassCompositeItem::save(QXmlStreamWriter& writer) {
  return xmlGuard([&] {
    writeStartAndFlags(writer, kBleachBypassCompositeItemTag);
    // These element names must stay equal to the ones load reads, or a saved item could not be
    // read back.
    writeDoubleElement(writer, m_contrast, QStringLiteral("contrast"));
    writeDoubleElement(writer, m_saturation, QStringLiteral("saturation"));
    writeDoubleElement(writer, m_strength, QStringLiteral("strength"));
    writeEnd(writer, kBleachBypassCompositeItemTag);
  });
}

int BleachBypassCompositeItem::apply(orv::image::OvImageProcessor& processor, const QRect& /*bounds*/,
                                     double /*sizeScale*/) const {
  return processor.addBleachBypass(m_contrast, m_saturation, m_strength);
}

void BleachBypassCompositeItem::cloneInto(std::vector<CompositeItemPtr>& items) const { appendCopy(*this, items); }

}  // namespace mtr::app
