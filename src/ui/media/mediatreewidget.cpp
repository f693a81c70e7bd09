#include "ui/media/mediatreewidget.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPersistentModelIndex>
#include <QSet>
#include <QFileSystemWatcher>
#include <QFutureWatcher>
#include <QMimeData>
#include <QMouseEvent>
#include <QPromise>
#include <QThreadPool>
#include <QTimer>

#include "app/color/colorprofilemanager.h"
#include "app/files/filestamp.h"
#include "app/files/imagefiles.h"
#include "app/files/photoprefetch.h"
#include "app/files/recentphotosources.h"
#include "app/files/storedpaths.h"
#include "app/files/thumbnailcreatingdata.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/foregroundimagelayerlist.h"
#include "app/project/imagelayer.h"
#include "app/project/imagelayerlist.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "app/render/renderprocessor.h"
#include "ui/base/mediaactions.h"
#include "ui/base/prompter.h"
#include "ui/base/theme.h"
#include "ui/media/hotfolderao.h"
#include "ui/media/hotfolderchanges.h"
#include "ui/media/imagelayertreewidgets.h"
#include "ui/media/mediavocabulary.h"
#include "ui/media/thumbnailcreatingthread.h"
#include "ui/media/treewidgetitem.h"
#include "ui/model/mtrdocument.h"
#include "ui/model/signalslotcontroller.h"
#include "ui/widgets/signalblocker.h"

namespace mtr::ui::common {

using namespace media;

namespace {

// The 1-pixel strip at a row's left edge belongs to the list, not to the
// row: a press there starts a rubber band instead of selecting the row.
QRect rowHitRect(const QRect& visual) { return visual.adjusted(1, 0, 0, 0); }

// How long the list imports hot-folder files in one go before it lets the
// window paint and answer again.
constexpr qint64 kHotFolderImportSliceMs = 25;

}  // namespace

struct MediaTreeWidget::MediaTreeWidgetImpl {
  std::shared_ptr<MattoraModel> model;
  DataType dataType = DataTypeForegroundLayer;
  int toolset = kToolsetImport;
  // The row a press started on; it goes with its row when a command run
  // between press and release refills the list.
  QPersistentModelIndex pressedIndex;
  bool released = true;
  bool selectionPosting = true;
  Qt::KeyboardModifiers keyboardModifiers;
  app::TreeViewType viewType = app::kIconView;
  app::ArrangedBySorting arrangedBy = app::kArrangedByName;
  QString searchText;
  std::shared_ptr<QFileSystemWatcher> watcher;
  QHash<QUuid, TreeWidgetItem*> items;
  QHash<QUuid, ImageLayerTreeWidget*> rows;
  // A Qt child of the list: its destructor waits for the photo in hand.
  ThumbnailCreatingThread* thumbnailThread = nullptr;
  // Released in the list's destructor body, while the list still exists:
  // its worker's callback emits a signal of the list.
  std::shared_ptr<HotFolderAO> hotFolder;
  // The hot folder's files already named to the user as left out, so that
  // every later change of the folder does not repeat them.
  QSet<QString> hotFolderReported;
  // Files the worker found ready, not yet imported, oldest first; imported a
  // slice at a time, so that a thousand photos arriving at once do not hold
  // the window for the whole import.
  QStringList hotFolderArrivals;
  QTimer hotFolderImport;
  // The files of the hot folder's photos as they were read: a file replaced
  // under a photo's name is read again.
  HotFolderChanges::Stamps hotFolderStamps;
  // The column's width follows the rows once per turn of the event loop:
  // measuring it lays out every row, which for each added row would cost
  // time growing with the list.
  QTimer columnFit;
  // Inside updateEditorGeometries: the layout it may run calls it again.
  bool placingRows = false;
  // The full-size images of newly current photos, one request at a time so
  // that they are answered in the order asked.
  QThreadPool decodePool;
  int pendingDecodes = 0;

  std::shared_ptr<app::Project> project() const { return model ? model->project() : nullptr; }
  std::shared_ptr<app::LayerManager> layers() const {
    const auto p = project();
    return p ? p->layerManager() : nullptr;
  }
};

MediaTreeWidget::MediaTreeWidget(const std::shared_ptr<MattoraModel>& model, DataType dataType, int toolset,
                                 QWidget* parent)
    : AbstractTreeWidget(parent), d(std::make_unique<MediaTreeWidgetImpl>()) {
  registerCanvasMetaTypes();
  // The rows check their files' headers through GraphicsMagick.
  app::initializeMagick();
  d->model = model;
  d->dataType = dataType;
  d->toolset = toolset;
  setStyleSheet(styleSheet() + layerRowStyleSheet());
  d->decodePool.setMaxThreadCount(1);
  const auto project = d->project();
  d->thumbnailThread = new ThumbnailCreatingThread(project ? project->currentThumbnailFolder() : QString(), this);
  d->hotFolder = std::make_shared<HotFolderAO>([this](const QString& path) { hotFolderFileReady(path); });
  setIgnoreReleaseOutside(false);
  connect(this, &QTreeWidget::itemSelectionChanged, this, &MediaTreeWidget::SlotItemSelectionChanged);
  connect(this, &QTreeWidget::currentItemChanged, this, &MediaTreeWidget::SlotCurrentItemChanged);
  connect(d->thumbnailThread, &ThumbnailCreatingThread::SignalFinishedLoad, this,
          &MediaTreeWidget::SlotThumbnailLoaded, Qt::QueuedConnection);
  connect(this, &MediaTreeWidget::SignalCanAddFilesFromHotFolder, this, &MediaTreeWidget::SlotAddFilesFromHotFolder,
          Qt::QueuedConnection);
  d->hotFolderImport.setSingleShot(true);
  d->hotFolderImport.setInterval(0);
  connect(&d->hotFolderImport, &QTimer::timeout, this, &MediaTreeWidget::importHotFolderArrivals);
  d->columnFit.setSingleShot(true);
  d->columnFit.setInterval(0);
  connect(&d->columnFit, &QTimer::timeout, this, [this] { resizeColumnToContents(0); });
  // Every row of a list has the height of its view type: the view need not
  // ask each row for its height whenever it lays the rows out.
  setUniformRowHeights(true);
}

MediaTreeWidget::~MediaTreeWidget() {
  // Requests not yet started are dropped; the photo being decoded is
  // finished first.
  d->thumbnailThread->SlotAbortProcessing();
  d->decodePool.clear();
  if (d->pendingDecodes > 0) restoreOverrideCursor();
  d->items.clear();
  d->rows.clear();
  dropHotFolderWatch();
  // Joins the worker before the list it emits on is gone.
  d->hotFolder.reset();
}

DataType MediaTreeWidget::dataType() const { return d->dataType; }
int MediaTreeWidget::toolset() const { return d->toolset; }
app::ArrangedBySorting MediaTreeWidget::arrangedBy() const { return d->arrangedBy; }
app::TreeViewType MediaTreeWidget::viewType() const { return d->viewType; }
const QString& MediaTreeWidget::searchText() const { return d->searchText; }
bool MediaTreeWidget::isImportList() const { return d->toolset != kToolsetBatchExport; }
QFileSystemWatcher* MediaTreeWidget::hotFolderWatcher() const { return d->watcher.get(); }

TreeWidgetItem* MediaTreeWidget::itemForId(const QUuid& id) const { return d->items.value(id); }
ImageLayerTreeWidget* MediaTreeWidget::rowForId(const QUuid& id) const { return d->rows.value(id); }

QUuid MediaTreeWidget::documentId() const {
  return d->model && d->model->document() ? d->model->document()->id() : QUuid();
}

void MediaTreeWidget::post(int type, const QUuid& id, int field, const QVariant& value) {
  if (d->model) d->model->notify(Notification(DataType(type), id, DataField(field), value, 1));
}

void MediaTreeWidget::postDocument(int type, int field, const QVariant& value) {
  post(type, documentId(), field, value);
}

std::shared_ptr<app::ImageLayer> MediaTreeWidget::layerOf(const QUuid& id) const {
  const auto layers = d->layers();
  if (!layers) return nullptr;
  if (d->dataType == DataTypeForegroundLayer) return layers->foregroundLayer(id);
  return layers->imageLayer(id);
}

// Queries ------------------------------------------------------------------------

QHash<QUuid, app::ImageLayerPtr> MediaTreeWidget::selectedForegroundLayers() const {
  QHash<QUuid, app::ImageLayerPtr> result;
  for (QTreeWidgetItem* item : selectedItems()) {
    const auto* media = static_cast<TreeWidgetItem*>(item);
    if (ImageLayerTreeWidget* row = rowForId(media->id())) result.insert(row->id(), row->imageLayer());
  }
  return result;
}

QHash<QUuid, app::ForegroundImageLayerPtr> MediaTreeWidget::batchedForegroundLayers() const {
  QHash<QUuid, app::ForegroundImageLayerPtr> result;
  const auto layers = d->layers();
  if (!layers) return result;
  for (const app::ForegroundImageLayerPtr& layer : layers->foregroundLayerList()->layers()) {
    if (layer->isBatched()) result.insert(layer->id(), layer);
  }
  return result;
}

void MediaTreeWidget::selectItem(const QUuid& id) {
  clearSelection();
  if (TreeWidgetItem* item = itemForId(id)) {
    setCurrentItem(item);
    item->setSelected(true);
    scrollItemIntoView(item);
  }
}

void MediaTreeWidget::setSelectionPosting(bool on) {
  d->selectionPosting = on;
  if (on) SlotItemSelectionChanged();
}

int MediaTreeWidget::actionContext() const {
  if (d->toolset == kToolsetBatchExport) return 2;
  return d->dataType == DataTypeForegroundLayer ? 0 : 1;
}

// Rows ------------------------------------------------------------------------

void MediaTreeWidget::sortRows() { sortItems(sortColumn(), sortOrder()); }

void MediaTreeWidget::filterRows() {
  for (TreeWidgetItem* item : std::as_const(d->items)) item->setHidden(!matchesSearchText(d->searchText, item));
}

void MediaTreeWidget::inserted(const Notification& n) {
  if (n.type != d->dataType) return;
  std::shared_ptr<app::ImageLayer> layer;
  if (n.value.canConvert<app::ForegroundImageLayerPtr>()) layer = n.value.value<app::ForegroundImageLayerPtr>();
  if (!layer && n.value.canConvert<app::ImageLayerPtr>()) layer = n.value.value<app::ImageLayerPtr>();
  if (!layer) layer = layerOf(n.id);
  if (!layer || dataTypeForLayerType(layer->type()) != d->dataType) return;
  TreeWidgetItem* item = createMediaTreeItem(layer);
  ImageLayerTreeWidget* row = createLayerRowWidget(d->model, layer, nullptr);
  if (!item || !row) {
    delete item;
    delete row;
    return;
  }
  // A second record for the same id replaces the row.
  if (TreeWidgetItem* old = d->items.take(n.id)) {
    if (ImageLayerTreeWidget* oldRow = d->rows.take(n.id)) {
      setItemWidget(old, 0, nullptr);
      oldRow->dispose();
    }
    delete old;
  }
  d->items.insert(n.id, item);
  d->rows.insert(n.id, row);
  row->setViewType(d->viewType);
  addTopLevelItem(item);
  item->setSizeHint(0, row->sizeHint());
  setItemWidget(item, 0, row);
  if (!d->searchText.isEmpty()) item->setHidden(!matchesSearchText(d->searchText, item));
  d->columnFit.start();
  postNeighbourIds();
  if (isPluginHandOver(n)) checkPluginHandOver(layer);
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
  if (ImageLayerTreeWidget* row = d->rows.take(n.id)) {
    setItemWidget(item, 0, nullptr);
    row->dispose();
  }
  d->items.remove(n.id);
  delete takeTopLevelItem(indexOfTopLevelItem(item));
  resizeColumnToContents(0);
  SlotItemSelectionChanged();

  if (d->dataType == DataTypeBackgroundLayer) {
    if (!next.isNull()) {
      makeCurrent(next);
    } else if (wasCurrent && d->model) {
      d->model->notifyLayerRenderChanged(RenderLayerData(LayerTypeBackground, 2, CacheTypeInterim));
      d->model->notifyLayerRenderUpdated(RenderLayerData(LayerTypeBackground, 2, CacheTypeFinal));
    }
    postNeighbourIds();
  } else if (isImportList()) {
    if (!next.isNull()) {
      makeCurrent(next);
    } else if (wasCurrent && d->model) {
      d->model->notifyLayerRenderChanged(RenderLayerData(LayerTypeForeground, 1, CacheTypeInterim));
      d->model->notifyLayerRenderUpdated(RenderLayerData(LayerTypeForeground, 1, CacheTypeFinal));
    }
    postNeighbourIds();
  }
}

void MediaTreeWidget::updateFileState(TreeWidgetItem* item, const std::shared_ptr<app::ImageLayer>& layer) {
  item->setDateModified(QFileInfo(layer->path()).lastModified());
  item->setOffline(layer->validateImage() == kImageFileMissing);
}

void MediaTreeWidget::notified(const Notification& n) {
  if (n.type != d->dataType) return;
  const bool foreground = d->dataType == DataTypeForegroundLayer;
  const int field = int(n.field);
  ImageLayerTreeWidget* row = rowForId(n.id);
  TreeWidgetItem* item = itemForId(n.id);
  const std::shared_ptr<app::ImageLayer> layer = row ? row->imageLayer() : nullptr;
  auto foregroundLayer = [&] { return std::dynamic_pointer_cast<app::ForegroundImageLayer>(layer); };
  auto sortWhen = [&](std::initializer_list<int> keys) {
    for (int key : keys) {
      if (d->arrangedBy == key) {
        sortRows();
        postNeighbourIds();
        return;
      }
    }
  };

  switch (field) {
  case DataFieldListViewType:
    d->viewType = notificationValue<app::TreeViewType>(n.value, app::kIconView);
    for (auto it = d->rows.cbegin(); it != d->rows.cend(); ++it) {
      it.value()->setViewType(d->viewType);
      if (TreeWidgetItem* rowItem = itemForId(it.key())) rowItem->setSizeHint(0, it.value()->sizeHint());
    }
    sortRows();
    postNeighbourIds();
    break;
  case DataFieldListArrangedBy: {
    const auto key = notificationValue<app::ArrangedBySorting>(n.value, app::kArrangedByName);
    if (key != d->arrangedBy) {
      d->arrangedBy = key;
      sortRows();
      postNeighbourIds();
    }
    break;
  }
  case DataFieldListSortOrder:
    setSortOrder(notificationValue<Qt::SortOrder>(n.value, Qt::AscendingOrder));
    postNeighbourIds();
    break;
  case DataFieldListSearchText: filterRows(); break;
  case DataFieldLayerRenamed:
    if (!row || !item) break;
    row->update(DataFieldLayerRenamed);
    item->setName(layer->name());
    postNeighbourIds();
    break;
  case DataFieldUniqueSettings:
    if (!foreground || !row || !item) break;
    row->update(DataFieldUniqueSettings);
    item->setUnique(foregroundLayer()->isUnique());
    if (isImportList()) followUniqueChange(foregroundLayer());
    sortWhen({app::kArrangedByUnique});
    break;
  case DataFieldBatched:
    if (!foreground || !row || !item) break;
    row->update(DataFieldBatched);
    item->setBatched(foregroundLayer()->isBatched());
    sortWhen({app::kArrangedByBatched});
    break;
  case DataFieldExported:
    if (!foreground || !row || !item) break;
    row->update(DataFieldExported);
    item->setExported(foregroundLayer()->isExported());
    sortWhen({app::kArrangedByExported});
    break;
  case DataFieldBackgroundBatched:
    if (foreground || !row || !item) break;
    row->update(DataFieldBackgroundBatched);
    item->setBatched(layer->isBackgroundBatched());
    sortWhen({app::kArrangedByBatched});
    break;
  case DataFieldImageEditedOutside:
    if (!row || (foreground && !isImportList())) break;
    if (item) {
      updateFileState(item, layer);
      sortWhen({app::kArrangedByDateModified});
    }
    if (layer->validateImage() == kImageUsable) {
      row->clearThumbnail();
      requestThumbnail(layer);
    }
    break;
  case DataFieldImageCheckCleared: {
    if (!row || !item) break;
    updateFileState(item, layer);
    sortWhen({app::kArrangedByDateModified, app::kArrangedByOffline});
    row->setThumbnail(kIoSuccess, Magick::Image());
    // A file that is back again needs its thumbnail made anew; an empty one
    // would leave the row waiting for good.
    if (layer->validateImage() == kImageUsable && isImportList()) {
      row->clearThumbnail();
      requestThumbnail(layer);
    }
    const auto layers = d->layers();
    if (!layers || !d->model) break;
    if (foreground && layers->currentForegroundId() == n.id) {
      d->model->notifyLayerRenderChanged(RenderLayerData(LayerTypeForeground, 1, CacheTypeInterim));
      d->model->notifyLayerRenderUpdated(RenderLayerData(LayerTypeForeground, 1, CacheTypeFinal));
    } else if (!foreground) {
      const auto background = layers->currentBackgroundLayer();
      if (background && background->id() == n.id) {
        d->model->notifyLayerRenderChanged(RenderLayerData(LayerTypeBackground, 2, CacheTypeInterim));
        d->model->notifyLayerRenderUpdated(RenderLayerData(LayerTypeBackground, 2, CacheTypeFinal));
      }
    }
    break;
  }
  case DataFieldImageRelinked: {
    std::shared_ptr<app::ImageLayer> relinked;
    if (n.value.canConvert<app::ImageLayerPtr>()) relinked = n.value.value<app::ImageLayerPtr>();
    if (!relinked && n.value.canConvert<app::ForegroundImageLayerPtr>()) {
      relinked = n.value.value<app::ForegroundImageLayerPtr>();
    }
    if (!relinked) relinked = layer;
    if (!relinked || !item) break;
    item->setFullPath(QFileInfo(relinked->path()).absoluteFilePath());
    updateFileState(item, relinked);
    sortWhen({app::kArrangedByName, app::kArrangedByOffline, app::kArrangedByFullPath,
              app::kArrangedByDateModified});
    if (isImportList() && row && relinked->validateImage() == kImageUsable) {
      row->clearThumbnail();
      requestThumbnail(relinked);
      postNeighbourIds();
    }
    break;
  }
  case DataFieldHotFolderEnabled:
    if (!foreground || !isImportList()) break;
    dropHotFolderWatch();
    forgetHotFolderFiles();
    removeAllPhotos();
    break;
  case DataFieldHotFolderDirectory: {
    if (!foreground || !isImportList()) break;
    // The files of the folder left behind are no photos of the new one,
    // whether or not they are finished.
    forgetHotFolderFiles();
    if (d->watcher) {
      dropHotFolderWatch();
      removeAllPhotos();
    }
    const QString folder = n.value.toString();
    if (!folder.isEmpty()) {
      watchHotFolder(folder);
      SlotCheckHotFolderDirectory(folder);
    }
    break;
  }
  case DataFieldThumbnailLoaded:
    if (row && n.value.canConvert<app::ThumbnailCreatingData>()) {
      const auto data = n.value.value<app::ThumbnailCreatingData>();
      row->setThumbnail(data.result, data.thumbnail);
    }
    break;
  case kFieldSelectPrevious:
  case kFieldSelectNext: {
    QTreeWidgetItem* current = currentItem();
    if (!current) break;
    QTreeWidgetItem* target = field == kFieldSelectPrevious ? itemAbove(current) : itemBelow(current);
    if (target) setCurrentItem(target);
    break;
  }
  case kFieldSelect: selectItem(n.id); break;
  case DataFieldCurrentLayer:
    for (ImageLayerTreeWidget* each : std::as_const(d->rows)) each->setCurrent(each->id() == n.id);
    // A list filled anew (an opened project, the hot folder's photos) has
    // nothing selected: its current photo is what the preview shows then.
    if (isImportList() && selectedItems().isEmpty()) selectItem(n.id);
    break;
  case DataFieldPreviousNextLayer:
    if (isImportList()) makeCurrent(n.id);
    break;
  case kFieldNoCurrent:
    for (ImageLayerTreeWidget* each : std::as_const(d->rows)) each->setCurrent(false);
    break;
  default: break;
  }
}

// Selection ------------------------------------------------------------------------

void MediaTreeWidget::SlotItemSelectionChanged() {
  const auto selected = selectedForegroundLayers();
  for (ImageLayerTreeWidget* row : std::as_const(d->rows)) row->setSelected(selected.contains(row->id()));
  if (!d->selectionPosting) return;
  QList<QUuid> ids;
  for (QTreeWidgetItem* item : selectedItems()) ids << static_cast<TreeWidgetItem*>(item)->id();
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

void MediaTreeWidget::SlotSearchTextChanged(const QString& searchStr) {
  d->searchText = searchStr;
  postDocument(d->dataType, DataFieldListSearchText, searchStr);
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

void MediaTreeWidget::scrollContentsBy(int dx, int dy) {
  AbstractTreeWidget::scrollContentsBy(dx, dy);
  // The row widgets are children of the viewport: without a layout pass
  // they would stay where the rows were.
  scheduleDelayedItemsLayout();
}

// Every row is a widget. The view would place and show each of them
// whenever it lays the rows out, which it does for every row added: a list
// of a thousand photos would measure a thousand rows a thousand times. Only
// the rows on screen are placed here (and the row being edited, wherever it
// is); the others are hidden until a scroll or a layout brings them into
// view.
void MediaTreeWidget::updateEditorGeometries() {
  if (d->placingRows) return;
  d->placingRows = true;
  // A pending layout is done first; it comes back here, and is let pass.
  executeDelayedItemsLayout();
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  const QRect area = viewport()->rect();
  QWidget* focus = QApplication::focusWidget();
  QSet<QWidget*> placed;
  const auto place = [&](QTreeWidgetItem* item, QWidget* row) {
    const QModelIndex index = indexFromItem(item);
    option.rect = visualRect(index);
    if (!option.rect.isValid()) return;
    row->show();
    if (QAbstractItemDelegate* delegate = itemDelegateForIndex(index))
      delegate->updateEditorGeometry(row, option, index);
    placed.insert(row);
  };
  for (QTreeWidgetItem* item = itemAt(QPoint(area.left(), area.top())); item; item = itemBelow(item)) {
    if (visualItemRect(item).top() > area.bottom()) break;
    if (QWidget* row = itemWidget(item, 0)) place(item, row);
  }
  for (auto it = d->rows.constBegin(); it != d->rows.constEnd(); ++it) {
    ImageLayerTreeWidget* row = it.value();
    if (placed.contains(row)) continue;
    TreeWidgetItem* item = d->items.value(it.key());
    if (item && focus && row->isAncestorOf(focus)) place(item, row);
    if (!placed.contains(row) && !row->isHidden()) row->hide();
  }
  d->placingRows = false;
}

// Drag and drop ------------------------------------------------------------------------

bool MediaTreeWidget::eventFilter(QObject* watched, QEvent* event) {
  if (watched != viewport()) return AbstractTreeWidget::eventFilter(watched, event);
  switch (event->type()) {
  case QEvent::DragEnter: {
    auto* enter = static_cast<QDragEnterEvent*>(event);
    const auto layers = d->layers();
    const bool refused =
        !isImportList() || (d->dataType == DataTypeForegroundLayer && layers &&
                            layers->foregroundLayerList()->isUsingHotFolder());
    if (!refused && enter->mimeData()->hasUrls()) {
      enter->setDropAction(Qt::CopyAction);
      enter->accept();
      return true;
    }
    enter->ignore();
    return AbstractTreeWidget::eventFilter(watched, event);
  }
  case QEvent::DragMove: {
    auto* move = static_cast<QDragMoveEvent*>(event);
    if (move->mimeData()->hasUrls()) {
      move->setDropAction(Qt::CopyAction);
      autoScroll(move->position().toPoint());
      setDropHighlighted(true);
      move->accept();
      return true;
    }
    setDropHighlighted(false);
    move->ignore();
    return AbstractTreeWidget::eventFilter(watched, event);
  }
  case QEvent::DragLeave:
    setDropHighlighted(false);
    event->accept();
    return true;
  case QEvent::Drop: {
    auto* drop = static_cast<QDropEvent*>(event);
    setDropHighlighted(false);
    if (!drop->mimeData()->hasUrls()) {
      drop->ignore();
      return AbstractTreeWidget::eventFilter(watched, event);
    }
    drop->setDropAction(Qt::CopyAction);
    setOrChangeOverrideCursorShape(Qt::BusyCursor);
    QStringList paths;
    for (const QUrl& url : drop->mimeData()->urls()) paths << url.toLocalFile();
    QStringList refused;
    selectItem(importFiles(paths, &refused));
    restoreOverrideCursor();
    drop->accept();
    if (!refused.isEmpty()) prompter().warning(this, refusedPhotoMessage(refused.first()));
    return true;
  }
  default: return AbstractTreeWidget::eventFilter(watched, event);
  }
}

// Hot folder ------------------------------------------------------------------------

void MediaTreeWidget::watchHotFolder(const QString& folder) {
  dropHotFolderWatch();
  d->watcher = std::make_shared<QFileSystemWatcher>();
  d->watcher->addPath(folder);
  connect(d->watcher.get(), &QFileSystemWatcher::directoryChanged, this,
          &MediaTreeWidget::SlotCheckHotFolderDirectory);
}

void MediaTreeWidget::dropHotFolderWatch() {
  if (!d->watcher) return;
  d->watcher->disconnect(this);
  d->watcher.reset();
}

void MediaTreeWidget::SlotCheckHotFolderDirectory(const QString& path) {
  QStringList leftOut;
  const QStringList fresh = HotFolderChanges::apply(d->model, path, &leftOut, &d->hotFolderStamps);
  if (!fresh.isEmpty()) queueHotFolderFiles(fresh);
  reportHotFolderLeftOut(leftOut);
}

// A picture the hot folder cannot take would otherwise just never appear;
// each is named once, with its reason.
void MediaTreeWidget::reportHotFolderLeftOut(const QStringList& leftOut) {
  QStringList unheard;
  for (const QString& line : leftOut) {
    if (d->hotFolderReported.contains(line)) continue;
    d->hotFolderReported.insert(line);
    unheard.append(line);
  }
  if (unheard.isEmpty()) return;
  prompter().warning(this,
                     tr("These pictures in the hot folder are left out:\n\n%1\n\nRename them to add them.")
                         .arg(unheard.join(QLatin1Char('\n'))),
                     QMessageBox::Ok);
}

void MediaTreeWidget::hotFolderFileReady(const QString& path) { emit SignalCanAddFilesFromHotFolder({path}); }

void MediaTreeWidget::SlotAddFilesFromHotFolder(const QStringList& newFilesToLoad) {
  d->hotFolderArrivals.append(newFilesToLoad);
  if (!d->hotFolderImport.isActive()) d->hotFolderImport.start();
}

// Imports the files that arrived, in their order, for one slice of time; the
// rest wait for the next turn of the event loop. Each file is imported as
// if it had arrived alone: the first photo of an empty list is selected.
void MediaTreeWidget::importHotFolderArrivals() {
  const auto layers = d->layers();
  const auto list = layers ? layers->foregroundLayerList() : nullptr;
  // Only while the hot folder is on, and only files that lie in it: the
  // worker may have found a file ready just as the hot folder was switched
  // off or moved.
  const QString folder = list && list->isUsingHotFolder() ? list->hotFolderDirectory() : QString();
  if (folder.isEmpty()) {
    d->hotFolderArrivals.clear();
    return;
  }
  const QString inFolder = QDir(folder).absolutePath();
  QElapsedTimer slice;
  slice.start();
  QStringList leftOut;
  while (!d->hotFolderArrivals.isEmpty() && slice.elapsed() < kHotFolderImportSliceMs) {
    const QString path = d->hotFolderArrivals.takeFirst();
    // A file that left the folder while it waited is no photo of it.
    const QFileInfo file(path);
    if (!file.exists() || file.absolutePath() != inFolder) continue;
    if (list->containsPath(path)) {
      // Named again by the comparison: the photo's file was replaced or
      // rewritten, and is now written.
      const app::FileStamp now = app::FileStamp::of(path);
      const auto known = d->hotFolderStamps.constFind(path);
      const bool replaced = known != d->hotFolderStamps.constEnd() && known.value() != now;
      d->hotFolderStamps.insert(path, now);
      if (replaced) rereadHotFolderPhoto(path);
      continue;
    }
    const int before = layers->layerCount(app::kForegroundLayer);
    QStringList refused;
    const QUuid first = importFiles({path}, &refused);
    if (before == 0) selectItem(first);
    if (list->containsPath(path)) d->hotFolderStamps.insert(path, app::FileStamp::of(path));
    for (const QString& file : refused)
      leftOut.append(tr("%1: its name holds a character that a project file cannot store")
                         .arg(app::storableText(QFileInfo(file).fileName())));
  }
  if (!d->hotFolderArrivals.isEmpty()) d->hotFolderImport.start();
  reportHotFolderLeftOut(leftOut);
}

// Lets go of every file of the hot folder not yet imported: those the
// worker waits on or holds, and those it found ready.
void MediaTreeWidget::forgetHotFolderFiles() {
  d->hotFolder->clear();
  d->hotFolderArrivals.clear();
  d->hotFolderStamps.clear();
}

// Another file under a photo's name: its row, its thumbnail and, when it is
// the current photo, the canvas read it again, as after an edit outside.
void MediaTreeWidget::rereadHotFolderPhoto(const QString& path) {
  const auto layers = d->layers();
  if (!layers || !d->model) return;
  for (const app::ForegroundImageLayerPtr& layer : layers->foregroundLayerList()->layers()) {
    if (QDir::toNativeSeparators(layer->path()) != path) continue;
    layer->setChangedOnDisk(true);
    layer->clearImageChecked();
    d->model->notify(Notification(DataTypeForegroundLayer, layer->id(), DataFieldImageEditedOutside, QVariant(),
                                  NotificationModel::kFinal));
  }
}

void MediaTreeWidget::setHotFolderSuspended(bool suspend) {
  const auto layers = d->layers();
  if (!layers || !layers->foregroundLayerList()->isUsingHotFolder()) return;
  if (suspend) {
    dropHotFolderWatch();
    return;
  }
  const QString folder = layers->foregroundLayerList()->hotFolderDirectory();
  SlotCheckHotFolderDirectory(folder);
  watchHotFolder(folder);
}

// Current photo ------------------------------------------------------------------------

namespace {

std::shared_ptr<app::LayerManager> layerManagerOf(const std::shared_ptr<MattoraModel>& model) {
  const auto project = model ? model->project() : nullptr;
  return project ? project->layerManager() : nullptr;
}

app::BatchImageData batchRecord(int kind, const QUuid& id, const QString& path) {
  app::BatchImageData record;
  record.kind = kind;
  record.layerId = id;
  record.path = path;
  record.result = kIoSuccess;
  return record;
}

}  // namespace

void MediaTreeWidget::makeCurrent(const QUuid& id) {
  ImageLayerTreeWidget* row = rowForId(id);
  if (!row) return;
  const int kind = row->dataType();
  const std::shared_ptr<app::ImageLayer> layer = row->imageLayer();
  const auto model = ModelObserverAdaptor::model() ? ModelObserverAdaptor::model() : row->mattoraModel();
  const auto layers = layerManagerOf(model);
  if ((kind != DataTypeForegroundLayer && kind != DataTypeBackgroundLayer) || !layer || !layers) return;
  if (layer->validateImage() != kImageUsable || row->thumbnailResult() != kIoSuccess) {
    prompter().warning(this, tr("This item has an error and cannot be shown on the canvas."), QMessageBox::Ok);
    return;
  }
  std::vector<app::BatchImageData> records;
  const auto imageLayers = layers->imageLayerList();
  if (kind == DataTypeForegroundLayer) {
    const auto foreground = std::static_pointer_cast<app::ForegroundImageLayer>(layer);
    const auto previous = layers->foregroundLayer(layers->currentForegroundId());
    if (previous) {
      post(DataTypeForegroundLayer, previous->id(), DataFieldForegroundBackground);
      if (foreground->isUnique() || foreground->isUnique() != previous->isUnique()) {
        const QUuid target = foreground->isUnique() ? foreground->uniqueBackgroundId() : imageLayers->globalBackgroundId();
        const auto shown = layers->currentBackgroundLayer();
        if (shown && shown->id() != target) post(DataTypeBackgroundLayer, shown->id(), DataFieldForegroundBackground);
        if (!target.isNull() && (!shown || shown->id() != target)) {
          post(DataTypeBackgroundLayer, target, DataFieldCurrentLayer);
          const auto background = imageLayers->layer(target);
          records.push_back(batchRecord(LayerTypeBackground, target, background ? background->path() : QString()));
        } else {
          post(DataTypeBackgroundLayer, documentId(), kFieldNoCurrent);
        }
      }
    }
    layers->setCurrentForegroundId(id);
    records.push_back(batchRecord(LayerTypeForeground, id, layer->path()));
  } else {
    if (const auto background = layers->currentBackgroundLayer()) {
      post(DataTypeBackgroundLayer, background->id(), DataFieldForegroundBackground);
    }
    const auto current = layers->foregroundLayer(layers->currentForegroundId());
    if (current && current->isUnique()) {
      current->setUniqueBackgroundId(id);
    } else {
      imageLayers->setGlobalBackgroundId(id);
    }
    records.push_back(batchRecord(LayerTypeBackground, id, layer->path()));
  }
  post(kind, id, DataFieldCurrentLayer);
  loadBatchImages(records, true);
  postNeighbourIds();
}

void MediaTreeWidget::loadBatchImages(std::vector<app::BatchImageData>& records, bool followProfile) {
  if (records.empty()) return;
  // Foregrounds first: a foreground's embedded profile decides how the
  // background behind it is read.
  QVariantList ordered;
  for (int kind : {int(LayerTypeForeground), int(LayerTypeBackground)}) {
    for (const app::BatchImageData& record : records) {
      if (record.kind == kind) ordered << QVariant::fromValue(record);
    }
  }
  // A photo shown a moment ago may still have its source: going back to it
  // then costs no decode. How sources are made now is read here, on the GUI
  // thread; the files are looked at with the decodes.
  const auto model = ModelObserverAdaptor::model();
  const std::shared_ptr<MtrDocument> document = model ? model->document() : nullptr;
  const std::shared_ptr<app::RenderProcessor> processor = document ? document->renderProcessor() : nullptr;
  if (processor) {
    const QByteArray variant = app::foregroundSourceVariant(document->colorProfileManager().get(), *processor);
    for (QVariant& value : ordered) {
      auto record = value.value<app::BatchImageData>();
      if (record.kind != LayerTypeForeground) continue;
      record.sourceVariant = variant;
      value = QVariant::fromValue(record);
    }
  }
  // A full-size photo takes a second or more to decode; the window stays
  // responsive meanwhile and shows that it is busy.
  if (d->pendingDecodes++ == 0) setOrChangeOverrideCursorShape(Qt::BusyCursor);
  auto promise = std::make_shared<QPromise<QVariant>>();
  auto* watcher = new QFutureWatcher<QVariant>(this);
  connect(watcher, &QFutureWatcher<QVariant>::finished, this, [this, watcher, followProfile] {
    watcher->deleteLater();
    if (--d->pendingDecodes == 0) restoreOverrideCursor();
    if (watcher->future().resultCount() > 0) postDecodedImages(watcher->future().result().toList(), followProfile);
  });
  watcher->setFuture(promise->future());
  d->decodePool.start([promise, ordered]() mutable {
    promise->start();
    for (QVariant& value : ordered) {
      auto record = value.value<app::BatchImageData>();
      if (!record.sourceVariant.isEmpty()) {
        // Taken before the decode: a file written meanwhile then differs
        // from what its source is kept under.
        record.stamp = app::RecentPhotoSources::stampOf(record.path);
        if (app::RecentPhotoSources::instance().find(record.stamp, record.sourceVariant, record.kept)) {
          record.result = app::kIoSuccess;
          value = QVariant::fromValue(record);
          continue;
        }
      }
      if (!app::PhotoPrefetch::instance().take(record.path, record.image, record.result)) {
        record.result = app::loadPhoto(record.path, record.image);
      }
      value = QVariant::fromValue(record);
    }
    promise->addResult(QVariant(ordered));
    promise->finish();
  });
}

bool MediaTreeWidget::isDecoding() const { return d->pendingDecodes > 0; }

void MediaTreeWidget::postDecodedImages(const QVariantList& decoded, bool followProfile) {
  const auto model = ModelObserverAdaptor::model();
  const auto layers = d->layers();
  if (!model || !layers) return;
  const std::shared_ptr<MtrDocument> document = model->document();
  const std::shared_ptr<app::ColorProfileManager> profiles = document ? document->colorProfileManager() : nullptr;
  const auto background = layers->currentBackgroundLayer();
  bool profileChanged = false;
  QVariantList list;
  for (const QVariant& value : decoded) {
    const auto record = value.value<app::BatchImageData>();
    // Another photo made current while this one was decoded has its own
    // images on the way; these would only show the wrong one for a moment.
    const bool current = record.kind == LayerTypeForeground
                             ? record.layerId == layers->currentForegroundId()
                             : background && background->id() == record.layerId;
    if (!current) continue;
    if (record.kind == LayerTypeForeground && record.result == kIoSuccess && profiles &&
        profiles->alwaysUseEmbedded() && profiles->isEnabled() && !profiles->setEmbeddedProfile(record.image) &&
        followProfile) {
      profileChanged = true;
    }
    list << value;
  }
  if (list.isEmpty()) return;
  postDocument(DataTypeDocument, DataFieldLoadLayerImage, list);
  if (profileChanged) postDocument(DataTypeApplication, DataFieldBackgroundColorManagement, QVariant());
}

void MediaTreeWidget::reloadCurrentForeground() {
  const auto layers = layerManagerOf(ModelObserverAdaptor::model());
  if (!layers || layers->currentForegroundId().isNull()) return;
  const QUuid id = layers->currentForegroundId();
  const auto foreground = layers->foregroundLayer(id);
  post(DataTypeForegroundLayer, id, DataFieldCurrentLayer);
  std::vector<app::BatchImageData> records{batchRecord(LayerTypeForeground, id, foreground ? foreground->path() : QString())};
  loadBatchImages(records, false);
}

void MediaTreeWidget::reloadCurrentBackground() {
  const auto layers = layerManagerOf(ModelObserverAdaptor::model());
  if (!layers) return;
  QUuid id = layers->imageLayerList()->globalBackgroundId();
  const auto current = layers->foregroundLayer(layers->currentForegroundId());
  if (current && current->isUnique()) id = current->uniqueBackgroundId();
  if (id.isNull()) return;
  const auto background = layers->imageLayer(id);
  post(DataTypeBackgroundLayer, id, DataFieldCurrentLayer);
  std::vector<app::BatchImageData> records{batchRecord(LayerTypeBackground, id, background ? background->path() : QString())};
  loadBatchImages(records, false);
}

void MediaTreeWidget::populate() {
  const auto model = ModelObserverAdaptor::model();
  const auto layers = layerManagerOf(model);
  if (!layers) return;
  for (const app::ForegroundImageLayerPtr& layer : layers->foregroundLayerList()->layers()) {
    model->notifyInserted(
        Notification(DataTypeForegroundLayer, layer->id(), DataFieldObject, QVariant::fromValue(layer), 1));
  }
  for (const app::ImageLayerPtr& layer : layers->imageLayerList()->layers()) {
    if (dataTypeForLayerType(layer->type()) != DataTypeBackgroundLayer) continue;
    model->notifyInserted(
        Notification(DataTypeBackgroundLayer, layer->id(), DataFieldObject, QVariant::fromValue(layer), 1));
  }
  const QUuid foreground = layers->currentForegroundId();
  QUuid background = layers->imageLayerList()->globalBackgroundId();
  const auto current = layers->foregroundLayer(foreground);
  if (current && current->isUnique()) background = current->uniqueBackgroundId();
  if (!foreground.isNull()) post(DataTypeForegroundLayer, foreground, DataFieldCurrentLayer);
  if (!background.isNull()) post(DataTypeBackgroundLayer, background, DataFieldCurrentLayer);

  const auto list = layers->foregroundLayerList();
  // What the worker waited on belonged to the project before; the folder is
  // compared afresh below.
  if (d->dataType == DataTypeForegroundLayer && isImportList()) forgetHotFolderFiles();
  if (list->isUsingHotFolder() && d->dataType == DataTypeForegroundLayer && isImportList()) {
    const QString folder = list->hotFolderDirectory();
    if (QFileInfo(folder).isDir()) {
      SlotCheckHotFolderDirectory(folder);
    } else {
      list->setHotFolderDirectory(QString());
      postDocument(DataTypeForegroundLayer, DataFieldHotFolderDirectory, QString());
      SlotCheckHotFolderDirectory(QString());
      prompter().warning(
          this, tr("A folder does not exist at the following location, so the hot folder is not enabled.\n\n%1")
                    .arg(folder),
          QMessageBox::Ok);
    }
    if (!list->hotFolderDirectory().isEmpty()) watchHotFolder(list->hotFolderDirectory());
  }
  postNeighbourIds();
}

void MediaTreeWidget::SlotThumbnailLoaded(const QVariant& threadData) {
  const auto data = threadData.value<app::ThumbnailCreatingData>();
  TreeWidgetItem* item = itemForId(data.id);
  if (!item) {
    qDebug() << "Failed to find IdToTreeItem, does tree item still exist?";
    return;
  }
  const int kind = item->dataType();
  ImageLayerTreeWidget* row = rowForId(data.id);
  if (!row) return;
  const std::shared_ptr<app::ImageLayer> layer = row->imageLayer();
  // A failed decode carries no size and a cached thumbnail no resolution;
  // the layer keeps what it knew.
  if (data.size.width() > 0 && data.size.height() > 0) layer->setSize(data.size);
  if (data.dpiX > 0 && data.dpiY > 0) {
    layer->setDpiX(int(data.dpiX));
    layer->setDpiY(int(data.dpiY));
  }
  layer->setChangedOnDisk(data.refresh);
  layer->setThumbnailFilename(data.thumbnailPath);
  row->setThumbnail(data.result, data.thumbnail);

  const auto layers = d->layers();
  if (data.result == kIoSuccess && layers) {
    if (kind == DataTypeForegroundLayer) {
      const bool autoExporting = layers->foregroundLayerList()->isAutoExporting();
      const QUuid current = layers->currentForegroundId();
      if (layer->validateImage() == kImageUsable &&
          ((current.isNull() && !autoExporting) || current == data.id)) {
        makeCurrent(data.id);
      }
      if (autoExporting) post(DataTypeForegroundLayer, data.id, DataFieldMediaTreeThumbnailLoaded);
    } else {
      const QUuid global = layers->imageLayerList()->globalBackgroundId();
      const auto shown = layers->currentBackgroundLayer();
      if ((!global.isNull() && shown && shown->id() == data.id) ||
          (global.isNull() && !layers->isCurrentForegroundUnique())) {
        makeCurrent(data.id);
      }
    }
  }
  post(kind, data.id, DataFieldThumbnailLoaded, threadData);
}

void MediaTreeWidget::SlotPreviewDoubleClicked() {
  const auto selected = selectedForegroundLayers();
  const auto layers = d->layers();
  if (selected.size() != 1 || !layers) return;
  const QUuid id = selected.constBegin().key();
  if (d->dataType == DataTypeForegroundLayer) {
    if (id != layers->currentForegroundId()) makeCurrent(id);
  } else {
    const auto background = layers->currentBackgroundLayer();
    if (!background || background->id() != id) makeCurrent(id);
  }
}

void MediaTreeWidget::followUniqueChange(const std::shared_ptr<app::ForegroundImageLayer>& layer) {
  const auto layers = d->layers();
  if (!layer || !layers) return;
  const QUuid global = layers->imageLayerList()->globalBackgroundId();
  if (layer->isUnique()) {
    // A photo made unique starts over the background it was shown with.
    layer->setUniqueBackgroundId(global);
    return;
  }
  const QUuid unique = layer->uniqueBackgroundId();
  if (layers->currentForegroundId() == layer->id() && unique != global) {
    if (!unique.isNull()) post(DataTypeBackgroundLayer, unique, DataFieldForegroundBackground);
    if (global.isNull()) {
      d->model->notifyLayerRenderChanged(RenderLayerData(LayerTypeBackground, 2, CacheTypeInterim));
      d->model->notifyLayerRenderUpdated(RenderLayerData(LayerTypeBackground, 2, CacheTypeFinal));
    } else {
      post(DataTypeBackgroundLayer, global, DataFieldCurrentLayer);
      const auto background = layers->imageLayer(global);
      std::vector<app::BatchImageData> records{
          batchRecord(LayerTypeBackground, global, background ? background->path() : QString())};
      loadBatchImages(records, true);
    }
  }
  layer->setUniqueBackgroundId(QUuid());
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

QUuid MediaTreeWidget::nextValidId(const QUuid& id) const {
  QTreeWidgetItem* item = itemForId(id);
  while (item && (item = itemBelow(item))) {
    const QUuid candidate = static_cast<TreeWidgetItem*>(item)->id();
    const auto layer = layerOf(candidate);
    if (layer && layer->validateImage() == kImageUsable) return candidate;
  }
  return QUuid();
}

QUuid MediaTreeWidget::previousValidId(const QUuid& id) const {
  QTreeWidgetItem* item = itemForId(id);
  while (item && (item = itemAbove(item))) {
    const QUuid candidate = static_cast<TreeWidgetItem*>(item)->id();
    const auto layer = layerOf(candidate);
    if (layer && layer->validateImage() == kImageUsable) return candidate;
  }
  return QUuid();
}

// The seams to the workers ----------------------------------------------------------

// Asks for the layer's thumbnail, its size and resolution; the answer comes
// back in SlotThumbnailLoaded.
void MediaTreeWidget::requestThumbnail(const std::shared_ptr<app::ImageLayer>& layer) {
  if (!layer || layer->validateImage() != kImageUsable) return;
  const bool colorManaged = d->model && d->model->document() && d->model->document()->colorProfileManager() &&
                            d->model->document()->colorProfileManager()->isEnabled();
  d->thumbnailThread->enqueue(app::ThumbnailCreatingData(layer->path(), layer->id(), colorManaged,
                                                         layer->thumbnailFilename(), layer->isChangedOnDisk()));
}

// Hands new files of the hot folder to the worker that waits until their
// writer has finished; it calls hotFolderFileReady for each.
void MediaTreeWidget::queueHotFolderFiles(const QStringList& files) { d->hotFolder->push(files); }

QUuid MediaTreeWidget::importFiles(const QStringList& paths, QStringList* refused) {
  return importImageFiles(d->model, d->dataType, paths, refused);
}

void MediaTreeWidget::removeAllPhotos() { removeAllImageLayers(d->model, DataTypeForegroundLayer); }

}  // namespace mtr::ui::common
