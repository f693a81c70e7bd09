/*
 * Carries three dye strengths between the XML element, the fields and the image library's
 * processor. load and save share the element names, and apply passes the strengths on unchanged in
 * the order red, green, blue.
 */
#include "app/items/threestripcolorcompositeitem.h"

#include "app/xml/projectxml.h"
#include "imaging/core/ovimageprocessor.h"

namespace mtr::app {

namespace {
const QString kThreeStripColorCompositeItemTag = QStringLiteral("threeStripColorCompositeItem");
}

// No range is tested here. A missing or unreadable strength ends the load, and strengths read
// before it keep their new values.
int ThreeStripColorCompositeItem::load(const QDomElement& element) {
  return xmlGuard([&] {
    readFlags(element);
    m_redStrength = readDoubleElement(element, QStringLiteral("redStrength"));
    m_greenStrength = readDoubleElement(element, QStringLiteral("greenStrength"));
    m_blueStrength = readDoubleElement(element, QStringLiteral("blueStrength"));
  });
}

int ThreeStripColorCompositeItem::save(QXmlStreamWriter& writer) {
  return xmlGuard([&] {
    writeStartAndFlags(writer, kThreeStripColorCompositeItemTag);
    writeDoubleElement(writer, m_redStrength, QStringLiteral("redStrength"));
    writeDoubleElement(writer, m_greenStrength, QStringLiteral("greenStrength"));
    writeDoubleElement(writer, m_blueStrength, QStringLiteral("blueStrength"));
    writeEnd(writer, kThreeStripColorCompositeItemTag);
  });
}

// The effect needs only the strengths, so the bounds and the size scale go unused.
int ThreeStripColorCompositeItem::apply(orv::image::OvImageProcessor& processor, const QRect& /*bounds*/,
                                        double /*sizeScale*/) const {
  return processor.addThreeStripColor(m_redStrength, m_greenStrength, m_blueStrength);
}

// The copy is added to the caller's list, and this item stays as it is.
void ThreeStripColorCompositeItem::cloneInto(std::vector<CompositeItemPtr>& items) const {
  appendCopy(*this, items);
}

}  // namespace mtr::app
