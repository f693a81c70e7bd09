/*
 * Reads and writes the settings of a cast shadow, while apply leaves the processor untouched. The
 * corner loops of load and save both index one name table, so the two directions agree on names
 * and order. The quad and the colour are required children; the shape alone has a fallback.
 */
#include "app/items/shadowcastfilteritem.h"

#include "app/xml/projectxml.h"

namespace mtr::app {

namespace {
const QString kShadowCastFilterItemTag = QStringLiteral("shadowCastFilterItem");

// The children of "shadowQuad", corner by corner in the order of Corners.
const char* const kCornerNames[4][2] = {
    {"topLeftX", "topLeftY"},
    {"topRightX", "topRightY"},
    {"bottomRightX", "bottomRightY"},
    {"bottomLeftX", "bottomLeftY"},
};
}  // namespace

ShadowCastFilterItem::ShadowCastFilterItem() : AbstractFilterItem(false, true) {}

int ShadowCastFilterItem::load(const QDomElement& element) {
  return xmlGuard([&] {
    readFlags(element);
    const QDomElement quad =
        requireChildElement(element, QStringLiteral("shadowQuad"), "Shadow Cast quad element is missing");
    // Corner 0 takes topLeftX and topLeftY, corner 2 bottomRightX and bottomRightY; the row in the
    // table is the index in the quad.
    for (int corner = 0; corner < 4; ++corner) {
      m_shadowQuad[corner].setX(readDoubleElement(quad, QLatin1String(kCornerNames[corner][0])));
      m_shadowQuad[corner].setY(readDoubleElement(quad, QLatin1String(kCornerNames[corner][1])));
    }
    // Optional: older files have no shape.
    try {
      // The inner catch keeps a failed read of the shape from ending the whole load.
      m_shape = readIntElement(element, QStringLiteral("shape"));
    } catch (const XmlException&) {
      // Set explicitly, so that an item loaded a second time does not keep its former shape.
      m_shape = 0;
    }
    m_blur = readIntElement(element, QStringLiteral("blur"));
    m_transparency = readDoubleElement(element, QStringLiteral("transparency"));
    m_blendMode = readIntElement(element, QStringLiteral("blendMode"));
    m_color = readColor(requireChildElement(element, QStringLiteral("color"), "Shadow Cast color element is missing"),
                        "Invalid Shadow Cast color");
  });
}

int ShadowCastFilterItem::save(QXmlStreamWriter& writer) {
  return xmlGuard([&] {
    writeStartAndFlags(writer, kShadowCastFilterItemTag);
    writer.writeStartElement(QStringLiteral("shadowQuad"));
    for (int corner = 0; corner < 4; ++corner) {
      writeDoubleElement(writer, m_shadowQuad[corner].x(), QLatin1String(kCornerNames[corner][0]));
      writeDoubleElement(writer, m_shadowQuad[corner].y(), QLatin1String(kCornerNames[corner][1]));
    }
    // Closes "shadowQuad" before the rest is written: load looks for shape, blur and the others
    // beside the quad, not inside it.
    writer.writeEndElement();
    writeIntElement(writer, m_shape, QStringLiteral("shape"));
    writeIntElement(writer, m_blur, QStringLiteral("blur"));
    writeDoubleElement(writer, m_transparency, QStringLiteral("transparency"));
    writeIntElement(writer, m_blendMode, QStringLiteral("blendMode"));
    writeColorElement(writer, QStringLiteral("color"), m_color);
    writeEnd(writer, kShadowCastFilterItemTag);
  });
}

int ShadowCastFilterItem::apply(orv::image::OvImageProcessor& /*processor*/, double /*sizeScale*/,
                                const QSize& /*workingSize*/) const {
  // The shadow needs the composite's geometry; the shadow stage draws it.
  return 0;
}

// Overridden here so that *this has the concrete type when appendCopy receives it.
void ShadowCastFilterItem::cloneInto(std::vector<FilterItemPtr>& items) const { appendCopy(*this, items); }

}  // namespace mtr::app
