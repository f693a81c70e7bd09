/*
 * Turns a text item into its XML element and back. load and save go through the same attribute and
 * child elements, so a new field needs a line in both. Each runs in xmlGuard, which hands a thrown
 * XmlException to the caller as a return code. The id takes no part in either direction.
 */
#include "app/items/textitem.h"

#include "app/xml/projectxml.h"

namespace mtr::app {

namespace {

const QString kTextItemTag = QStringLiteral("textItem");

// The XML helpers deal in wide standard strings while the item holds QString, so this and
// writeText convert between the two.
QString readText(const QDomElement& element, const QString& name) {
  return QString::fromStdWString(readTextElement(element, name));
}

void writeText(QXmlStreamWriter& writer, const QString& value, const QString& name) {
  writeTextElement(writer, value.toStdWString(), name, true);
}

}  // namespace

// The id is made before any loading and load leaves it alone, so loading into an existing item
// keeps the id that item already has.
TextItem::TextItem() : m_id(QUuid::createUuid()) {}

// Fields are replaced one by one as they are read. When a later element fails, the earlier ones
// keep their new values: an alignment of 3 fails the load with the new zoom, name and text already
// in place.
int TextItem::load(const QDomElement& element) {
  return xmlGuard([&] {
    m_isEnabled = readBoolAttribute(element, QStringLiteral("isEnabled"));
    m_zoom = readDoubleElement(element, QStringLiteral("zoom"));
    m_textItemName = readText(element, QStringLiteral("textItemName"));
    const int useOption = readIntElement(element, QStringLiteral("useOption"));
    if (useOption < kUseOwnText || useOption > kUseFullPath) {
      throw XmlException(kMtInvalidData, "Text use option is invalid");
    }
    m_useOption = useOption;
    // The bytes stay in their Base64 form here; nothing in load decodes them to readable text.
    m_textString = readUtf8Element(element, QStringLiteral("textString"));
    m_fontName = readText(element, QStringLiteral("fontName"));
    m_isBold = readBoolElement(element, QStringLiteral("isBold"));
    m_isItalic = readBoolElement(element, QStringLiteral("isItalic"));
    m_isUnderlined = readBoolElement(element, QStringLiteral("isUnderlined"));
    const int alignment = readIntElement(element, QStringLiteral("alignment"));
    if (alignment < kAlignLeft || alignment > kAlignRight) {
      throw XmlException(kMtInvalidData, "Text alignment is invalid");
    }
    m_alignment = alignment;
    const QDomElement color = requireChildElement(element, QStringLiteral("color"), "Text color element is missing");
    m_color = readColor(color, "Invalid text color");
    m_fontSize = readIntElement(element, QStringLiteral("fontSize"));
    m_opacity = readDoubleElement(element, QStringLiteral("opacity"));
    // Both coordinates are read before the point is built, so a failure on the second cannot leave
    // a position with a new x and an old y.
    const double x = readDoubleElement(element, QStringLiteral("positionX"));
    const double y = readDoubleElement(element, QStringLiteral("positionY"));
    m_position = QPointF(x, y);
    m_angle = readDoubleElement(element, QStringLiteral("angle"));
  });
}

int TextItem::save(QXmlStreamWriter& writer) {
  return xmlGuard([&] {
    writer.writeStartElement(kTextItemTag);
    writeBoolAttribute(writer, QStringLiteral("isEnabled"), m_isEnabled);
    writeDoubleElement(writer, m_zoom, QStringLiteral("zoom"));
    writeText(writer, m_textItemName, QStringLiteral("textItemName"));
    writeIntElement(writer, m_useOption, QStringLiteral("useOption"));
    // Base64 is ASCII, so the bytes go into the section as they are; read
    // back as UTF-8 they give the same bytes.
    writeText(writer, QString::fromUtf8(m_textString), QStringLiteral("textString"));
    writeText(writer, m_fontName, QStringLiteral("fontName"));
    writeBoolElement(writer, m_isBold, QStringLiteral("isBold"));
    writeBoolElement(writer, m_isItalic, QStringLiteral("isItalic"));
    writeBoolElement(writer, m_isUnderlined, QStringLiteral("isUnderlined"));
    writeIntElement(writer, m_alignment, QStringLiteral("alignment"));
    writeColorElement(writer, QStringLiteral("color"), m_color);
    writeIntElement(writer, m_fontSize, QStringLiteral("fontSize"));
    writeDoubleElement(writer, m_opacity, QStringLiteral("opacity"));
    writeDoubleElement(writer, m_position.x(), QStringLiteral("positionX"));
    writeDoubleElement(writer, m_position.y(), QStringLiteral("positionY"));
    writeDoubleElement(writer, m_angle, QStringLiteral("angle"));
    writer.writeEndElement();
    // The writer's error state is never reset, so this one test after the closing tag also catches
    // a failure in an earlier write.
    if (writer.hasError()) throw XmlException(kMtWriteFailed, "textItem tag cannot be written.");
  });
}

}  // namespace mtr::app
