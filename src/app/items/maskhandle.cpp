/*
 * Reads and writes a corner handle, which has no data beyond the position held by its base class,
 * so loading sets just that.
 */
#include "app/items/maskhandle.h"

#include "app/xml/projectxml.h"

namespace mtr::app {

MaskHandle::MaskHandle(const QPointF& position) : AbstractMaskHandle(position) {}

int MaskHandle::load(const QDomElement& element) {
  return xmlGuard([&] { setPosition(readPoint(element, QStringLiteral("positionX"), QStringLiteral("positionY"))); });
}

int MaskHandle::save(QXmlStreamWriter& writer) {
  return xmlGuard([&] {
    writeStart(writer);
    writeEnd(writer);
  });
}

}  // namespace mtr::app
