#pragma once

#include <QDomElement>
#include <QXmlStreamWriter>

#include "app/project/layerlistview.h"

namespace mtr::app {

// How a new foreground or image layer list is shown and sorted on the import
// and batch export screens.
constexpr int kDefaultViewType = kIconView;
constexpr int kDefaultArrangedBy = kArrangedByName;
constexpr int kDefaultSortOrder = 0;  // Qt::AscendingOrder

// The list attributes "viewType", "arrangedBy" and "sortOrder" of `element`:
// each throws XmlException (kMtInvalidOption) for a value outside its
// enumeration, like a missing or unreadable attribute, so that the caller
// falls back to the defaults.
int readViewType(const QDomElement& element);
int readArrangedBy(const QDomElement& element);
int readSortOrder(const QDomElement& element);

// Writes the three as attributes of the element being written, always in
// this order so that a saved project does not change from save to save.
void writeListSorting(QXmlStreamWriter& writer, int viewType, int arrangedBy, int sortOrder);

}  // namespace mtr::app
