// The photo list's rows: a row made for each layer the document adds, taken
// away with it, and placed on screen only while it can be seen.

#include "ui/media/mediatreewidget.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QSet>

#include <algorithm>

#include "app/project/foregroundimagelayer.h"
#include "app/project/imagelayer.h"
#include "ui/base/mediaactions.h"
#include "ui/base/prompter.h"
#include "ui/media/imagelayertreewidgets.h"
#include "ui/media/mediatreewidgetimpl.h"
#include "ui/media/mediavocabulary.h"
#include "ui/media/treewidgetitem.h"
#include "ui/model/mtrdocument.h"
#include "ui/model/signalslotcontroller.h"
#include "ui/widgets/signalblocker.h"

namespace mtr::ui::common {

using namespace media;

// Rows ------------------------------------------------------------------------

// Rows of the same kind of file in the same state are laid out alike: one
// of them is measured, since measuring styles the row's every part.
QSize MediaTreeWidget::rowSizeHint(ImageLayerTreeWidget* row) {
  const QString key = QFileInfo(row->imageLayer()->path()).suffix() + QLatin1Char('\n') + row->caption();
  auto hint = d->rowHints.constFind(key);
  if (hint == d->rowHints.constEnd()) hint = d->rowHints.insert(key, row->sizeHint());
  return hint.value();
}

void MediaTreeWidget::inserted(const Notification& n) {
  if (n.type != d->dataType) return;
  std::shared_ptr<app::ImageLayer> layer;
  if (n.value.canConvert<app::ForegroundImageLayerPtr>()) layer = n.value.value<app::ForegroundImageLayerPtr>();
  if (!layer && n.value.canConvert<app::ImageLayerPtr>()) layer = n.value.value<app::ImageLayerPtr>();
  if (!layer) layer = layerOf(n.id);
  if (!layer || dataTypeForLayerType(layer->type()) != d->dataType) return;
  addRows({layer});
  if (isPluginHandOver(n)) checkPluginHandOver(layer);
}

void MediaTreeWidget::groupNotified(const NotificationGroup& g) {
  if (g.type != d->dataType) return;
  const auto inserted = g.ids.constFind(GroupInserted);
  if (inserted == g.ids.constEnd()) return;
  QList<std::shared_ptr<app::ImageLayer>> layers;
  layers.reserve(inserted->size());
  for (const QUuid& id : *inserted) {
    if (auto layer = layerOf(id)) layers.append(std::move(layer));
  }
  addRows(layers);
  // As insertFinished does for a record: the rows of every list first, in
  // this one at least, then the thumbnails in the order the photos came.
  if (!isImportList()) return;
  for (const auto& layer : std::as_const(layers)) {
    if (rowForId(layer->id())) requestThumbnail(layer);
  }
}

void MediaTreeWidget::addRows(const QList<std::shared_ptr<app::ImageLayer>>& layers) {
  QList<TreeWidgetItem*> added;
  added.reserve(layers.size());
  for (const auto& layer : layers) {
    if (!layer || dataTypeForLayerType(layer->type()) != d->dataType) continue;
    TreeWidgetItem* item = createMediaTreeItem(layer);
    ImageLayerTreeWidget* row = createLayerRowWidget(d->model, layer, nullptr);
    if (!item || !row) {
      delete item;
      delete row;
      continue;
    }
    const QUuid id = layer->id();
    // A second record for the same id replaces the row.
    if (TreeWidgetItem* old = d->items.take(id)) {
      if (ImageLayerTreeWidget* oldRow = d->rows.take(id)) {
        d->shownRows.remove(oldRow);
        setItemWidget(old, 0, nullptr);
        disposeRow(oldRow);
      }
      added.removeOne(old);
      delete old;
    }
    d->items.insert(id, item);
    d->rows.insert(id, row);
    row->setViewType(d->viewType);
    item->setSizeHint(0, rowSizeHint(row));
    added.append(item);
  }
  if (added.isEmpty()) return;
  // Each row goes after the rows it ties with, those added before it
  // included, as a stable sort of the list with the rows at its end would
  // put them; rows that go to the same place go in with one insertion, so
  // that photos arriving in the order of their names cost the view one.
  const bool ascending = sortOrder() == Qt::AscendingOrder;
  const auto before = [&](const TreeWidgetItem* a, const TreeWidgetItem* b) {
    return ascending ? a->lessThan(*b, d->arrangedBy) : b->lessThan(*a, d->arrangedBy);
  };
  std::stable_sort(added.begin(), added.end(), before);
  QList<int> places;
  places.reserve(added.size());
  for (const TreeWidgetItem* item : std::as_const(added)) places.append(sortedPlace(item));
  // The view places its row widgets on every insertion, which lays out the
  // whole list; the layout it schedules for the insertion places them once
  // for all the rows added meanwhile.
  d->placingRows = true;
  int shift = 0;
  for (qsizetype first = 0; first < added.size();) {
    qsizetype end = first + 1;
    while (end < added.size() && places[end] == places[first]) ++end;
    QList<QTreeWidgetItem*> run(added.begin() + first, added.begin() + end);
    insertTopLevelItems(places[first] + shift, run);
    shift += int(run.size());
    first = end;
  }
  d->placingRows = false;
  // A row joins the list once it comes on screen (updateEditorGeometries):
  // a row joining the list is styled there, part by part, and keeps what
  // that made for as long as it lives, whether or not it is ever seen.
  if (!d->searchText.isEmpty()) {
    for (TreeWidgetItem* item : std::as_const(added)) item->setHidden(!matchesSearchText(d->searchText, item));
  }
  if (!d->columnFit.isActive()) d->columnFit.start();
  if (!d->neighbourPost.isActive()) d->neighbourPost.start();
}

bool MediaTreeWidget::isPluginHandOver(const Notification& n) const {
  const auto project = d->project();
  return project && project->openMode() == app::ProjectModePlugin && d->toolset == kToolsetImport &&
         n.type == DataTypeForegroundLayer;
}

void MediaTreeWidget::checkPluginHandOver(const std::shared_ptr<app::ImageLayer>& layer) {
  const int state = layer->validateImage();
  if (state == kImageUsable) return;
  if (state != kImageFileMissing) {
    const QString text =
        state == kImageTooLarge
            ? tr("The image sent from Photoshop exceeds the maximum dimensions allowed.\n\nMattora will now close.")
            : tr("Mattora failed to read the image from Photoshop.\n\nMattora will now close");
    prompter().critical(this, text, QMessageBox::Ok);
  }
  if (d->model && d->model->document() && d->model->document()->signalSlotController()) {
    emit d->model->document()->signalSlotController()->SignalCloseApplication();
  }
}

void MediaTreeWidget::insertFinished(const Notification& n) {
  if (n.type != d->dataType || !isImportList()) return;
  if (ImageLayerTreeWidget* row = rowForId(n.id)) requestThumbnail(row->imageLayer());
}

void MediaTreeWidget::removed(const Notification& n) {
  if (n.type != d->dataType) return;
  SignalBlocker blocker(this);
  TreeWidgetItem* item = itemForId(n.id);
  if (!item) return;
  const auto layers = d->layers();
  QUuid next;
  bool wasCurrent = false;
  if (layers && d->dataType == DataTypeForegroundLayer && isImportList()) {
    if (n.id == layers->currentForegroundId()) {
      next = nextValidId(n.id);
      if (next.isNull()) next = previousValidId(n.id);
      wasCurrent = true;
    }
  } else if (layers && d->dataType == DataTypeBackgroundLayer) {
    const auto background = layers->currentBackgroundLayer();
    if (background && background->id() == n.id) {
      wasCurrent = true;
      if (!layers->isCurrentForegroundUnique()) {
        next = nextValidId(n.id);
        if (next.isNull()) next = previousValidId(n.id);
      }
    }
  }
  // Only a selected row taken away changes the selection: posting the same
  // selection again for every row of a folder that went would have the
  // preview read the selected photos again each time.
  const bool wasSelected = item->isSelected();
  if (ImageLayerTreeWidget* row = d->rows.take(n.id)) {
    d->shownRows.remove(row);
    setItemWidget(item, 0, nullptr);
    disposeRow(row);
  }
  d->items.remove(n.id);
  delete takeTopLevelItem(indexOfTopLevelItem(item));
  // As for rows added: a folder of photos gone takes its rows one after the
  // other, and fitting the column or finding the neighbours for each lays
  // out the whole list every time.
  if (!d->columnFit.isActive()) d->columnFit.start();
  if (wasSelected) SlotItemSelectionChanged();

  if (d->dataType == DataTypeBackgroundLayer) {
    if (!next.isNull()) {
      makeCurrent(next);
    } else if (wasCurrent && d->model) {
      d->model->notifyLayerRenderChanged(RenderLayerData(LayerTypeBackground, 2, CacheTypeInterim));
      d->model->notifyLayerRenderUpdated(RenderLayerData(LayerTypeBackground, 2, CacheTypeFinal));
    }
    if (!d->neighbourPost.isActive()) d->neighbourPost.start();
  } else if (isImportList()) {
    if (!next.isNull()) {
      makeCurrent(next);
    } else if (wasCurrent && d->model) {
      d->model->notifyLayerRenderChanged(RenderLayerData(LayerTypeForeground, 1, CacheTypeInterim));
      d->model->notifyLayerRenderUpdated(RenderLayerData(LayerTypeForeground, 1, CacheTypeFinal));
    }
    if (!d->neighbourPost.isActive()) d->neighbourPost.start();
  }
}

// A row that never came on screen belongs to no widget, and nothing but the
// list knows of it: it goes at once, with the removal that took it, where a
// row disposed of goes on a later turn of the event loop, all of a folder's
// rows in one turn.
void MediaTreeWidget::disposeRow(ImageLayerTreeWidget* row) {
  if (row->parent()) {
    row->dispose();
  } else {
    delete row;
  }
}

void MediaTreeWidget::updateFileState(TreeWidgetItem* item, const std::shared_ptr<app::ImageLayer>& layer) {
  item->setDateModified(QFileInfo(layer->path()).lastModified());
  item->setOffline(layer->validateImage() == kImageFileMissing);
}

void MediaTreeWidget::scrollContentsBy(int dx, int dy) {
  AbstractTreeWidget::scrollContentsBy(dx, dy);
  // The row widgets are children of the viewport: without a layout pass
  // they would stay where the rows were.
  scheduleDelayedItemsLayout();
}

void MediaTreeWidget::showEvent(QShowEvent* event) {
  AbstractTreeWidget::showEvent(event);
  if (d->columnFitOnShow) d->columnFit.start();
}

// The view places the rows again after each row removed, laying out the
// whole list first: a slice of removals would lay it out for every row, and
// build the rows passing across the screen meanwhile. They are placed once,
// by the layout that follows.
void MediaTreeWidget::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
  AbstractTreeWidget::rowsAboutToBeRemoved(parent, start, end);
  d->rowsLeaving = true;
}

// Every row is a widget. The view would place and show each of them
// whenever it lays the rows out, which it does for every row added: a list
// of a thousand photos would measure a thousand rows a thousand times. Only
// the rows on screen are placed here, with their parts (and the row being
// edited, wherever it is); a row that leaves the screen is hidden and lets
// its parts go, until a scroll or a layout brings it into view again.
void MediaTreeWidget::updateEditorGeometries() {
  if (d->rowsLeaving) {
    scheduleDelayedItemsLayout();
    return;
  }
  if (d->placingRows) return;
  d->placingRows = true;
  // A pending layout is done first; it comes back here, and is let pass.
  executeDelayedItemsLayout();
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  const QRect area = viewport()->rect();
  QSet<ImageLayerTreeWidget*> placed;
  const auto place = [&](QTreeWidgetItem* item, ImageLayerTreeWidget* row) {
    const QModelIndex index = indexFromItem(item);
    option.rect = visualRect(index);
    if (!option.rect.isValid()) return;
    row->showParts();
    // First time on screen: the row joins the view.
    if (itemWidget(item, 0) != row) setItemWidget(item, 0, row);
    row->show();
    if (QAbstractItemDelegate* delegate = itemDelegateForIndex(index))
      delegate->updateEditorGeometry(row, option, index);
    placed.insert(row);
  };
  for (QTreeWidgetItem* item = itemAt(QPoint(area.left(), area.top())); item; item = itemBelow(item)) {
    if (visualItemRect(item).top() > area.bottom()) break;
    if (ImageLayerTreeWidget* row = d->rows.value(static_cast<TreeWidgetItem*>(item)->id())) place(item, row);
  }
  // The row that holds the focus stays where its item is.
  for (QWidget* focus = QApplication::focusWidget(); focus; focus = focus->parentWidget()) {
    if (focus->parentWidget() != viewport()) continue;
    if (auto* row = qobject_cast<ImageLayerTreeWidget*>(focus)) {
      TreeWidgetItem* item = d->items.value(row->id());
      if (item && d->rows.value(row->id()) == row && !placed.contains(row)) place(item, row);
    }
    break;
  }
  for (ImageLayerTreeWidget* row : std::as_const(d->shownRows)) {
    if (placed.contains(row)) continue;
    row->hide();
    row->releaseParts();
  }
  d->shownRows = std::move(placed);
  d->placingRows = false;
  preferShownThumbnails();
}

}  // namespace mtr::ui::common
