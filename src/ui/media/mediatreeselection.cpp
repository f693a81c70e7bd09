// The photo list's selection: the rows chosen by click, rubber band and keys,
// and the presses that start a band rather than choose a row.

#include "ui/media/mediatreewidget.h"

#include <QMouseEvent>
#include <QSet>

#include "app/project/foregroundimagelayerlist.h"
#include "ui/media/imagelayertreewidgets.h"
#include "ui/media/mediatreewidgetimpl.h"
#include "ui/media/mediavocabulary.h"
#include "ui/media/treewidgetitem.h"

namespace mtr::ui::common {

using namespace media;

namespace {

// The 1-pixel strip at a row's left edge belongs to the list, not to the
// row: a press there starts a rubber band instead of selecting the row.
QRect rowHitRect(const QRect& visual) { return visual.adjusted(1, 0, 0, 0); }

}  // namespace

// Selection ------------------------------------------------------------------------

// The view signals for every row added or taken away among the selected
// ones, too: only the rows whose outline changes are redrawn, where every row
// of the list was looked at, and the same selection is not posted twice.
void MediaTreeWidget::SlotItemSelectionChanged() {
  const QList<QUuid> ids = selectedIds();
  QSet<QUuid> outlined;
  outlined.reserve(ids.size());
  for (const QUuid& id : ids) {
    ImageLayerTreeWidget* row = rowForId(id);
    if (!row) continue;
    row->setSelected(true);
    outlined.insert(id);
  }
  for (const QUuid& id : std::as_const(d->outlinedRows)) {
    if (outlined.contains(id)) continue;
    if (ImageLayerTreeWidget* row = rowForId(id)) row->setSelected(false);
  }
  d->outlinedRows = std::move(outlined);
  if (!d->selectionPosting) return;
  if (d->selectionPosted && ids == d->postedSelection) return;
  d->postedSelection = ids;
  d->selectionPosted = true;
  postDocument(d->dataType, DataFieldMediaTreeSelection, QVariant::fromValue(ids));
}

void MediaTreeWidget::SlotCurrentItemChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous) {
  if (previous) {
    if (ImageLayerTreeWidget* row = rowForId(static_cast<TreeWidgetItem*>(previous)->id())) row->cancelEdit();
  }
  if (!current) return;
  scrollToItem(current, QAbstractItemView::EnsureVisible);
  if (ImageLayerTreeWidget* row = rowForId(static_cast<TreeWidgetItem*>(current)->id())) {
    row->setFocus(Qt::OtherFocusReason);
  }
}

QItemSelectionModel::SelectionFlags MediaTreeWidget::selectionCommand(const QModelIndex& index,
                                                                      const QEvent* event) const {
  // A right click on one of several selected rows makes it current, and the
  // row's widget then takes the focus (SlotCurrentItemChanged); without an
  // event the view would answer that with "this row alone" and the menu's
  // commands for the selection would act on one photo.
  if (!event && index.isValid() && index == currentIndex() && selectionModel() &&
      selectionModel()->isSelected(index)) {
    return QItemSelectionModel::NoUpdate;
  }
  return AbstractTreeWidget::selectionCommand(index, event);
}

bool MediaTreeWidget::acceptsRubberBandAt(const QPoint&) { return true; }

void MediaTreeWidget::selectItemsInRect(const QRect& rect) {
  const bool keep = d->keyboardModifiers & Qt::ControlModifier;
  for (TreeWidgetItem* item : std::as_const(d->items)) {
    if (item->parent() && !item->parent()->isExpanded()) continue;
    if (item->isHidden()) continue;
    const bool hit = rowHitRect(visualItemRect(item)).intersects(rect);
    if (hit && !item->isSelected()) {
      item->setSelected(true);
    } else if (!hit && item->isSelected() && !keep) {
      item->setSelected(false);
    }
  }
}

QList<QUuid> MediaTreeWidget::selectedIds() const {
  QList<QUuid> ids;
  for (QTreeWidgetItem* item : selectedItems()) ids << static_cast<TreeWidgetItem*>(item)->id();
  return ids;
}

// Mouse ------------------------------------------------------------------------

QTreeWidgetItem* MediaTreeWidget::enabledItemAt(const QPoint& pos, bool* onRow) const {
  QTreeWidgetItem* item = itemAt(pos);
  *onRow = item && rowHitRect(visualItemRect(item)).contains(pos);
  return item;
}

void MediaTreeWidget::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  bool onRow = false;
  QTreeWidgetItem* pressed = enabledItemAt(pos, &onRow);
  d->pressedIndex = pressed ? QPersistentModelIndex(indexFromItem(pressed)) : QPersistentModelIndex();
  if (pressed && onRow) {
    AbstractTreeWidget::mousePressEvent(event);
    return;
  }
  if (pressed) {
    if (!(event->modifiers() & Qt::ControlModifier)) clearSelection();
    // Disabled for this press, so that it starts a band rather than
    // selecting the row under the list's edge.
    pressed->setFlags(pressed->flags() & ~Qt::ItemIsEnabled);
  }
  d->released = false;
  AbstractTreeWidget::mousePressEvent(event);
}

// Gives the row a press started on its enabled flag back, if the row is
// still there.
void MediaTreeWidget::enablePressedItem() {
  if (d->pressedIndex.isValid()) {
    if (QTreeWidgetItem* pressed = itemFromIndex(d->pressedIndex)) {
      pressed->setFlags(pressed->flags() | Qt::ItemIsEnabled);
    }
  }
  d->pressedIndex = QPersistentModelIndex();
}

void MediaTreeWidget::mouseMoveEvent(QMouseEvent* event) {
  d->keyboardModifiers = event->modifiers();
  if (!d->released && d->pressedIndex.isValid()) {
    enablePressedItem();
  }
  AbstractTreeWidget::mouseMoveEvent(event);
}

void MediaTreeWidget::mouseReleaseEvent(QMouseEvent* event) {
  d->keyboardModifiers = event->modifiers();
  enablePressedItem();
  d->released = true;
  AbstractTreeWidget::mouseReleaseEvent(event);
}

void MediaTreeWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  bool onRow = false;
  QTreeWidgetItem* item = enabledItemAt(event->position().toPoint(), &onRow);
  if (item && onRow) {
    makeCurrent(static_cast<TreeWidgetItem*>(item)->id());
  } else if (isImportList()) {
    const auto layers = d->layers();
    if (layers && !layers->foregroundLayerList()->isUsingHotFolder()) emit SignalAddMedia();
  }
  AbstractTreeWidget::mouseDoubleClickEvent(event);
}

}  // namespace mtr::ui::common
