/*
 * Reads and writes the crop of a matte's four sides, and adds it to the keyer chain as one step.
 * The sides are looked up by name in the file but passed by position to the chain.
 */
#include "app/items/cropkeyitem.h"

#include "app/xml/projectxml.h"
#include "imaging/core/ovimagekeyer.h"

namespace mtr::app {

namespace {
const QString kCropKeyItemTag = QStringLiteral("cropKeyItem");
}

int CropKeyItem::load(const QDomElement& element) {
  return xmlGuard([&] {
    readFlags(element);
    m_left = readDoubleElement(element, QStringLiteral("left"));
    m_right = readDoubleElement(element, QStringLiteral("right"));
    m_bottom = readDoubleElement(element, QStringLiteral("bottom"));
    m_top = readDoubleElement(element, QStringLiteral("top"));
  });
}

int CropKeyItem::save(QXmlStreamWriter& writer) {
  return xmlGuard([&] {
    writeStartAndFlags(writer, kCropKeyItemTag);
    writeDoubleElement(writer, m_left, QStringLiteral("left"));
    writeDoubleElement(writer, m_right, QStringLiteral("right"));
    writeDoubleElement(writer, m_bottom, QStringLiteral("bottom"));
    writeDoubleElement(writer, m_top, QStringLiteral("top"));
    writeEnd(writer, kCropKeyItemTag);
  });
}

// Sides of left 0.1, right 0.2, bottom 0.3 and top 0.4 go out as 0.1, 0.4, 0.2, 0.3. They are
// fractions of the picture, so the same values fit any working size and sizeScale is not needed.
int CropKeyItem::apply(orv::image::OvImageKeyer& keyer, double /*sizeScale*/) const {
  // The chain takes the sides clockwise from the left, not in the order the
  // fields are stored and written.
  return keyer.addAlphaCrop(m_left, m_top, m_right, m_bottom);
}

void CropKeyItem::cloneInto(std::vector<KeyItemPtr>& items) const { appendCopy(*this, items); }

}  // namespace mtr::app
