/*
 * Reads and writes a layer's placement as five child elements. Nothing is applied to a picture
 * here: the values are kept for callers to fetch through the getters. load and save share the
 * element names and have to change together.
 */
#include "app/items/transformationtransformitem.h"

#include "app/xml/projectxml.h"

namespace mtr::app {

namespace {
const QString kTransformationTransformItemTag = QStringLiteral("transformationTransformItem");
}

// All five elements are read without a default, so one that cannot be read ends the load. Those
// before it are already replaced by then: a bad rotation leaves the new translation and scale with
// the old angle.
int TransformationTransformItem::load(const QDomElement& element) {
  return xmlGuard([&] {
    readFlags(element);
    m_translateX = readDoubleElement(element, QStringLiteral("translateX"));
    m_translateY = readDoubleElement(element, QStringLiteral("translateY"));
    m_scaleX = readDoubleElement(element, QStringLiteral("scaleX"));
    m_scaleY = readDoubleElement(element, QStringLiteral("scaleY"));
    m_rotation = readDoubleElement(element, QStringLiteral("rotation"));
  });
}

int TransformationTransformItem::save(QXmlStreamWriter& writer) {
  return xmlGuard([&] {
    writeStartAndFlags(writer, kTransformationTransformItemTag);
    writeDoubleElement(writer, m_translateX, QStringLiteral("translateX"));
    writeDoubleElement(writer, m_translateY, QStringLiteral("translateY"));
    writeDoubleElement(writer, m_scaleX, QStringLiteral("scaleX"));
    writeDoubleElement(writer, m_scaleY, QStringLiteral("scaleY"));
    writeDoubleElement(writer, m_rotation, QStringLiteral("rotation"));
    writeEnd(writer, kTransformationTransformItemTag);
  });
}

void TransformationTransformItem::cloneInto(std::vector<TransformItemPtr>& items) const { appendCopy(*this, items); }

}  // namespace mtr::app
