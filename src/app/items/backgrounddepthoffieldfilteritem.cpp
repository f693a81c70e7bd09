#include "app/items/backgrounddepthoffieldfilteritem.h"

#include "app/xml/projectxml.h"

namespace mtr::app {

namespace {
const QString kTag = QStringLiteral("backgroundDepthOfFieldFilterItem");
}  // namespace

BackgroundDepthOfFieldFilterItem::BackgroundDepthOfFieldFilterItem() : AbstractFilterItem(false, true) {}

int BackgroundDepthOfFieldFilterItem::load(const QDomElement& element) {
  return xmlGuard([&] {
    readFlags(element);
    // Optional: older files have no type.
    try {
      m_type = readIntElement(element, QStringLiteral("type"));
    } catch (const XmlException&) {
      m_type = 0;
    }
    const QDomElement origin =
        requireChildElement(element, QStringLiteral("origin"), "Depth of Field origin element is missing");
    m_position.setX(readDoubleElement(origin, QStringLiteral("x")));
    m_position.setY(readDoubleElement(origin, QStringLiteral("y")));
    m_angle = readDoubleElement(element, QStringLiteral("angle"));
    m_blur = readIntElement(element, QStringLiteral("blur"));
    m_spread = readDoubleElement(element, QStringLiteral("spread"));
    m_range = readDoubleElement(element, QStringLiteral("range"));
    m_transparency = readDoubleElement(element, QStringLiteral("transparency"));
  });
}

int BackgroundDepthOfFieldFilterItem::save(QXmlStreamWriter& writer) {
  return xmlGuard([&] {
    writeStartAndFlags(writer, kTag);
    writeIntElement(writer, m_type, QStringLiteral("type"));
    writer.writeStartElement(QStringLiteral("origin"));
    writeDoubleElement(writer, m_position.x(), QStringLiteral("x"));
    writeDoubleElement(writer, m_position.y(), QStringLiteral("y"));
    writer.writeEndElement();
    writeDoubleElement(writer, m_angle, QStringLiteral("angle"));
    writeIntElement(writer, m_blur, QStringLiteral("blur"));
    writeDoubleElement(writer, m_spread, QStringLiteral("spread"));
    writeDoubleElement(writer, m_range, QStringLiteral("range"));
    writeDoubleElement(writer, m_transparency, QStringLiteral("transparency"));
    writeEnd(writer, kTag);
  });
}

int BackgroundDepthOfFieldFilterItem::apply(orv::image::OvImageProcessor& /*processor*/, double /*sizeScale*/,
                                            const QSize& /*workingSize*/) const {
  // The blur follows the canvas, not the layer; the depth-of-field stage
  // draws it.
  return 0;
}

void BackgroundDepthOfFieldFilterItem::cloneInto(std::vector<FilterItemPtr>& items) const { appendCopy(*this, items); }

}  // namespace mtr::app
