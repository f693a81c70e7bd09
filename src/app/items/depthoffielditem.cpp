/*
 * Converts a set of depth of field values to and from the children of an item's XML element. The
 * reader and writer are a pair: both nest the focus point in an origin element and keep the rest
 * directly under the item, so a change to one needs the same change in the other.
 */
#include "app/items/depthoffielditem.h"

#include "app/xml/projectxml.h"

namespace mtr::app {

void readDepthOfFieldParameters(const QDomElement& element, DepthOfFieldParameters& parameters) {
  // Only this read has its own catch. Without it, a file with no type would fail to load; with it,
  // the type becomes 0, even if the parameters held another one before.
  try {
    parameters.type = readIntElement(element, QStringLiteral("type"));
  } catch (const XmlException&) {
    parameters.type = 0;
  }
  const QDomElement origin =
      requireChildElement(element, QStringLiteral("origin"), "Depth of Field origin element is missing");
  const double x = readDoubleElement(origin, QStringLiteral("x"));
  const double y = readDoubleElement(origin, QStringLiteral("y"));
  // Both coordinates are read before the point is set, so a bad y cannot leave a new x beside an
  // old y.
  parameters.position = QPointF(x, y);
  parameters.angle = readDoubleElement(element, QStringLiteral("angle"));
  parameters.blur = readIntElement(element, QStringLiteral("blur"));
  parameters.spread = readDoubleElement(element, QStringLiteral("spread"));
  parameters.range = readDoubleElement(element, QStringLiteral("range"));
  parameters.transparency = readDoubleElement(element, QStringLiteral("transparency"));
}

void writeDepthOfFieldParameters(QXmlStreamWriter& writer, const DepthOfFieldParameters& parameters) {
  writeIntElement(writer, parameters.type, QStringLiteral("type"));
  writer.writeStartElement(QStringLiteral("origin"));
  writeDoubleElement(writer, parameters.position.x(), QStringLiteral("x"));
  writeDoubleElement(writer, parameters.position.y(), QStringLiteral("y"));
  // Closes origin before the angle is written; otherwise the remaining values would end up inside
  // it.
  writer.writeEndElement();
  writeDoubleElement(writer, parameters.angle, QStringLiteral("angle"));
  writeIntElement(writer, parameters.blur, QStringLiteral("blur"));
  writeDoubleElement(writer, parameters.spread, QStringLiteral("spread"));
  writeDoubleElement(writer, parameters.range, QStringLiteral("range"));
  writeDoubleElement(writer, parameters.transparency, QStringLiteral("transparency"));
}

}  // namespace mtr::app
