#include "app/items/depthoffieldcompositeitem.h"

#include "app/xml/projectxml.h"

namespace mtr::app {

namespace {
const QString kTag = QStringLiteral("depthOfFieldCompositeItem");
}

int DepthOfFieldCompositeItem::load(const QDomElement& element) {
  return xmlGuard([&] {
    readFlags(element);
    // Files of older versions had a single kind of depth of field.
    try {
      m_type = readIntElement(element, QStringLiteral("type"));
    } catch (const XmlException&) {
      m_type = 0;
    }
    const QDomElement origin =
        requireChildElement(element, QStringLiteral("origin"), "Depth of Field origin element is missing");
    const double x = readDoubleElement(origin, QStringLiteral("x"));
    const double y = readDoubleElement(origin, QStringLiteral("y"));
    m_position = QPointF(x, y);
    m_angle = readDoubleElement(element, QStringLiteral("angle"));
    m_blur = readIntElement(element, QStringLiteral("blur"));
    m_spread = readDoubleElement(element, QStringLiteral("spread"));
    m_range = readDoubleElement(element, QStringLiteral("range"));
    m_transparency = readDoubleElement(element, QStringLiteral("transparency"));
  });
}

int DepthOfFieldCompositeItem::save(QXmlStreamWriter& writer) {
  return xmlGuard([&] {
    writeStartAndFlags(writer, kTag);
    writeIntElement(writer, m_type, QStringLiteral("type"));
    const QString origin = QStringLiteral("origin");
    writer.writeStartElement(origin);
    writeDoubleElement(writer, m_position.x(), QStringLiteral("x"));
    writeDoubleElement(writer, m_position.y(), QStringLiteral("y"));
    writeEnd(writer, origin);
    writeDoubleElement(writer, m_angle, QStringLiteral("angle"));
    writeIntElement(writer, m_blur, QStringLiteral("blur"));
    writeDoubleElement(writer, m_spread, QStringLiteral("spread"));
    writeDoubleElement(writer, m_range, QStringLiteral("range"));
    writeDoubleElement(writer, m_transparency, QStringLiteral("transparency"));
    writeEnd(writer, kTag);
  });
}

int DepthOfFieldCompositeItem::apply(orv::image::OvImageProcessor& /*processor*/, const QRect& /*bounds*/,
                                     double /*sizeScale*/) const {
  return kMtSuccess;
}

void DepthOfFieldCompositeItem::cloneInto(std::vector<CompositeItemPtr>& items) const { appendCopy(*this, items); }

}  // namespace mtr::app
