/*
 * Holds what items share when they are loaded and saved, the flag attributes and the closing error
 * check, together with the conversion of stored lengths to pixel counts.
 */
#include "app/items/abstractrenderitem.h"

#include "app/xml/projectxml.h"
#include "imaging/core/chaindata.h"

namespace mtr::app {

AbstractRenderItem::AbstractRenderItem(bool enabled, bool collapsed)
    : m_id(QUuid::createUuid()), m_enabled(enabled), m_collapsed(collapsed) {}

void AbstractRenderItem::readFlags(const QDomElement& element) {
  m_enabled = readBoolAttribute(element, QStringLiteral("enabled"));
  m_collapsed = readBoolAttribute(element, QStringLiteral("collapsed"));
}

void AbstractRenderItem::writeStartAndFlags(QXmlStreamWriter& writer, const QString& tag) const {
  writer.writeStartElement(tag);
  // Attributes must directly follow the start element, so derived items write their children only
  // after this call.
  writeBoolAttribute(writer, QStringLiteral("collapsed"), m_collapsed);
  writeBoolAttribute(writer, QStringLiteral("enabled"), m_enabled);
}

void AbstractRenderItem::writeEnd(QXmlStreamWriter& writer, const QString& tag) {
  writer.writeEndElement();
  if (writer.hasError()) throw XmlException(kMtWriteFailed, tag.toStdString() + " tag cannot be written.");
}

int scaledPixelLength(double length, double sizeScale) {
  // With length 12.7 and scale 0.5 the product 6.35 gives 6; length -3 gives 0.
  return orv::image::clampToInt(length * sizeScale, 0, orv::image::ChainData::kMaxLength);
}

}  // namespace mtr::app
