#include "app/items/alphablurkeyitem.h"

#include "app/xml/projectxml.h"
#include "imaging/core/ovimagekeyer.h"

namespace mtr::app {

namespace {
const QString kAlphaBlurKeyItemTag = QStringLiteral("alphaBlurKeyItem");
}

int AlphaBlurKeyItem::load(const QDomElement& element) {
  return xmlGuard([&] {
    readFlags(element);
    m_blur = readDoubleElement(element, QStringLiteral("blur"));
  });
}

int AlphaBlurKeyItem::save(QXmlStreamWriter& writer) {
  return xmlGuard([&] {
    writeStartAndFlags(writer, kAlphaBlurKeyItemTag);
    writeDoubleElement(writer, m_blur, QStringLiteral("blur"));
    writeEnd(writer, kAlphaBlurKeyItemTag);
  });
}

int AlphaBlurKeyItem::apply(orv::image::OvImageKeyer& keyer, double /*sizeScale*/) const {
  // The chain scales the radius by its level; a negative or absurd blur from
  // a hand-edited file must not wrap into a radius of billions.
  return keyer.addStackBlur(unsigned(scaledPixelLength(m_blur, 1.0)));
}

void AlphaBlurKeyItem::cloneInto(std::vector<KeyItemPtr>& items) const { appendCopy(*this, items); }

}  // namespace mtr::app
