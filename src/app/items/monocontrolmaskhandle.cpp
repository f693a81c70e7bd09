/*
 * Reads and writes a handle made of a position and one control point, both taken from the same
 * element.
 */
#include "app/items/monocontrolmaskhandle.h"

#include "app/xml/projectxml.h"

namespace mtr::app {

namespace {
// Shared by load and save so that the two cannot drift apart.
const QString kControlX = QStringLiteral("controlPositionX");
const QString kControlY = QStringLiteral("controlPositionY");
}  // namespace

MonoControlMaskHandle::MonoControlMaskHandle(const QPointF& position, const QPointF& controlPosition)
    : AbstractMaskHandle(position), m_controlPosition(controlPosition) {}

int MonoControlMaskHandle::load(const QDomElement& element) {
  return xmlGuard([&] {
    setPosition(readPoint(element, QStringLiteral("positionX"), QStringLiteral("positionY")));
    // Read after the position is set: if this fails, the handle keeps the new position with its
    // old control point.
    m_controlPosition = readPoint(element, kControlX, kControlY);
  });
}

int MonoControlMaskHandle::save(QXmlStreamWriter& writer) {
  return xmlGuard([&] {
    writeStart(writer);
    writePoint(writer, m_controlPosition, kControlX, kControlY);
    writeEnd(writer);
  });
}

}  // namespace mtr::app
