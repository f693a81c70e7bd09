/*
 * Carries the settings of a colour-difference keyer between project XML and an image keyer. load
 * and save handle the same five values inside xmlGuard, whose int becomes their result. apply
 * hands four of those values to the keyer and returns its code unchanged.
 */
#include "app/items/autocolordifferencekeyitem.h"

#include "app/xml/projectxml.h"
#include "imaging/core/ovimagekeyer.h"

namespace mtr::app {

namespace {
const QString kAutoColorDifferenceKeyItemTag = QStringLiteral("autoColorDifferenceKeyItem");
constexpr int kLastKeyColor = 2;  // 0 automatic, 1 green, 2 blue
}  // namespace

int AutoColorDifferenceKeyItem::load(const QDomElement& element) {
  return xmlGuard([&] {
    readFlags(element);
    const int keyColor = readIntElement(element, QStringLiteral("keyColor"));
    // The value is checked in a local before the member is assigned, so a refused one such as 3
    // leaves m_keyColor as it was.
    if (keyColor < 0 || keyColor > kLastKeyColor) throw XmlException(kMtInvalidData, "keyColor is invalid");
    m_keyColor = keyColor;
    m_keyDetail = readDoubleElement(element, QStringLiteral("keyDetail"));
    m_greyDetail = readDoubleElement(element, QStringLiteral("greyDetail"));
    m_greyThreshold = readDoubleElement(element, QStringLiteral("greyThreshold"));
    const int autoKeyColor = readIntElement(element, QStringLiteral("autoKeyColor"));
    // Unlike keyColor, 0 is refused here. By this point the other four members already hold the
    // loaded values, and the throw does not restore them.
    if (autoKeyColor != 1 && autoKeyColor != 2) throw XmlException(kMtInvalidData, "autoKeyColor is invalid");
    m_autoKeyColor = autoKeyColor;
  });
}

int AutoColorDifferenceKeyItem::save(QXmlStreamWriter& writer) {
  return xmlGuard([&] {
    writeStartAndFlags(writer, kAutoColorDifferenceKeyItemTag);
    writeIntElement(writer, m_keyColor, QStringLiteral("keyColor"));
    writeDoubleElement(writer, m_keyDetail, QStringLiteral("keyDetail"));
    writeDoubleElement(writer, m_greyDetail, QStringLiteral("greyDetail"));
    writeDoubleElement(writer, m_greyThreshold, QStringLiteral("greyThreshold"));
    writeIntElement(writer, m_autoKeyColor, QStringLiteral("autoKeyColor"));
    writeEnd(writer, kAutoColorDifferenceKeyItemTag);
  });
}

int AutoColorDifferenceKeyItem::apply(orv::image::OvImageKeyer& keyer, double /*sizeScale*/) const {
  return keyer.addColorDifferenceKeyer(m_keyColor, m_keyDetail, m_greyDetail, m_greyThreshold);
}

void AutoColorDifferenceKeyItem::cloneInto(std::vector<KeyItemPtr>& items) const { appendCopy(*this, items); }

}  // namespace mtr::app
