/*
 * Loads and saves a layer's text items together with the selection and the name counter, leaving
 * the items themselves to the base list's readItems and saveItems.
 */
#include "app/items/textlist.h"

#include "app/xml/projectxml.h"

namespace mtr::app {

namespace {
const QString kListName = QStringLiteral("textList");
}

int TextList::load(const QDomElement& parent) {
  return xmlGuard([&] {
    const QDomElement list = parent.firstChildElement(kListName);
    if (list.isNull()) return;
    const int selected = readIntElement(list, QStringLiteral("currentSelectedTextIndex"));
    setNameSuffix(readIntElement(list, QStringLiteral("nameSuffix")));
    readItems(list, QStringLiteral("textItem"), "Text item failed to load", kMaxTextItems,
              "More than 50 text items on a layer");
    // The position can only be matched to an item once the items are in the list, so this has to
    // follow readItems.
    restoreSelection(selected);
  });
}

int TextList::save(QXmlStreamWriter& writer) {
  return xmlGuard([&] {
    writer.writeStartElement(kListName);
    // Item ids are not saved, so the selection is stored as a position.
    writeIntElement(writer, selectedPosition(), QStringLiteral("currentSelectedTextIndex"));
    writeIntElement(writer, nameSuffix(), QStringLiteral("nameSuffix"));
    saveItems(writer, kListName);
    writer.writeEndElement();
    if (writer.hasError()) throwUnwritten(kListName);
  });
}

}  // namespace mtr::app
