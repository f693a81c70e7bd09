/*
 * Reads and writes the direction and distance of a matte erosion, and adds them to the keyer chain
 * as one step. load checks the direction, but takes the distance as it comes.
 */
#include "app/items/erodekeyitem.h"

#include "app/xml/projectxml.h"
#include "imaging/core/ovimagekeyer.h"

namespace mtr::app {

namespace {
const QString kErodeKeyItemTag = QStringLiteral("erodeKeyItem");
// The highest direction load accepts: 0, 1 and 2 pass, while -1 and 3 are refused.
constexpr int kLastDirection = 2;
}  // namespace

int ErodeKeyItem::load(const QDomElement& element) {
  return xmlGuard([&] {
    readFlags(element);
    const int direction = readIntElement(element, QStringLiteral("direction"));
    // Checked in a local first, so a bad direction leaves both m_direction and m_distance as they
    // were.
    if (direction < 0 || direction > kLastDirection) throw XmlException(kMtInvalidData, "erode direction is invalid");
    m_direction = direction;
    m_distance = readIntElement(element, QStringLiteral("distance"));
  });
}

int ErodeKeyItem::save(QXmlStreamWriter& writer) {
  return xmlGuard([&] {
    writeStartAndFlags(writer, kErodeKeyItemTag);
    writeIntElement(writer, m_direction, QStringLiteral("direction"));
    writeIntElement(writer, m_distance, QStringLiteral("distance"));
    writeEnd(writer, kErodeKeyItemTag);
  });
}

int ErodeKeyItem::apply(orv::image::OvImageKeyer& keyer, double /*sizeScale*/) const {
  return keyer.addWhiteErode(m_direction, m_distance);
}

void ErodeKeyItem::cloneInto(std::vector<KeyItemPtr>& items) const { appendCopy(*this, items); }

}  // namespace mtr::app
