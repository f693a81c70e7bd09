// The photo list's order: sorting, the search that hides rows, and the
// photos before and after the current one that the canvas steps to.

#include "ui/media/mediatreewidget.h"

#include "app/project/imagelayer.h"
#include "ui/base/mediaactions.h"
#include "ui/media/mediatreewidgetimpl.h"
#include "ui/media/mediavocabulary.h"
#include "ui/media/treewidgetitem.h"

namespace mtr::ui::common {

using namespace media;

// Ordering ------------------------------------------------------------------------

void MediaTreeWidget::sortRows() { sortItems(sortColumn(), sortOrder()); }

// Where a new row goes in the sorted list: after the rows it ties with, as a
// stable sort of the list with the row at its end would put it.
int MediaTreeWidget::sortedPlace(const TreeWidgetItem* item) const {
  const bool ascending = sortOrder() == Qt::AscendingOrder;
  int low = 0;
  int high = topLevelItemCount();
  while (low < high) {
    const int middle = low + (high - low) / 2;
    const QTreeWidgetItem* other = topLevelItem(middle);
    const bool before = ascending ? item->lessThan(*other, d->arrangedBy)
                                  : static_cast<const TreeWidgetItem*>(other)->lessThan(*item, d->arrangedBy);
    if (before) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return low;
}

void MediaTreeWidget::filterRows() {
  for (TreeWidgetItem* item : std::as_const(d->items)) item->setHidden(!matchesSearchText(d->searchText, item));
}

void MediaTreeWidget::SlotSearchTextChanged(const QString& searchStr) {
  d->searchText = searchStr;
  postDocument(d->dataType, DataFieldListSearchText, searchStr);
}

void MediaTreeWidget::postNeighbourIds() {
  CanvasNavigationData neighbours;
  const auto layers = d->layers();
  QUuid currentId;
  if (layers) {
    if (d->dataType == DataTypeForegroundLayer) {
      currentId = layers->currentForegroundId();
    } else if (const auto background = layers->currentBackgroundLayer()) {
      currentId = background->id();
    }
  }
  TreeWidgetItem* current = itemForId(currentId);
  const auto layer = current ? layerOf(currentId) : nullptr;
  if (current && layer && layer->validateImage() == kImageUsable) {
    // itemAbove and itemBelow skip the rows the search hides.
    if (QTreeWidgetItem* above = itemAbove(current)) neighbours.previousId = static_cast<TreeWidgetItem*>(above)->id();
    if (QTreeWidgetItem* below = itemBelow(current)) neighbours.nextId = static_cast<TreeWidgetItem*>(below)->id();
  }
  postDocument(d->dataType, kFieldNeighbours, QVariant::fromValue(neighbours));
}

// A photo whose file left the hot folder and that waits to be removed is
// not one to make current.
QUuid MediaTreeWidget::nextValidId(const QUuid& id) const {
  QTreeWidgetItem* item = itemForId(id);
  while (item && (item = itemBelow(item))) {
    const QUuid candidate = static_cast<TreeWidgetItem*>(item)->id();
    if (d->hotFolderLeaving.contains(candidate)) continue;
    const auto layer = layerOf(candidate);
    if (layer && layer->validateImage() == kImageUsable) return candidate;
  }
  return QUuid();
}

QUuid MediaTreeWidget::previousValidId(const QUuid& id) const {
  QTreeWidgetItem* item = itemForId(id);
  while (item && (item = itemAbove(item))) {
    const QUuid candidate = static_cast<TreeWidgetItem*>(item)->id();
    if (d->hotFolderLeaving.contains(candidate)) continue;
    const auto layer = layerOf(candidate);
    if (layer && layer->validateImage() == kImageUsable) return candidate;
  }
  return QUuid();
}

}  // namespace mtr::ui::common
