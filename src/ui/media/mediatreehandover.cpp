// The hand-over of a photo to the canvas: which photo and background are
// current, their full-size images decoded off the GUI thread, and the
// decoded images posted while they are still current; a photo switched to
// whose file no longer decodes gives way to the one it replaced.

#include "ui/media/mediatreewidget.h"

#include <QFutureWatcher>
#include <QPromise>

#include "app/color/colorprofilemanager.h"
#include "app/color/colortransform.h"
#include "app/color/iccprofile.h"
#include "app/files/imagefiles.h"
#include "app/files/layersource.h"
#include "app/files/photoprefetch.h"
#include "app/files/recentphotosources.h"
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

// Whether the row's photo can be shown: its file is there and reads as a
// picture, and its thumbnail was made.
bool showable(const ImageLayerTreeWidget& row) {
  const std::shared_ptr<app::ImageLayer> layer = row.imageLayer();
  return layer && layer->validateImage() == kImageUsable && row.thumbnailResult() == kIoSuccess;
}

}  // namespace

void MediaTreeWidget::warnCannotShow() {
  prompter().warning(this, tr("This item has an error and cannot be shown on the canvas."), QMessageBox::Ok);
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
  QUuid left;
  if (kind == DataTypeForegroundLayer) {
    const auto foreground = std::static_pointer_cast<app::ForegroundImageLayer>(layer);
    const auto previous = layers->foregroundLayer(layers->currentForegroundId());
    if (previous && previous->id() != id) left = previous->id();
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
  loadBatchImages(records, true, left);
  postNeighbourIds();
}

void MediaTreeWidget::loadBatchImages(std::vector<app::BatchImageData>& records, bool followProfile,
                                      const QUuid& left) {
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
  connect(watcher, &QFutureWatcher<QVariant>::finished, this, [this, watcher, followProfile, left] {
    watcher->deleteLater();
    if (--d->pendingDecodes == 0) restoreOverrideCursor();
    // Taken out of the future: the decoded pictures are then this thread's
    // alone, whenever the decoding thread lets go of the promise.
    QFuture<QVariant> future = watcher->future();
    if (future.resultCount() > 0) postDecodedImages(future.takeResult().toList(), followProfile, left);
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
      // what its source is kept under, and the output reads it again.
      if (record.kind == LayerTypeForeground || !record.sourceVariant.isEmpty()) {
        record.stamp = app::RecentPhotoSources::stampOf(record.path);
      }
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

void MediaTreeWidget::postDecodedImages(const QVariantList& decoded, bool followProfile, const QUuid& left) {
  const auto model = ModelObserverAdaptor::model();
  const auto layers = d->layers();
  if (!model || !layers) return;
  const std::shared_ptr<MtrDocument> document = model->document();
  const std::shared_ptr<app::ColorProfileManager> profiles = document ? document->colorProfileManager() : nullptr;
  const auto background = layers->currentBackgroundLayer();
  bool profileChanged = false;
  QUuid broken;
  QVariantList list;
  for (const QVariant& value : decoded) {
    const auto record = value.value<app::BatchImageData>();
    // Another photo made current while this one was decoded has its own
    // images on the way; these would only show the wrong one for a moment.
    const bool current = record.kind == LayerTypeForeground
                             ? record.layerId == layers->currentForegroundId()
                             : background && background->id() == record.layerId;
    if (!current) continue;
    if (record.kind == LayerTypeForeground && record.result != kIoSuccess && !left.isNull()) {
      broken = record.layerId;
    }
    if (record.kind == LayerTypeForeground && record.result == kIoSuccess && profiles &&
        profiles->alwaysUseEmbedded() && profiles->isEnabled() &&
        !(record.image.isValid() ? profiles->setEmbeddedProfile(record.image)
                                 : profiles->setEmbeddedProfile(record.embeddedProfile)) &&
        followProfile) {
      profileChanged = true;
    }
    list << value;
  }
  if (list.isEmpty()) return;
  postDocument(DataTypeDocument, DataFieldLoadLayerImage, list);
  if (profileChanged) postDocument(DataTypeApplication, DataFieldBackgroundColorManagement, QVariant());
  if (!broken.isNull()) showBrokenPhoto(broken, left);
}

void MediaTreeWidget::showBrokenPhoto(const QUuid& id, const QUuid& left) {
  // The file was written over since its row was made (cut short, or with
  // something that is no picture): like a photo whose file is gone, it
  // cannot be shown, and the canvas has nothing of it to draw. The photo
  // shown before comes back and the user is told; the row is made again
  // from the file, which shows what it holds now.
  if (ImageLayerTreeWidget* row = rowForId(id); row && isImportList()) {
    row->clearThumbnail();
    requestThumbnail(row->imageLayer());
  }
  if (ImageLayerTreeWidget* back = rowForId(left); back && showable(*back)) makeCurrent(left);
  warnCannotShow();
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
