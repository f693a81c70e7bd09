/*
 * Loads and saves a layer's masks with the selection, the name counter and the panel mode. The
 * selection is stored as a position in the list, because mask ids are not saved and change on
 * loading.
 */
#include "app/items/masklist.h"

#include "app/xml/projectxml.h"

namespace mtr::app {

namespace {
const QString kListName = QStringLiteral("maskList");
}

int MaskList::load(const QDomElement& parent) {
  return xmlGuard([&] {
    // Projects without masks carry no list element.
    const QDomElement list = parent.firstChildElement(kListName);
    if (list.isNull()) return;
    // Read here but applied last: a position means nothing until readItems has filled the list.
    const int selected = readIntElement(list, QStringLiteral("currentSelectedMaskIndex"));
    setNameSuffix(readIntElement(list, QStringLiteral("nameSuffix")));
    // A missing or unreadable mode falls back to 0, whereas the two reads above fail the load.
    try {
      m_currentMaskMode = readIntElement(list, QStringLiteral("currentMaskMode"));
    } catch (const XmlException&) {
      m_currentMaskMode = 0;
    }
    readItems(list, QStringLiteral("mask"), "Mask failed to load", kMaxMasks, "More than 100 masks on a layer");
    restoreSelection(selected);
  });
}

int MaskList::save(QXmlStreamWriter& writer) {
  return xmlGuard([&] {
    writer.writeStartElement(kListName);
    writeIntElement(writer, selectedPosition(), QStringLiteral("currentSelectedMaskIndex"));
    writeIntElement(writer, nameSuffix(), QStringLiteral("nameSuffix"));
    writeIntElement(writer, m_currentMaskMode, QStringLiteral("currentMaskMode"));
    saveItems(writer, kListName);
    writer.writeEndElement();
    if (writer.hasError()) throwUnwritten(kListName);
  });
}

}  // namespace mtr::app
