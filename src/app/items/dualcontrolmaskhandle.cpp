/*
 * Reads and writes a mask point together with its two control points. The point itself belongs to
 * the base class and is set through setPosition, while the control points are fields of this
 * class.
 */
#include "app/items/dualcontrolmaskhandle.h"

#include "app/xml/projectxml.h"

namespace mtr::app {

namespace {
// Shared by load and save, so that the names written are the names looked up.
const QString kLeftX = QStringLiteral("leftControlPositionX");
const QString kLeftY = QStringLiteral("leftControlPositionY");
const QString kRightX = QStringLiteral("rightControlPositionX");
const QString kRightY = QStringLiteral("rightControlPositionY");
}  // namespace

DualControlMaskHandle::DualControlMaskHandle(const QPointF& position, const QPointF& leftControlPosition,
                                             const QPointF& rightControlPosition)
    : AbstractMaskHandle(position),
      m_leftControlPosition(leftControlPosition),
      m_rightControlPosition(rightControlPosition) {}

int DualControlMaskHandle::load(const QDomElement& element) {
  return xmlGuard([&] {
    // The points are stored one after the other, so if a later read throws, the ones before it
    // have already been replaced.
    setPosition(readPoint(element, QStringLiteral("positionX"), QStringLiteral("positionY")));
    m_leftControlPosition = readPoint(element, kLeftX, kLeftY);
    m_rightControlPosition = readPoint(element, kRightX, kRightY);
  });
}

int DualControlMaskHandle::save(QXmlStreamWriter& writer) {
  return xmlGuard([&] {
    writeStart(writer);
    writePoint(writer, m_leftControlPosition, kLeftX, kLeftY);
    writePoint(writer, m_rightControlPosition, kRightX, kRightY);
    writeEnd(writer);
  });
}

}  // namespace mtr::app
