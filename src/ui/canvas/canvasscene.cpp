#include "ui/canvas/canvasscene.h"

#include <QBasicTimer>
#include <QGraphicsView>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QThreadPool>
#include <QTimerEvent>
#include <QtDebug>

#include <cstdint>
#include <functional>
#include <vector>


#include "app/color/colorprofilemanager.h"
#include "app/files/recentphotosources.h"
#include "app/project/canvas.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/foregroundimagelayerlist.h"
#include "app/project/imagelayer.h"
#include "app/project/imagelayerlist.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "app/render/foregroundkeyjob.h"
#include "app/render/renderprocessor.h"
#include "imaging/core/thread.h"
#include "ui/base/prompter.h"
#include "ui/base/theme.h"
#include "ui/canvas/canvasoutlinegraphicsitem.h"
#include "ui/model/canvastypes.h"

namespace mtr::ui::common {

namespace {

constexpr int kSettleMs = 250;  // a resize must hold still this long before the fit
constexpr int kRenderOutOfMemory = 56;
constexpr int kRequestNone = 1;
constexpr int kRequestLayer = 2;
constexpr int kRequestAll = 4;
// The fit keeps room for the toolset panel and the margins around the canvas.
constexpr int kFitSideRoom = 20;
constexpr int kFitBottomRoom = 20;

}  // namespace

struct CanvasScene::CanvasSceneImpl {
  std::shared_ptr<MtrDocument> document;
  CanvasOutlineGraphicsItem* outline = nullptr;
  QPixmap checkerboard;
  // The checkerboard in the pixels of the device last painted on, each of
  // its squares as large as on a screen of one device pixel to the pixel:
  // tiled one to one, where tiling the one above on a denser screen scales
  // every tile and takes a good part of a paint.
  QPixmap deviceCheckerboard;
  const QPixmap& checkerboardFor(qreal ratio) {
    if (ratio == 1.0 || checkerboard.isNull()) return checkerboard;
    if (deviceCheckerboard.isNull() || deviceCheckerboard.devicePixelRatio() != ratio) {
      deviceCheckerboard = checkerboard.scaled((QSizeF(checkerboard.size()) * ratio).toSize(), Qt::IgnoreAspectRatio,
                                               Qt::FastTransformation);
      deviceCheckerboard.setDevicePixelRatio(ratio);
    }
    return deviceCheckerboard;
  }
  bool ready = true;
  bool zooming = false;
  bool suspended = false;
  bool uniqueFrame = false;
  QBasicTimer settleTimer;
  int stage = 2;
  int level = 0;
  int request = kRequestNone;
  QImage picture;
  QImage scratch;
  // What `picture` shows: the foreground photo and the level it was
  // rendered at (-1: none).
  QUuid shownPhoto;
  int shownLevel = -1;
  QUuid layerId;
  // Set when a render ran out of memory and the caches were dropped: the next
  // render rebuilds the buffers first.
  bool cachesDropped = false;
  bool outOfMemoryShown = false;
  // A photo's key on its way from the worker; after a key the worker could
  // not make, the next render makes it itself and reports what fails.
  bool keying = false;
  bool keyInPaint = false;
  // What the worker is to do once this paint has drawn its picture (a key,
  // the packing of the last photo's key), in order: the picture of a photo
  // just decoded comes first, drawn with every processor.
  std::vector<std::function<void()>> afterPaint;
  // One key at a time: a later one waits for the earlier, whose images it
  // may take over from the pool of pixel memory.
  QThreadPool keyWorker;

  std::shared_ptr<app::Project> project() const { return document ? document->project() : nullptr; }
  app::RenderProcessor* processor() const { return document ? document->renderProcessor().get() : nullptr; }
  int levelForCacheType(int cacheType) const {
    if (cacheType == CacheTypeFinal) return 0;
    const auto p = project();
    return p ? p->downsampleFactor() : 0;
  }
};

CanvasScene::CanvasScene(std::shared_ptr<MtrDocument> document, QObject* parent)
    : QGraphicsScene(parent), d(std::make_unique<CanvasSceneImpl>()) {
  registerCanvasMetaTypes();
  d->document = std::move(document);
  d->outline = new CanvasOutlineGraphicsItem(d->document);
  addItem(d->outline);
  d->checkerboard = QPixmap(QStringLiteral(":/Images/CheckBackground.png"));
  setBackgroundBrush(QColor(0, 0, 0, 255));
  setItemIndexMethod(QGraphicsScene::NoIndex);
  connect(this, &QGraphicsScene::sceneRectChanged, this, &CanvasScene::SlotSceneRectChanged);
  d->keyWorker.setMaxThreadCount(1);
}

CanvasScene::~CanvasScene() {
  // A key still being made ends first: its arrival is queued to this scene,
  // which drops it when it goes.
  d->keyWorker.waitForDone();
}

const QImage& CanvasScene::picture() const { return d->picture; }
bool CanvasScene::isReady() const { return d->ready; }
bool CanvasScene::isZooming() const { return d->zooming; }
bool CanvasScene::isSuspended() const { return d->suspended; }
bool CanvasScene::showsUniqueFrame() const { return d->uniqueFrame; }
int CanvasScene::pendingRequest() const { return d->request; }
bool CanvasScene::isKeying() const { return d->keying; }
QUuid CanvasScene::shownPhoto() const { return d->shownPhoto; }
int CanvasScene::shownLevel() const { return d->shownLevel; }

QRectF CanvasScene::canvasRect() const { return CanvasOutlineGraphicsItem::canvasRect(d->document.get()); }

void CanvasScene::SlotSceneRectChanged(const QRectF& rect) {
  d->outline->setSceneArea(rect);
  d->ready = false;
  d->settleTimer.start(kSettleMs, this);
}

void CanvasScene::timerEvent(QTimerEvent* event) {
  const QList<QGraphicsView*> list = views();
  if (event->timerId() == d->settleTimer.timerId() && !list.isEmpty() && list.first()->isVisible()) {
    d->settleTimer.stop();
    d->ready = true;
    scaleToFit();
  }
  QGraphicsScene::timerEvent(event);
}

void CanvasScene::postFullRenderRequests() {
  const auto m = model();
  if (!m) return;
  m->notifyAlphaMasksInvalid(QUuid());
  m->notifyForegroundRenderChanged(CacheTypeInterim);
  m->notifyCompositeRenderChanged(CacheTypeFinal);
}

void CanvasScene::scaleToFit() {
  const auto project = d->project();
  if (!project) return;
  if (project->zoomMode() == 0) {
    const int w = int(sceneRect().width()) - toolsetPanelWidth() - kFitSideRoom;
    const int h = int(sceneRect().height()) - canvasBottomMargin() - canvasTopMargin() - kFitBottomRoom;
    if (w <= 0 || h <= 0) return;
    app::Canvas& canvas = project->canvas();
    const float cw = float(canvas.width());
    const float ch = float(canvas.height());
    // A canvas without a size yet (an image project before its photo is
    // read) has no fit: an infinite scale would reach the zoom display and
    // every placement.
    if (!(cw > 0 && ch > 0)) return;
    const float W = float(w);
    const float H = float(h);
    const float scale = W / H > cw / ch ? H / ch : W / cw;
    canvas.setScale(scale);
    canvas.setPosition(0, 0);
  }
  postFullRenderRequests();
  if (const auto m = model()) {
    m->notify(Notification(DataTypeDocument, d->document->id(), DataFieldCanvasZoom, QVariant(), 1));
  }
}

void CanvasScene::requestFullRender(int level) {
  d->level = level;
  d->request = kRequestAll;
  invalidate(QRectF(), QGraphicsScene::AllLayers);
}

void CanvasScene::requestLayerRender(const QUuid& id, int stage, int level) {
  d->layerId = id;
  d->stage = stage;
  d->level = level;
  d->request = kRequestLayer;
  invalidate(QRectF(), QGraphicsScene::AllLayers);
}

void CanvasScene::updateUniqueFrame() {
  const auto project = d->project();
  if (!project) return;
  const bool unique = project->layerManager()->isCurrentForegroundUnique();
  if (unique != d->uniqueFrame) {
    d->uniqueFrame = unique;
    invalidate(QRectF(), QGraphicsScene::ForegroundLayer);
  }
}

void CanvasScene::removed(const Notification& n) {
  if (n.type != DataTypeForegroundLayer) return;
  const auto project = d->project();
  if (!project) return;
  const auto layers = project->layerManager();
  if (n.id == layers->currentForegroundId() && layers->isCurrentForegroundUnique()) {
    d->uniqueFrame = false;
    invalidate(QRectF(), QGraphicsScene::ForegroundLayer);
  }
}

void CanvasScene::notified(const Notification& n) {
  const auto project = d->project();
  if (!project) return;
  const auto layers = project->layerManager();
  app::RenderProcessor* processor = d->processor();

  if (n.type == DataTypeForegroundLayer || n.type == DataTypeBackgroundLayer) {
    switch (int(n.field)) {
    case DataFieldUniqueSettings:
      if (n.type == DataTypeForegroundLayer && n.id == layers->currentForegroundId()) {
        updateUniqueFrame();
        postFullRenderRequests();
      }
      return;
    case DataFieldCurrentLayer:
      if (n.type == DataTypeForegroundLayer) {
        updateUniqueFrame();
        bringBackPicture(n.id);
      }
      return;
    case DataFieldJobRunning:
      if (n.type == DataTypeForegroundLayer) d->suspended = n.value.toBool();
      return;
    case DataFieldForegroundBackground:
      if (!processor) return;
      if (n.type == DataTypeForegroundLayer) {
        keepLeavingPicture(n.id);
        if (layers->foregroundLayer(n.id)) processor->removeLayer(n.id, LayerTypeForeground);
      } else if (layers->imageLayer(n.id)) {
        processor->removeLayer(n.id, LayerTypeBackground);
      }
      return;
    default:
      return;
    }
  }
  if (n.type != DataTypeDocument) return;

  const RenderLayerData rld = renderLayerDataOf(n.value);
  const int level = d->levelForCacheType(rld.cacheType);
  const auto list = layers->imageLayerList();
  switch (int(n.field)) {
  case DataFieldCanvasLayout:
  case DataFieldZoomToFit:
    scaleToFit();
    break;
  case DataFieldLayerImageCacheInvalid:
    if (const auto layer = layers->imageLayer(n.id); layer && processor) {
      processor->setLayerCacheFlag(layer->id(), layer->type(), rld.stage, level, false);
    }
    break;
  case DataFieldLayerRenderChanged: {
    std::shared_ptr<app::ImageLayer> layer;
    switch (rld.layer) {
    case LayerTypeBackground: layer = layers->currentBackgroundLayer(); break;
    case LayerTypeForeground:
      if (!layers->currentForegroundId().isNull()) layer = layers->foregroundLayer(layers->currentForegroundId());
      break;
    case LayerTypeOverlay: layer = layers->overlayLayer(); break;
    case LayerTypeImage:
      if (!list->currentSelectedLayer().isNull()) layer = layers->imageLayer(list->currentSelectedLayer());
      break;
    default: break;
    }
    if (layer && processor) processor->setLayerCacheFlag(layer->id(), layer->type(), rld.stage, level, false);
    break;
  }
  case DataFieldForegroundRenderChanged: {
    if (!processor) break;
    const auto mark = [&](const std::shared_ptr<app::ImageLayer>& layer, int stage) {
      if (layer) processor->setLayerCacheFlag(layer->id(), layer->type(), stage, level, false);
    };
    for (const QUuid& id : list->compositeOrder()) {
      if (list->isForegroundId(id)) {
        if (!layers->currentForegroundId().isNull()) mark(layers->foregroundLayer(layers->currentForegroundId()), 1);
      } else if (list->isBackgroundId(id)) {
        mark(layers->currentBackgroundLayer(), 2);
      } else if (const auto layer = layers->imageLayer(id); layer && layer->type() == LayerTypeImage) {
        mark(layer, 2);
      }
    }
    mark(layers->overlayLayer(), 2);
    break;
  }
  case DataFieldLayerRebuild:
    requestLayerRender(n.id, rld.stage, level);
    break;
  case DataFieldLayerRenderUpdated: {
    QUuid id;
    switch (rld.layer) {
    case LayerTypeBackground: id = list->backgroundId(); break;
    case LayerTypeForeground: id = list->foregroundId(); break;
    case LayerTypeOverlay:
      if (const auto overlay = layers->overlayLayer()) id = overlay->id();
      break;
    case LayerTypeImage: id = list->currentSelectedLayer(); break;
    default: break;
    }
    requestLayerRender(id, rld.stage, level);
    break;
  }
  case DataFieldCompositeRenderChanged:
    requestFullRender(level);
    break;
  case DataFieldCompositeInvalid:
    if (processor) {
      processor->invalidateComposite(project->downsampleFactor());
      processor->invalidateComposite(0);
    }
    break;
  case DataFieldAlphaMasksInvalid:
    if (!processor) break;
    if (n.value.isValid() && !n.value.isNull()) {
      processor->invalidateAlphaMask(n.value.value<QUuid>());
    } else {
      processor->invalidateAlphaMasks();
    }
    break;
  case DataFieldWheelZoomFinished:
    d->zooming = !d->zooming;
    break;
  default:
    break;
  }
}

// Renders the layer at a place of the composite order: the current
// foreground at the foreground's place, the current background at the
// background's, else the image layer of that id when its type is allowed.
// Layers without a usable file are skipped.
static int renderPlace(app::RenderProcessor* processor, const std::shared_ptr<app::LayerManager>& layers,
                       const QUuid& id, int stage, int level, bool overlayAllowed) {
  const auto list = layers->imageLayerList();
  if (list->isForegroundId(id)) {
    const QUuid& fg = layers->currentForegroundId();
    return fg.isNull() ? 0 : processor->renderLayer(layers->foregroundLayer(fg), stage, level);
  }
  if (list->isBackgroundId(id)) {
    const auto bg = layers->currentBackgroundLayer();
    return bg && bg->validateImage() == 0 ? processor->renderLayer(bg, stage, level) : 0;
  }
  const auto layer = layers->imageLayer(id);
  const bool allowed = layer && (layer->type() == LayerTypeImage || (overlayAllowed && layer->type() == LayerTypeOverlay));
  return allowed && layer->validateImage() == 0 ? processor->renderLayer(layer, stage, level) : 0;
}

// Whether the current photo is still on its way to the render pipeline (its
// decode runs): a render would stop at it and draw nothing, after drawing
// the layers below it in vain, on the processor the decode needs.
static bool waitsForPhoto(const std::shared_ptr<app::Project>& project, const app::RenderProcessor* processor) {
  if (!project || !processor) return false;
  const auto layers = project->layerManager();
  const QUuid& id = layers->currentForegroundId();
  const auto photo = id.isNull() ? nullptr : layers->foregroundLayer(id);
  return photo && layers->foregroundLayerList()->isEnabled() && photo->validateImage() == 0 &&
         !processor->isLayerLoaded(id);
}

int CanvasScene::renderAllLayers(QImage& picture, int level) {
  const auto project = d->project();
  app::RenderProcessor* processor = d->processor();
  if (d->suspended || !project || !processor || waitsForPhoto(project, processor)) return 0;
  const auto layers = project->layerManager();
  for (const QUuid& id : layers->imageLayerList()->compositeOrder()) {
    if (const int result = renderPlace(processor, layers, id, 2, level, false); result != 0) return result;
  }
  if (const auto overlay = layers->overlayLayer(); overlay && overlay->validateImage() == 0) {
    if (const int result = processor->renderLayer(overlay, 2, level); result != 0) return result;
  }
  return processor->renderCanvas(d->document->colorProfileManager().get(), level, picture);
}

int CanvasScene::renderLayerAndCanvas(QImage& picture, const QUuid& id, int stage, int level) {
  const auto project = d->project();
  app::RenderProcessor* processor = d->processor();
  if (d->suspended || !project || !processor || waitsForPhoto(project, processor)) return 0;
  if (const int result = renderPlace(processor, project->layerManager(), id, stage, level, true); result != 0) {
    return result;
  }
  return processor->renderCanvas(d->document->colorProfileManager().get(), level, picture);
}

void CanvasScene::drawBackground(QPainter* painter, const QRectF&) {
  // Whatever this paint leaves to the worker starts as it ends.
  struct StartAfterPaint {
    CanvasSceneImpl& d;
    ~StartAfterPaint() {
      for (std::function<void()>& work : d.afterPaint) d.keyWorker.start(std::move(work));
      d.afterPaint.clear();
    }
  } startAfterPaint{*d};
  const QList<QGraphicsView*> list = views();
  const bool shown = d->ready && !list.isEmpty() && list.first()->isVisible();
  app::RenderProcessor* processor = d->processor();
  int result = 0;
  bool rendered = false;
  bool keying = false;
  if (shown && processor && !d->suspended) {
    // The picture has the pixels of the device it is drawn on: on a screen
    // at scale 2 each of its pixels is one of the screen's, as the text and
    // the handles drawn over it are.
    const double ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    if (ratio != processor->devicePixelRatio()) {
      // Every buffer is made again at the new size: the picture shown so
      // far stays, stretched, until the render of the whole canvas at full
      // resolution that follows; it is no longer one to keep.
      result = processor->setDevicePixelRatio(ratio);
      if (result == 0) {
        // About a dozen pictures of the view's size stand beside the photos
        // kept for a switch back: the composite, each layer's drawn and
        // finished images, the drawn key, this scene's two pictures and
        // those kept of the last photos. At scale 2 each is four times its
        // size at scale 1, which must not cost the photo just left its
        // kept source and key.
        constexpr std::int64_t kViewPictures = 12;
        const QSize pixels = processor->screenPixelSize();
        const QSize view = processor->screenRect().size();
        app::RecentPhotoSources::instance().setScreenAllowance(
            kViewPictures * 4 *
            (std::int64_t(pixels.width()) * pixels.height() - std::int64_t(view.width()) * view.height()));
      }
      d->shownLevel = -1;
      d->level = 0;
      d->request = kRequestAll;
    }
  }
  if (shown && !d->zooming) {
    if (d->request != kRequestNone && d->cachesDropped && processor && !d->suspended) {
      // The buffers went with the caches after running out of memory.
      result = processor->rebuildCaches();
      if (result == 0) d->cachesDropped = false;
    }
    // A key to make starts on its worker before this paint draws anything.
    keying = result == 0 && (d->request & (kRequestLayer | kRequestAll)) && keysOffThread();
  }

  painter->setPen(Qt::NoPen);
  painter->setBrush(Qt::black);
  painter->drawRect(QRect(0, 0, int(sceneRect().width()), int(sceneRect().height())));
  if (!shown) return;

  painter->drawTiledPixmap(canvasRect(),
                           d->checkerboardFor(painter->device() ? painter->device()->devicePixelRatioF() : 1.0),
                           QPointF(0, 0));
  if (d->zooming) return;

  if (keying) {
    // Until the photo's full-resolution key arrives the view shows it keyed
    // from its preview-level copy, drawn at the view's full resolution (on a
    // denser screen, composed at the preview level): the screen needs no
    // more of a camera photo than that. Once for each key:
    // the picture then shows the photo, and stays until the key arrives.
    // When nothing can be drawn early the last picture stays meanwhile.
    const auto project = d->project();
    const QUuid current = project ? project->layerManager()->currentForegroundId() : QUuid();
    if (processor && !current.isNull() && d->shownPhoto != current && processor->isLayerLoaded(current)) {
      const qint64 before = d->scratch.cacheKey();
      const int early = processor->renderCanvasBeforeKey(d->document->colorProfileManager().get(), d->scratch);
      if (early == 0 && d->scratch.cacheKey() != before && !d->scratch.isNull()) {
        std::swap(d->picture, d->scratch);
        d->shownPhoto = current;
        // Not the photo's finished picture: never kept as that.
        d->shownLevel = -1;
      } else if (early == kRenderOutOfMemory) {
        processor->clearCaches();
        d->cachesDropped = true;
        reportOutOfMemory();
      }
    }
    if (!d->picture.isNull() && d->picture.constBits() && processor) {
      painter->drawImage(QRectF(processor->screenRect()), d->picture);
    }
    return;
  }
  if (result == 0 && (d->request & (kRequestLayer | kRequestAll))) {
    // A render that leaves its target alone (a photo still loading) must not
    // bring back the older frame the spare buffer holds.
    const qint64 before = d->scratch.cacheKey();
    result = (d->request & kRequestLayer) ? renderLayerAndCanvas(d->scratch, d->layerId, d->stage, d->level)
                                          : renderAllLayers(d->scratch, d->level);
    rendered = d->scratch.cacheKey() != before;
  }

  if (result == kRenderOutOfMemory) {
    // An exception must not leave a paint: keep the last picture, free what
    // the caches hold and tell the user once. The request stays pending, so
    // the next paint tries again on rebuilt buffers.
    if (processor) processor->clearCaches();
    d->cachesDropped = true;
    reportOutOfMemory();
    if (!d->picture.isNull() && processor) painter->drawImage(QRectF(processor->screenRect()), d->picture);
    return;
  }
  if (result == 0) {
    if (rendered && !d->scratch.isNull()) {
      // The next render writes into the older buffer, which keeps the
      // allocation alive between frames.
      std::swap(d->picture, d->scratch);
      d->outOfMemoryShown = false;
      const auto project = d->project();
      const QUuid current = project ? project->layerManager()->currentForegroundId() : QUuid();
      const bool shown = !current.isNull() && processor && processor->isLayerLoaded(current);
      d->shownPhoto = shown ? current : QUuid();
      d->shownLevel = shown ? d->level : -1;
    }
    if (!d->picture.isNull() && d->picture.constBits() && processor) {
      painter->drawImage(QRectF(processor->screenRect()), d->picture);
    }
  } else {
    qDebug() << "Canvas render failed with" << result;
  }
  d->layerId = QUuid();
  d->request = kRequestNone;
  if (result == 0 && rendered) emit SignalRenderSettled();
}

bool CanvasScene::keysOffThread() {
  app::RenderProcessor* processor = d->processor();
  if (processor && !d->suspended) {
    if (std::shared_ptr<app::KeptMattes> parked = processor->takeParkedMattes()) {
      // The key the photo shown before keeps for a switch back holds a
      // second copy of that photo's colours: it goes before a key of this
      // photo takes its own memory, on the worker, ahead of that key.
      d->afterPaint.push_back([parked] {
        orv::image::runBehindTheWindow();
        parked->pack();
      });
    }
  }
  if (d->keying) return true;
  if (d->suspended || !processor) return false;
  if (d->keyInPaint) {
    d->keyInPaint = false;
    return false;
  }
  std::shared_ptr<app::ForegroundKeyJob> job = processor->foregroundKeyJob(d->level);
  if (!job) return false;
  d->keying = true;
  d->afterPaint.push_back([this, job] {
    // The view shows the photo before its key arrives (drawn early from its
    // preview-level key), and the next photo's decode and early picture are
    // what the screen waits for: on a processor or two this key must not
    // take their time, or presses in a row would go past photos never shown.
    orv::image::runBehindTheWindow();
    job->run();
    // Back to the GUI thread, where the document may have moved on: the
    // processor takes the key only if it still fits.
    QMetaObject::invokeMethod(
        this,
        [this, job] {
          d->keying = false;
          app::RenderProcessor* now = d->processor();
          if (job->result() != 0) {
            d->keyInPaint = true;
          } else if (now) {
            now->adoptForegroundKey(*job);
          }
          // Whatever came of it, the waiting request is carried out now: a
          // key that no longer fits is made again.
          invalidate(QRectF(), QGraphicsScene::BackgroundLayer);
        },
        Qt::QueuedConnection);
  });
  return true;
}

void CanvasScene::keepLeavingPicture(const QUuid& id) {
  const auto project = d->project();
  app::RenderProcessor* processor = d->processor();
  if (!project || !processor || d->suspended) return;
  const auto layers = project->layerManager();
  const auto photo = layers->foregroundLayer(id);
  // Only a picture nothing is waiting to change: a pending request or key
  // would still have drawn something else. The photo is still the current
  // one here, so the key reads the document as that picture was drawn from.
  if (!photo || id != layers->currentForegroundId() || d->shownPhoto != id || d->shownLevel != 0 ||
      d->request != kRequestNone || d->keying || d->picture.isNull()) {
    return;
  }
  // The picture is of the version of the file the photo's source was
  // decoded from. A file written since (an editor saving, a camera sending
  // it again, just as the photo is left) holds another picture: kept under
  // the file as it is now, this one would come back as that file's.
  const app::RecentPhotoSources::Stamp stamp = app::RecentPhotoSources::stampOf(photo->path());
  if (stamp.isNull() || stamp.file != processor->layerSource(id).file) return;
  // So is the backdrop's, where its version is known: the key names the
  // files as they are now, and a backdrop written since was drawn as it was.
  if (const auto backdrop = layers->currentBackgroundLayer()) {
    const app::FileStamp drawn = processor->layerSource(backdrop->id()).file;
    if (drawn.exists() && app::RecentPhotoSources::stampOf(backdrop->path()).file != drawn) return;
  }
  const QByteArray key = processor->canvasPictureKey(d->document->colorProfileManager().get(), 0);
  if (key.isEmpty()) return;
  app::RecentPhotoSources::instance().keepPicture(stamp, key, d->picture);
}

void CanvasScene::bringBackPicture(const QUuid& id) {
  const auto project = d->project();
  app::RenderProcessor* processor = d->processor();
  if (!project || !processor || d->suspended || d->shownPhoto == id) return;
  const auto layers = project->layerManager();
  const auto photo = layers->foregroundLayer(id);
  if (!photo || id != layers->currentForegroundId()) return;
  const QByteArray key = processor->canvasPictureKey(d->document->colorProfileManager().get(), 0);
  QImage kept;
  if (key.isEmpty() ||
      !app::RecentPhotoSources::instance().findPicture(app::RecentPhotoSources::stampOf(photo->path()), key, kept) ||
      kept.size() != processor->screenPixelSize()) {
    return;
  }
  // Shared with the kept one: the next render writes into the other buffer,
  // and the one after that into a copy of its own.
  d->picture = kept;
  d->shownPhoto = id;
  d->shownLevel = 0;
  invalidate(QRectF(), QGraphicsScene::BackgroundLayer);
}

void CanvasScene::reportOutOfMemory() {
  if (d->outOfMemoryShown) return;
  d->outOfMemoryShown = true;
  // Queued: a message box has its own event loop, which must not run inside
  // a paint.
  QMetaObject::invokeMethod(
      this,
      [this] {
        QWidget* parent = views().isEmpty() ? nullptr : views().first()->window();
        prompter().message(parent, QMessageBox::Critical, applicationDisplayName(), tr("Render out of memory"),
                           QMessageBox::Ok, QMessageBox::Ok);
      },
      Qt::QueuedConnection);
}

void CanvasScene::drawForeground(QPainter* painter, const QRectF&) {
  if (!d->uniqueFrame) return;
  painter->setBrush(Qt::NoBrush);
  painter->setPen(QPen(QColor(251, 243, 27, 255), 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
  painter->drawRect(sceneRect());
}

}  // namespace mtr::ui::common
