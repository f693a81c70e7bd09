// The photo list's construction and teardown, what it answers about itself,
// and how it follows the document's notifications. Its other jobs have files
// of their own: mediatreerows.cpp, mediatreepopulate.cpp,
// mediatreeordering.cpp, mediatreeselection.cpp, mediatreedrop.cpp,
// mediatreehotfolder.cpp, mediatreehandover.cpp and mediatreethumbnails.cpp.

#include "ui/media/mediatreewidget.h"

#include <QDebug>
#include <QFileInfo>

#include "app/files/imagefiles.h"
#include "app/files/thumbnailcreatingdata.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/foregroundimagelayerlist.h"
#include "app/project/imagelayer.h"
#include "app/project/imagelayerlist.h"
#include "ui/base/mediaactions.h"
#include "ui/base/prompter.h"
#include "ui/base/theme.h"
#include "ui/media/imagelayertreewidgets.h"
#include "ui/media/mediatreewidgetimpl.h"
#include "ui/media/mediavocabulary.h"
#include "ui/media/thumbnailcreatingthread.h"
#include "ui/media/treewidgetitem.h"
#include "ui/model/mtrdocument.h"

namespace mtr::ui::common {

using namespace media;

namespace {

constexpr int kHotFolderRemovalPauseMs = 20;
// How often the hot-folder photos whose files could not be reached for their
// thumbnails are looked for.
constexpr int kUnreachedThumbnailLookMs = 500;

}  // namespace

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
  d->hotFolder = std::make_shared<HotFolderAO>(
      [this](const QString& path) { hotFolderFileReady(path); },
      [this](const QString& path, const app::FileVersion& version) { hotFolderFileRead(path, version); });
  setIgnoreReleaseOutside(false);
  // After the view's own handler, which would place the rows again.
  connect(QTreeWidget::model(), &QAbstractItemModel::rowsRemoved, this, [this] { d->rowsLeaving = false; });
  connect(this, &QTreeWidget::itemSelectionChanged, this, &MediaTreeWidget::SlotItemSelectionChanged);
  connect(this, &QTreeWidget::currentItemChanged, this, &MediaTreeWidget::SlotCurrentItemChanged);
  connect(d->thumbnailThread, &ThumbnailCreatingThread::SignalFinishedLoad, this,
          &MediaTreeWidget::SlotThumbnailLoaded, Qt::QueuedConnection);
  connect(this, &MediaTreeWidget::SignalCanAddFilesFromHotFolder, this, &MediaTreeWidget::SlotAddFilesFromHotFolder,
          Qt::QueuedConnection);
  connect(this, &MediaTreeWidget::SignalHotFolderFileRead, this, &MediaTreeWidget::followHotFolderRead,
          Qt::QueuedConnection);
  connect(this, &MediaTreeWidget::SignalHotFolderListed, this, &MediaTreeWidget::takeHotFolderListing,
          Qt::QueuedConnection);
  d->unreachedLook.setInterval(kUnreachedThumbnailLookMs);
  connect(&d->unreachedLook, &QTimer::timeout, this, &MediaTreeWidget::askUnreachedThumbnailsAgain);
  d->hotFolderImport.setSingleShot(true);
  d->hotFolderImport.setInterval(0);
  connect(&d->hotFolderImport, &QTimer::timeout, this, &MediaTreeWidget::importHotFolderArrivals);
  d->hotFolderRemoval.setSingleShot(true);
  // A pause between slices of removals: each is followed by a repaint, which
  // the system composes off the GUI thread; on a busy machine, slices back
  // to back would keep the window from answering until all had gone.
  d->hotFolderRemoval.setInterval(kHotFolderRemovalPauseMs);
  connect(&d->hotFolderRemoval, &QTimer::timeout, this, &MediaTreeWidget::removeHotFolderLeavers);
  d->populateNext.setSingleShot(true);
  connect(&d->populateNext, &QTimer::timeout, this, &MediaTreeWidget::populateSlice);
  d->columnFit.setSingleShot(true);
  d->columnFit.setInterval(0);
  connect(&d->columnFit, &QTimer::timeout, this, [this] {
    d->columnFitOnShow = !isVisible();
    if (!d->columnFitOnShow) resizeColumnToContents(0);
  });
  d->neighbourPost.setSingleShot(true);
  d->neighbourPost.setInterval(0);
  connect(&d->neighbourPost, &QTimer::timeout, this, [this] { postNeighbourIds(); });
  // The list keeps its order itself (sortRows, and each new row put in its
  // place): with the view's own sorting on, every row added sorted the
  // whole list again, and laid it out, before the next could come.
  setSortingEnabled(false);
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
  // The rows that never came on screen belong to no widget yet.
  for (ImageLayerTreeWidget* row : std::as_const(d->rows)) {
    if (!row->parent()) delete row;
  }
  d->rows.clear();
  d->shownRows.clear();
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
  if (!on) return;
  // Posted once when it comes back, whether or not it changed meanwhile.
  d->selectionPosted = false;
  SlotItemSelectionChanged();
}

int MediaTreeWidget::actionContext() const {
  if (d->toolset == kToolsetBatchExport) return 2;
  return d->dataType == DataTypeForegroundLayer ? 0 : 1;
}

// Notifications ------------------------------------------------------------------------

void MediaTreeWidget::notified(const Notification& n) {
  // Whichever list decoded them (a photo's switch brings its backdrop),
  // these are the pictures the canvas shows now.
  if (n.type == DataTypeDocument && int(n.field) == DataFieldLoadLayerImage) {
    noteShown(n.value.toList());
    return;
  }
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
    d->rowHints.clear();
    for (auto it = d->rows.cbegin(); it != d->rows.cend(); ++it) {
      it.value()->setViewType(d->viewType);
      if (TreeWidgetItem* rowItem = itemForId(it.key())) rowItem->setSizeHint(0, rowSizeHint(it.value()));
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
    // Every arrangement but by path or date orders by name last.
    sortRows();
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
    row->setThumbnail(kIoSuccess, QImage());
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
      // A folder just chosen may hold thousands of photos: it is listed
      // off the window's thread.
      checkHotFolderDirectoryOffThread(folder);
    }
    break;
  }
  case DataFieldThumbnailLoaded:
    if (row && n.value.canConvert<app::ThumbnailCreatingData>()) {
      const auto data = n.value.value<app::ThumbnailCreatingData>();
      row->setThumbnail(data.result, data.picture);
      // Told by another list (a backdrop the photos' list decoded): as for
      // a thumbnail of its own that failed.
      if (data.result != kIoSuccess && !d->brokenFiles.contains(n.id)) {
        d->brokenFiles.insert(n.id, app::FileStamp::of(data.path));
      }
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
    if (d->currentRow != n.id) {
      if (ImageLayerTreeWidget* previous = rowForId(d->currentRow)) previous->setCurrent(false);
    }
    d->currentRow = n.id;
    if (row) row->setCurrent(true);
    // A list filled anew (an opened project, the hot folder's photos) has
    // nothing selected: its current photo is what the preview shows then.
    if (isImportList() && selectedItems().isEmpty()) selectItem(n.id);
    // The row of the photo on the canvas stays in sight whichever way it
    // became current (the keys and the canvas's arrows leave the selection
    // where it was), or the photo on show cannot be found in the list.
    if (isImportList()) {
      if (TreeWidgetItem* current = itemForId(n.id); current && !current->isHidden()) scrollItemIntoView(current);
    }
    break;
  case DataFieldPreviousNextLayer:
    if (isImportList()) makeCurrent(n.id);
    break;
  case kFieldNoCurrent:
    if (ImageLayerTreeWidget* previous = rowForId(d->currentRow)) previous->setCurrent(false);
    d->currentRow = QUuid();
    break;
  default: break;
  }
}

// Imports ------------------------------------------------------------------------

QUuid MediaTreeWidget::importFiles(const QStringList& paths, QStringList* refused) {
  return importImageFiles(d->model, d->dataType, paths, refused);
}

void MediaTreeWidget::removeAllPhotos() {
  // Those waiting to go, too.
  d->hotFolderLeaving.clear();
  removeAllImageLayers(d->model, DataTypeForegroundLayer);
}

}  // namespace mtr::ui::common
