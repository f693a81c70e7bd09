/*
 * Reads and writes the three integers that say how a layer list is shown and sorted. Each reader
 * passes its attribute name, bounds and message to one shared range check.
 */
#include "app/project/layerlistsorting.h"

#include "app/xml/projectxml.h"

namespace mtr::app {

namespace {

int readIntInRange(const QDomElement& element, const QString& name, int low, int high, const char* invalidMessage) {
  const int value = readIntAttribute(element, name);
  // Both bounds are allowed: for viewType 0 and 1 pass, while -1 and 2 throw.
  if (value < low || value > high) throw XmlException(kMtInvalidOption, invalidMessage);
  return value;
}

}  // namespace

int readViewType(const QDomElement& element) {
  return readIntInRange(element, QStringLiteral("viewType"), kListView, kIconView, "Invalid view type option.");
}

int readArrangedBy(const QDomElement& element) {
  // The bounds are the first and last enumerators, so a sort key added at the end must replace the
  // upper one.
  return readIntInRange(element, QStringLiteral("arrangedBy"), kArrangedByUnique, kArrangedByDateModified,
                        "Invalid arranged by option.");
}

int readSortOrder(const QDomElement& element) {
  return readIntInRange(element, QStringLiteral("sortOrder"), 0, 1, "Invalid sort direction.");
}

void writeListSorting(QXmlStreamWriter& writer, int viewType, int arrangedBy, int sortOrder) {
  writeIntAttribute(writer, QStringLiteral("viewType"), viewType);
  writeIntAttribute(writer, QStringLiteral("arrangedBy"), arrangedBy);
  writeIntAttribute(writer, QStringLiteral("sortOrder"), sortOrder);
}

}  // namespace mtr::app
