// The rows' thumbnails: asked of the thumbnail worker, and what its answer
// tells the layer (size, resolution) and the list (a photo to show first).

#include "ui/media/mediatreewidget.h"

#include <QDebug>
#include <utility>
#include <QFile>

#include "app/color/colorprofilemanager.h"
#include "app/files/binaryfilereader.h"
#include "app/files/thumbnailcreatingdata.h"
#include "app/project/foregroundimagelayerlist.h"
#include "app/project/imagelayer.h"
#include "app/project/imagelayerlist.h"
#include "ui/media/imagelayertreewidgets.h"
#include "ui/media/mediatreewidgetimpl.h"
#include "ui/media/mediavocabulary.h"
#include "ui/media/thumbnailcreatingthread.h"
#include "ui/media/treewidgetitem.h"
#include "ui/model/mtrdocument.h"

namespace mtr::ui::common {

using namespace media;

// Thumbnails ------------------------------------------------------------------------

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
  // A file that is there and makes no picture has no thumbnail: the one
  // cached is of the picture it held before.
  const bool noPicture = data.result != kIoSuccess && data.result != kIoFileMissing;
  layer->setThumbnailFilename(noPicture ? QString() : data.thumbnailPath);
  // The worker read the file's header before anything else: a thumbnail is
  // a picture, and the size it read says whether it is within the limit.
  if (data.result == kIoSuccess && data.size.width() > 0 && data.size.height() > 0 &&
      qint64(data.size.width()) * data.size.height() <= app::kMaxImagePixels) {
    layer->setImageChecked();
  }
  row->setThumbnail(data.result, data.picture);
  // A file found to make no picture is not trusted again until it differs
  // from the file as it was when its thumbnail was asked for.
  const app::FileStamp asked = d->askedFiles.take(data.id);
  if (data.result == kIoSuccess) {
    d->brokenFiles.remove(data.id);
  } else {
    d->brokenFiles.insert(data.id, asked);
  }

  const auto layers = d->layers();
  d->unreachedThumbnails.remove(data.id);
  if (data.result != kIoSuccess && layers && kind == DataTypeForegroundLayer &&
      layers->foregroundLayerList()->isUsingHotFolder()) {
    if (data.result == kIoFileMissing) {
      // The file could not be reached (its folder gone for a moment): while
      // the photo stays, its thumbnail is asked for again once the file is
      // there, and the photo goes on to be exported then. A file that left
      // for good takes its photo with it when the folder is compared.
      d->unreachedThumbnails.insert(data.id);
      if (!d->unreachedLook.isActive()) d->unreachedLook.start();
    } else if (layers->foregroundLayerList()->isAutoExporting() && !hotFolderFileChanging(data.path)) {
      // The file is there and makes no picture (cut short, never completed):
      // the automatic export is told all the same, and lists it with the
      // run's failures rather than leaving it out without a word. A file
      // being written over meanwhile is handed over again once written.
      post(DataTypeForegroundLayer, data.id, DataFieldMediaTreeThumbnailLoaded);
    }
  }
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

void MediaTreeWidget::askUnreachedThumbnailsAgain() {
  const QSet<QUuid> ids = std::exchange(d->unreachedThumbnails, {});
  for (const QUuid& id : ids) {
    ImageLayerTreeWidget* row = rowForId(id);
    if (!row) continue;
    const std::shared_ptr<app::ImageLayer> layer = row->imageLayer();
    QFile file;
    if (layer && app::openRegularFile(file, layer->path())) {
      file.close();
      row->clearThumbnail();
      requestThumbnail(layer);
    } else {
      d->unreachedThumbnails.insert(id);
    }
  }
  if (d->unreachedThumbnails.isEmpty()) d->unreachedLook.stop();
}

// Asks for the layer's thumbnail, its size and resolution, and whether its
// file is a picture at all; the answer comes back in SlotThumbnailLoaded.
void MediaTreeWidget::requestThumbnail(const std::shared_ptr<app::ImageLayer>& layer) {
  // Whether the file is a picture the worker finds out, on its own thread.
  if (!layer || layer->checkPresence() != kImageUsable) return;
  d->askedFiles.insert(layer->id(), app::FileStamp::of(layer->path()));
  const bool colorManaged = d->model && d->model->document() && d->model->document()->colorProfileManager() &&
                            d->model->document()->colorProfileManager()->isEnabled();
  d->thumbnailThread->enqueue(layer->path(), layer->id(), colorManaged, layer->thumbnailFilename(),
                              layer->isChangedOnDisk());
}

// The rows on screen whose thumbnails are still to come are served first: a
// list of thousands asks for every row at once, and the rows the user sees
// would wait their turn, their placeholders turning (and the window
// repainting) meanwhile.
void MediaTreeWidget::preferShownThumbnails() {
  if (!isImportList()) return;
  QSet<QUuid> waiting;
  for (ImageLayerTreeWidget* row : std::as_const(d->shownRows)) {
    if (row->isLoading()) waiting.insert(row->id());
  }
  if (waiting.isEmpty() || waiting == d->preferredThumbnails) return;
  d->preferredThumbnails = waiting;
  d->thumbnailThread->preferFirst(waiting);
}

}  // namespace mtr::ui::common
