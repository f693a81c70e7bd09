/*
 * Carries two matte levels between the project file and a keyer chain: load and save move them as
 * child elements inside the shared flag frame, and apply hands them to the chain unchanged.
 */
#include "app/items/alphasupercontrastkeyitem.h"

#include "app/xml/projectxml.h"
#include "imaging/core/ovimagekeyer.h"

namespace mtr::app {

namespace {
const QString kAlphaSuperContrastKeyItemTag = QStringLiteral("alphaSuperContrastKeyItem");
}

int AlphaSuperContrastKeyItem::load(const QDomElement& element) {
  return xmlGuard([&] {
    readFlags(element);
    // Stored at once, so when whiteLevel then fails, the new flags and black level stay in the
    // item.
    m_blackLevel = readDoubleElement(element, QStringLiteral("blackLevel"));
    m_whiteLevel = readDoubleElement(element, QStringLiteral("whiteLevel"));
  });
}

int AlphaSuperContrastKeyItem::save(QXmlStreamWriter& writer) {
  return xmlGuard([&] {
    writeStartAndFlags(writer, kAlphaSuperContrastKeyItemTag);
    writeDoubleElement(writer, m_blackLevel, QStringLiteral("blackLevel"));
    writeDoubleElement(writer, m_whiteLevel, QStringLiteral("whiteLevel"));
    writeEnd(writer, kAlphaSuperContrastKeyItemTag);
  });
}

int AlphaSuperContrastKeyItem::apply(orv::image::OvImageKeyer& keyer, double /*sizeScale*/) const {
  // The levels are fractions, not pixel lengths, so sizeScale has no bearing on them.
  return keyer.addSuperContrast(m_blackLevel, m_whiteLevel);
}

void AlphaSuperContrastKeyItem::cloneInto(std::vector<KeyItemPtr>& items) const { appendCopy(*this, items); }

}  // namespace mtr::app
