/*
 * Gives mask handles the shared frame of their "handle" element. A derived save calls writeStart,
 * adds its own points through writePoint and finishes with writeEnd, while its load fetches each
 * coordinate pair through readPoint.
 */
#include "app/items/abstractmaskhandle.h"

#include "app/xml/projectxml.h"

namespace mtr::app {

AbstractMaskHandle::AbstractMaskHandle(const QPointF& position) : m_id(QUuid::createUuid()), m_position(position) {}

QPointF AbstractMaskHandle::readPoint(const QDomElement& element, const QString& nameX, const QString& nameY) {
  // Separate statements fix the order, x before y; as constructor arguments the two reads could
  // run in either order.
  const double x = readDoubleElement(element, nameX);
  const double y = readDoubleElement(element, nameY);
  return QPointF(x, y);
}

void AbstractMaskHandle::writePoint(QXmlStreamWriter& writer, const QPointF& point, const QString& nameX,
                                    const QString& nameY) {
  writeDoubleElement(writer, point.x(), nameX);
  writeDoubleElement(writer, point.y(), nameY);
}

void AbstractMaskHandle::writeStart(QXmlStreamWriter& writer) const {
  writer.writeStartElement(QStringLiteral("handle"));
  writeIntElement(writer, type(), QStringLiteral("type"));
  writePoint(writer, m_position, QStringLiteral("positionX"), QStringLiteral("positionY"));
}

void AbstractMaskHandle::writeEnd(QXmlStreamWriter& writer) {
  writer.writeEndElement();
  // The stream writer's error state stays set, so this one check also covers the earlier writes.
  if (writer.hasError()) throw XmlException(kMtWriteFailed, "handle tag cannot be written.");
}

}  // namespace mtr::app
