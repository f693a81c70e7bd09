// The hand-over of a photo to the canvas: which photo and background are
// current, their full-size images decoded off the GUI thread, and the
// decoded images posted while they are still current; a photo switched to
// whose file no longer decodes gives way to the one the canvas showed.

#include "ui/media/mediatreewidget.h"

#include <QFutureWatcher>
#include <QPromise>

#include <algorithm>

#include "app/color/colorprofilemanager.h"
#include "app/color/colortransform.h"
#include "app/color/iccprofile.h"
#include "app/files/imagefiles.h"
#include "app/files/layersource.h"
#include "app/files/photoprefetch.h"
#include "app/files/recentphotosources.h"
#include "app/files/thumbnailcreatingdata.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/imagelayer.h"
#include "app/project/imagelayerlist.h"
#include "app/render/renderprocessor.h"
#include "ui/base/prompter.h"
#include "ui/base/theme.h"
#include "ui/media/imagelayertreewidgets.h"
#include "ui/media/mediatreewidgetimpl.h"
#include "ui/media/mediavocabulary.h"
#include "ui/model/mtrdocument.h"

namespace mtr::ui::common {

using namespace media;

namespace {

app::BatchImageData batchRecord(int kind, const QUuid& id, const QString& path) {
  app::BatchImageData record;
  record.kind = kind;
  record.layerId = id;
  record.path = path;
  record.result = kIoSuccess;
  return record;
}

}  // namespace

bool MediaTreeWidget::showable(ImageLayerTreeWidget& row) {
  const std::shared_ptr<app::ImageLayer> layer = row.imageLayer();
  if (!layer || layer->checkPresence() != kImageUsable) return false;
  const auto broken = d->brokenFiles.constFind(row.id());
  if (broken != d->brokenFiles.constEnd()) {
    if (app::FileStamp::of(layer->path()) == *broken) return false;
    // Written since it was found to hold no picture (a copy or a camera
    // that was still writing it): judged on the file as it is now, by the
    // decode the switch asks for, and its row is made again.
    d->brokenFiles.erase(broken);
    layer->clearImageChecked();
    layer->setChangedOnDisk(true);
    if (isImportList()) {
      row.clearThumbnail();
      requestThumbnail(layer);
    }
  } else if (!row.isLoading() && row.thumbnailResult() != kIoSuccess) {
    return false;
  }
  // A row being made again is no verdict on its file: the decode is.
  return layer->validateImage() == kImageUsable;
}

void MediaTreeWidget::warnCannotShow() {
  // A box runs its own event loop, in which the decodes of a burst of steps
  // go on ending: the user is told by the box on screen, not by a second
  // one stacked on it.
  if (d->tellingCannotShow) return;
  d->tellingCannotShow = true;
  prompter().warning(this, tr("This item has an error and cannot be shown on the canvas."), QMessageBox::Ok);
  d->tellingCannotShow = false;
}

// Current photo ------------------------------------------------------------------------

void MediaTreeWidget::makeCurrent(const QUuid& id) {
  ImageLayerTreeWidget* row = rowForId(id);
  if (!row) return;
  const int kind = row->dataType();
  const std::shared_ptr<app::ImageLayer> layer = row->imageLayer();
  const auto model = ModelObserverAdaptor::model() ? ModelObserverAdaptor::model() : row->mattoraModel();
  const auto layers = layerManagerOf(model);
  if ((kind != DataTypeForegroundLayer && kind != DataTypeBackgroundLayer) || !layer || !layers) return;
  if (!showable(*row)) {
    warnCannotShow();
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
  // background behind it is read. GraphicsMagick counts an image's (and a
  // profile's) users without a lock, so the records the decodes fill are
  // made afresh here, share no picture with the caller's, and are touched by
  // the decoding thread alone until it hands them back whole.
  auto jobs = std::make_shared<std::vector<app::BatchImageData>>();
  jobs->reserve(records.size());
  for (int kind : {int(LayerTypeForeground), int(LayerTypeBackground)}) {
    for (const app::BatchImageData& record : records) {
      if (record.kind != kind) continue;
      app::BatchImageData& job = jobs->emplace_back();
      job.kind = record.kind;
      job.layerId = record.layerId;
      job.path = record.path;
      job.result = record.result;
      job.sourceVariant = record.sourceVariant;
      job.stamp = record.stamp;
    }
  }
  // A photo shown a moment ago may still have its source: going back to it
  // then costs no decode. How sources are made now is read here, on the GUI
  // thread; the files are looked at with the decodes.
  const auto model = ModelObserverAdaptor::model();
  const std::shared_ptr<MtrDocument> document = model ? model->document() : nullptr;
  const std::shared_ptr<app::RenderProcessor> processor = document ? document->renderProcessor() : nullptr;
  // The canvas's source takes a copy at the preview level beside the photo;
  // one of whole blocks is made by the decode's count, which has time to
  // spare, rather than after it.
  const int levelFactor = processor ? app::levelBlockFactor(processor->sourceLevel()) : 0;
  if (processor) {
    const QByteArray variant = app::foregroundSourceVariant(document->colorProfileManager().get(), *processor);
    for (app::BatchImageData& job : *jobs) {
      if (job.kind == LayerTypeForeground) job.sourceVariant = variant;
    }
  }
  // CMYK photos are made R, G, B through their own profile only while
  // colour management is on.
  const bool colourManaged =
      document && document->colorProfileManager() && document->colorProfileManager()->isEnabled();
  // What the canvas will convert a photo to, read here as bytes the decoding
  // thread alone holds (GraphicsMagick counts a blob's users without a
  // lock): a photo no conversion will change is decoded to the pipeline's
  // 8-bit pixels alone. With "always use embedded" the photo's own profile
  // becomes the workspace once it is decoded; such photos keep the picture.
  const bool ownWorkspace = colourManaged && document->colorProfileManager()->alwaysUseEmbedded();
  const auto workspace = std::make_shared<const Magick::Blob>(
      colourManaged ? app::ownedCopy(document->colorProfileManager()->workspaceProfile()) : Magick::Blob());
  // A full-size photo takes a second or more to decode; the window stays
  // responsive meanwhile and shows that it is busy.
  if (d->pendingDecodes++ == 0) setOrChangeOverrideCursorShape(Qt::BusyCursor);
  auto promise = std::make_shared<QPromise<QVariant>>();
  auto* watcher = new QFutureWatcher<QVariant>(this);
  connect(watcher, &QFutureWatcher<QVariant>::finished, this, [this, watcher, followProfile] {
    watcher->deleteLater();
    if (--d->pendingDecodes == 0) restoreOverrideCursor();
    // Taken out of the future: the decoded pictures are then this thread's
    // alone, whenever the decoding thread lets go of the promise.
    QFuture<QVariant> future = watcher->future();
    if (future.resultCount() > 0) postDecodedImages(future.takeResult().toList(), followProfile);
  });
  watcher->setFuture(promise->future());
  d->decodePool.start([promise, jobs, colourManaged, ownWorkspace, workspace, levelFactor] {
    const auto keepsColours = [&](const Magick::Blob& embedded) {
      if (!colourManaged) return true;
      if (ownWorkspace) return false;
      return !app::profilesMayConvert(embedded.length() != 0 ? embedded : app::sRgbProfileBlob(), *workspace);
    };
    promise->start();
    for (app::BatchImageData& record : *jobs) {
      // Taken before the decode: a file written meanwhile then differs from
      // what its source is kept under, and the output reads it again; a
      // file that does not decode is not trusted again until it differs.
      record.stamp = app::RecentPhotoSources::stampOf(record.path);
      if (!record.sourceVariant.isEmpty()) {
        if (app::RecentPhotoSources::instance().find(record.stamp, record.sourceVariant, record.kept)) {
          // Its key, kept as alpha alone, is made whole here rather than on
          // the GUI thread that takes it.
          if (record.kept.source.mattes) record.kept.source.mattes->unpack();
          record.result = app::kIoSuccess;
          continue;
        }
        // The photo shown two switches ago would go once this one is kept:
        // it goes before the decode, which then does not add to it.
        app::RecentPhotoSources::instance().makeRoomForOne();
      }
      if (!app::PhotoPrefetch::instance().take(record.path, colourManaged, record.image, record.result)) {
        app::DecodedPhoto photo;
        record.result = app::loadPhotoOrItsPixels(record.path, colourManaged, record.kind == LayerTypeForeground,
                                                  keepsColours, photo, true, levelFactor);
        record.image = std::move(photo.image);
        record.pixels = std::move(photo.pixels);
        record.embeddedProfile = std::move(photo.embeddedProfile);
      }
    }
    // Every copy this thread made is gone before the window can see one.
    QVariantList decoded;
    for (const app::BatchImageData& record : *jobs) decoded << QVariant::fromValue(record);
    jobs->clear();
    promise->addResult(QVariant(decoded));
    decoded.clear();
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
  std::vector<std::pair<int, QUuid>> broken;
  QVariantList list;
  for (const QVariant& value : decoded) {
    const auto record = value.value<app::BatchImageData>();
    const bool current = record.kind == LayerTypeForeground
                             ? record.layerId == layers->currentForegroundId()
                             : background && background->id() == record.layerId;
    // Said by its rows whether or not the photo is still current: one
    // passed over while its decode ran would otherwise keep the row of the
    // picture its file held before.
    if (record.result != kIoSuccess) {
      markBroken(record);
      if (current) broken.emplace_back(record.kind, record.layerId);
    }
    // Another photo made current while this one was decoded has its own
    // images on the way; these would only show the wrong one for a moment.
    if (!current) continue;
    if (record.kind == LayerTypeForeground && record.result == kIoSuccess && profiles &&
        profiles->alwaysUseEmbedded() && profiles->isEnabled() &&
        !(record.image.isValid() ? profiles->setEmbeddedProfile(record.image)
                                 : profiles->setEmbeddedProfile(record.embeddedProfile)) &&
        followProfile) {
      profileChanged = true;
    }
    list << value;
  }
  if (!list.isEmpty()) {
    // Every list hears which pictures the canvas shows now; this one is
    // not told what it posts. A photo whose backdrop failed beside it is
    // not drawn: the canvas draws no photo over a backdrop it lacks.
    const bool backdropBroke = std::any_of(broken.begin(), broken.end(),
                                           [](const auto& item) { return item.first != LayerTypeForeground; });
    QVariantList drawn;
    for (const QVariant& value : list) {
      if (!backdropBroke || value.value<app::BatchImageData>().kind != LayerTypeForeground) drawn << value;
    }
    noteShown(drawn);
    postDocument(DataTypeDocument, DataFieldLoadLayerImage, list);
    if (profileChanged) postDocument(DataTypeApplication, DataFieldBackgroundColorManagement, QVariant());
  }
  // One step, one refusal: a photo that broke takes its backdrop back with
  // it, whether or not that broke too.
  if (!broken.empty()) {
    std::sort(broken.begin(), broken.end(), [](const auto& one, const auto& other) {
      return (one.first == LayerTypeForeground) > (other.first == LayerTypeForeground);
    });
    showBrokenPhoto(broken.front().first, broken.front().second);
  }
}

void MediaTreeWidget::noteShown(const QVariantList& posted) {
  for (const QVariant& value : posted) {
    const auto record = value.value<app::BatchImageData>();
    if (record.result != kIoSuccess) continue;
    (record.kind == LayerTypeForeground ? d->shownForeground : d->shownBackground) = record.layerId;
  }
}

void MediaTreeWidget::markBroken(const app::BatchImageData& record) {
  const auto layers = d->layers();
  if (!layers) return;
  const bool foreground = record.kind == LayerTypeForeground;
  const std::shared_ptr<app::ImageLayer> layer =
      foreground ? std::shared_ptr<app::ImageLayer>(layers->foregroundLayer(record.layerId))
                 : layers->imageLayer(record.layerId);
  // Pointed at another file meanwhile: that one is judged on its own.
  if (!layer || layer->path() != record.path) return;
  d->brokenFiles.insert(record.layerId, record.stamp.file);
  // Its header, and its thumbnail rather than the cached one of the
  // picture the file held, are read again when next asked for; the pages'
  // previews draw none meanwhile.
  layer->clearImageChecked();
  layer->setChangedOnDisk(true);
  layer->setThumbnailFilename(QString());
  if (ImageLayerTreeWidget* row = rowForId(record.layerId)) row->setThumbnail(record.result, QImage());
  // Every list of its kind, and the pages showing it, hear what the file
  // holds as from a thumbnail that failed.
  app::ThumbnailCreatingData failed(record.path, record.layerId, false, QString(), true);
  failed.result = record.result;
  post(foreground ? DataTypeForegroundLayer : DataTypeBackgroundLayer, record.layerId, DataFieldThumbnailLoaded,
       QVariant::fromValue(failed));
}

void MediaTreeWidget::showBrokenPhoto(int kind, const QUuid& id) {
  // The file was written over since its row was made (cut short, or with
  // something that is no picture): like a photo whose file is gone, it
  // cannot be shown, and the canvas has nothing of it to draw. The one
  // whose picture the canvas showed comes back, however many photos were
  // stepped past since, and the user is told.
  QUuid& shown = kind == LayerTypeForeground ? d->shownForeground : d->shownBackground;
  if (shown == id) shown = QUuid();
  // A photo's own backdrop brought by the photo's switch: the canvas draws
  // no photo over a backdrop it lacks, so the switch gives way as a
  // photo's would, and the photo keeps its backdrop for when it is whole.
  const bool broughtByPhoto = kind != LayerTypeForeground && d->dataType == DataTypeForegroundLayer;
  const QUuid& back = broughtByPhoto ? d->shownForeground : shown;
  const auto layers = d->layers();
  if (broughtByPhoto && layers && back == layers->currentForegroundId()) {
    showNoBackdrop(id);
  } else if (ImageLayerTreeWidget* row = rowForId(back); row && showable(*row)) {
    makeCurrent(back);
  } else if (kind == LayerTypeForeground) {
    // Nothing to go back to (the first photo shown, the one shown reloaded
    // or clicked again): the canvas shows no photo rather than the picture
    // its file held.
    showNoPhoto(id);
  } else {
    showNoBackdrop(id);
  }
  warnCannotShow();
}

void MediaTreeWidget::showNoPhoto(const QUuid& id) {
  const auto layers = d->layers();
  if (!layers || layers->currentForegroundId() != id) return;
  post(DataTypeForegroundLayer, id, DataFieldForegroundBackground);
  layers->setCurrentForegroundId(QUuid());
  post(DataTypeForegroundLayer, documentId(), kFieldNoCurrent);
  if (d->model) {
    d->model->notifyLayerRenderChanged(RenderLayerData(LayerTypeForeground, 1, CacheTypeInterim));
    d->model->notifyLayerRenderUpdated(RenderLayerData(LayerTypeForeground, 1, CacheTypeFinal));
  }
  postNeighbourIds();
}

void MediaTreeWidget::showNoBackdrop(const QUuid& id) {
  const auto layers = d->layers();
  const auto current = layers ? layers->currentBackgroundLayer() : nullptr;
  if (!current || current->id() != id || !d->model) return;
  post(DataTypeBackgroundLayer, id, DataFieldForegroundBackground);
  // Brought by a photo's switch (a photo's own backdrop), it stays that
  // photo's: the photo's picture is drawn over none. Chosen on its own
  // page, as for a photo: none is current, and the canvas draws none rather
  // than the picture its file held, until one is chosen again.
  if (d->dataType != DataTypeBackgroundLayer) return;
  const auto photo = layers->foregroundLayer(layers->currentForegroundId());
  if (photo && photo->isUnique()) {
    photo->setUniqueBackgroundId(QUuid());
  } else {
    layers->imageLayerList()->setGlobalBackgroundId(QUuid());
  }
  post(DataTypeBackgroundLayer, documentId(), kFieldNoCurrent);
  d->model->notifyLayerRenderChanged(RenderLayerData(LayerTypeBackground, 2, CacheTypeInterim));
  d->model->notifyLayerRenderUpdated(RenderLayerData(LayerTypeBackground, 2, CacheTypeFinal));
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

}  // namespace mtr::ui::common
