/*
 * Keeps the working images of a render pass: the decoded source of each layer, the buffers drawn
 * from it, and flags telling which stages are still good. Buffers and flags come in pairs, one for
 * level 0 at full size and one for the project's current downsample level, so that level must be
 * set in the project before buffers are made. The four load functions meet in installLayerSource,
 * which stores a source and gives the layer fresh buffers with stale flags. A photo's keyed images
 * are parked beside its source when a new source is installed or the photo is removed, and taken
 * back on its return. Work for other threads goes through detachedCopy or a snapshot, which share
 * decoded images but copy colour profiles.
 */
#include "app/render/renderprocessor.h"

#include <QCryptographicHash>
#include <QDir>
#include <QSet>
#include <QTemporaryFile>
#include <QTransform>

#include <cmath>
#include <stdexcept>
#include <utility>
#include <vector>

#include "app/color/colorprofilemanager.h"
#include "app/files/imagefiles.h"
#include "app/items/transformationtransformitem.h"
#include "app/project/foregroundimagelayerlist.h"
#include "app/project/imagelayerlist.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "app/render/alphamaskrenderer.h"
#include "app/render/foregroundkeyjob.h"
#include "app/render/layergeometry.h"
#include "app/render/renderprocessorimpl.h"
#include "app/render/transformimage.h"
#include "app/xml/mterr.h"
#include "imaging/core/chaindata.h"

namespace mtr::app {

using orv::image::OvDownsampleFactor;
using orv::image::OvImage8;
using orv::image::OvImage8Ptr;

namespace {

// Levels beyond the quarter are not offered; a stored value outside 0..3 is
// rendered at the quarter level.
constexpr int kLastLevel = 3;
constexpr int kDefaultLevel = 3;

// rebuildCaches and loadLayerImage map exceptions the same way.
int renderCodeFromException(const std::exception& e) {
  // Only running out of memory keeps a code of its own; whatever else was thrown is reported as
  // kMtRenderFailed.
  return orv::image::errorCodeFromException(e, orv::image::kOvRuntimeError) == orv::image::kOvOutOfMemory
             ? kMtRenderOutOfMemory
             : kMtRenderFailed;
}

// Sets layerLoaded[id] back to true however loadLayerImage ends.
class LoadedFlagGuard {
public:
  // The table is held by reference and must outlive the guard; the id is copied, so the destructor
  // does not depend on the caller's variable. The flag reads false while the guard lives.
  LoadedFlagGuard(QHash<QUuid, bool>& table, const QUuid& id) : m_table(table), m_id(id) { m_table[m_id] = false; }
  ~LoadedFlagGuard() { m_table[m_id] = true; }
  // Not copyable, because the destructor of a copy would set the flag back to true while the load
  // is still running.
  LoadedFlagGuard(const LoadedFlagGuard&) = delete;
  LoadedFlagGuard& operator=(const LoadedFlagGuard&) = delete;

private:
  QHash<QUuid, bool>& m_table;
  QUuid m_id;
};

// Foreground layers are kept apart from the image layers, so an id of unknown kind is looked up in
// both, the foreground first. Null when neither has it.
std::shared_ptr<ImageLayer> anyLayer(const LayerManager& layers, const QUuid& id) {
  if (auto fg = layers.foregroundLayer(id)) return fg;
  return layers.imageLayer(id);
}

}  // namespace

// The range test comes before the cast, so that no value without a matching level reaches the
// imaging code: -1 and 7 both give the quarter level.
orv::image::OvDownsampleFactor toLevel(int level) {
  if (level < 0 || level > kLastLevel) return orv::image::OvDownsampleQuarter;
  return OvDownsampleFactor(level);
}

// Rounds up, so a partly covered last pixel still gets room and a non-empty length never shrinks
// to 0 at a positive scale: 1001 at 0.25 is 250.25 and becomes 251. The bounds keep the result
// non-negative and well inside int. Sizes made here for the same length and scale agree, which
// images that are paired with each other rely on.
int scaledSize(int length, double scale) {
  const double scaled = std::ceil(double(length) * scale);
  return orv::image::clampToInt(scaled, 0, 1 << 29);
}

// 0 means the image passed; rebuildCaches skips a layer with another result.
int validateLayerImage(const ImageLayer& layer) {
  // The layer remembers a passed check, so a render pass costs one
  // existence test per layer, not a read of every photo.
  return layer.validateImage();
}

RenderProcessor::RenderProcessorImpl::RenderProcessorImpl(std::shared_ptr<Project> p, int format, const QRect& screen,
                                                          const QString& cascades)
    : project(std::move(p)), pixelFormat(format), screenRect(screen), cascadeFolder(cascades) {}

// The level under which buffers, sources and flags are keyed. It is read from the project on each
// call and not remembered, so a changed project level makes lookups miss until the tables are
// rebuilt. A stored 7 gives 3 here, so the key stays in the range toLevel accepts.
int RenderProcessor::RenderProcessorImpl::currentLevel() const {
  if (!project) return kDefaultLevel;
  const int level = project->downsampleFactor();
  return level < 0 || level > kLastLevel ? kDefaultLevel : level;
}

// The screen rectangle in device pixels. Both sides round up: 1367 x 768 at a ratio of 1.25 is
// 1708.75 x 960 and becomes 1709 x 960.
QSize RenderProcessor::RenderProcessorImpl::screenPixels() const {
  if (devicePixelRatio == 1.0) return screenRect.size();
  return QSize(scaledSize(screenRect.width(), devicePixelRatio), scaledSize(screenRect.height(), devicePixelRatio));
}

// While it lives, the project's canvas is scaled to device pixels. With a ratio of 1.5, a scale of
// 2 and an origin of (10, -4) become 3 and (15, -6). Scopes may nest: only the outermost one
// changes the canvas, as a second one would apply the ratio twice.
RenderProcessor::RenderProcessorImpl::ScreenCanvas::ScreenCanvas(RenderProcessorImpl& d) : m_d(d) {
  // The depth is counted first, before the other tests can cut the condition short, because the
  // destructor lowers it whether or not this scope changed anything.
  if (m_d.screenCanvasDepth++ > 0 || m_d.devicePixelRatio == 1.0 || !m_d.project) return;
  Canvas& canvas = m_d.project->canvas();
  m_scale = canvas.scale();
  m_originX = canvas.viewOriginX();
  m_originY = canvas.viewOriginY();
  const double ratio = m_d.devicePixelRatio;
  canvas.setScale(float(double(m_scale) * ratio));
  canvas.setViewOrigin(qRound(double(m_originX) * ratio), qRound(double(m_originY) * ratio));
  m_changed = true;
}

RenderProcessor::RenderProcessorImpl::ScreenCanvas::~ScreenCanvas() {
  --m_d.screenCanvasDepth;
  if (!m_changed || !m_d.project) return;
  Canvas& canvas = m_d.project->canvas();
  // The saved values are put back instead of dividing by the ratio, since the origin was rounded
  // and the division would not always return it exactly.
  canvas.setScale(m_scale);
  canvas.setViewOrigin(m_originX, m_originY);
}

// Makes blank buffers for the screen: one at level 0 and, unless level is 0 itself, a smaller one
// under the level's key. A screen 1366 pixels wide gets a second buffer of 342 at a scale of 0.25.
// Callers need a try block around it, since it throws for an empty screen as well as when memory
// runs out.
ImageByLevel RenderProcessor::RenderProcessorImpl::screenBufferPair(int level) const {
  // QRect's right() is left() + width - 1, so a width or height of 0 already fails here and not
  // only a negative one.
  if (screenRect.right() < screenRect.left() || screenRect.bottom() < screenRect.top()) {
    throw std::runtime_error("Invalid screen dimensions");
  }
  const QSize pixels = screenPixels();
  const int width = pixels.width();
  const int height = pixels.height();
  ImageByLevel pair;
  pair.insert(0, std::make_shared<OvImage8>(width, height, pixelFormat, true));
  if (level != 0) {
    const double scale = orv::image::downsampleScale(toLevel(level));
    pair.insert(level,
                std::make_shared<OvImage8>(scaledSize(width, scale), scaledSize(height, scale), pixelFormat, true));
  }
  return pair;
}

// Both levels start as stale. With level 0 the second insert meets the same key and the table
// holds a single entry.
FlagByLevel RenderProcessor::RenderProcessorImpl::flagPair(int level) {
  FlagByLevel pair;
  pair.insert(0, false);
  pair.insert(level, false);
  return pair;
}

ImageByLevel RenderProcessor::RenderProcessorImpl::sourceSizedPair(const LayerSource& source, int level) const {
  // Sized from the decoded image itself, not from the layer's recorded size:
  // the two differ when the file changed since it was recorded, and the keyer
  // needs a destination of its source's size. Zero-filled so that nothing
  // uninitialised can reach a picture.
  ImageByLevel pair;
  for (int key : {0, level}) {
    // A level the source has no image for gets no buffer, so keyedImages may lack a key that
    // flagPair has.
    const OvImage8Ptr image = source.imagesByLevel.value(key);
    if (image) pair.insert(key, std::make_shared<OvImage8>(image->width(), image->height(), pixelFormat, true));
  }
  return pair;
}

// Hands the finished keys of the current photo to the mattes kept with its source, so that showing
// the photo again need not key it again. It has to run while sourceCache still holds that photo's
// source: once the entry is replaced or removed, the owner's mattes can no longer be found.
// Afterwards no keyed image is left and no photo owns them.
void RenderProcessor::RenderProcessorImpl::parkKeyedImages() {
  const auto found = sourceCache.constFind(keyedOwner);
  if (found != sourceCache.constEnd() && found->mattes) {
    for (auto it = keyedContents.cbegin(); it != keyedContents.cend(); ++it) {
      const OvImage8Ptr keyed = keyedImages.value(it.key());
      // Only a key known to be of this photo's source as it is now.
      if (!keyed || it->chain.empty() || !it->source || it->source != found->imagesByLevel.value(it.key())) continue;
      found->mattes->park(it.key(), KeptMattes::Matte{it->source, it->chain, keyed, it->drawn, it->drawnBy});
      // Held here as well, so the mattes outlive the source entry when removeLayer drops it right
      // after parking. takeParkedMattes passes them on.
      parkedMattes = found->mattes;
    }
  }
  forgetKeyedImages();
  keyedImages.clear();
}

// Sets up the keyed images for a photo whose source is already in sourceCache. For each level it
// takes back a parked key made from this very image, or else makes a blank buffer. Call
// parkKeyedImages first, since the keys of the photo shown before are dropped here.
void RenderProcessor::RenderProcessorImpl::installKeyedImages(const QUuid& id, int level) {
  forgetKeyedImages();
  keyedImages.clear();
  const LayerSource source = sourceCache.value(id);
  keyedOwner = id;
  for (int key : {0, level}) {
    const OvImage8Ptr image = source.imagesByLevel.value(key);
    // With level 0 the list names 0 twice; contains() keeps the second round from replacing what
    // the first one installed.
    if (!image || keyedImages.contains(key)) continue;
    KeptMattes::Matte kept;
    // A kept key is used only when it fits the image in size and in this processor's pixel format,
    // because later stages treat it like a buffer made here. One that does not fit is let go and a
    // blank buffer takes its place.
    if (source.mattes && source.mattes->take(key, image, kept) && kept.keyed->width() == image->width() &&
        kept.keyed->height() == image->height() && kept.keyed->format() == pixelFormat) {
      keyedImages.insert(key, kept.keyed);
      keyedContents.insert(key, KeyedContent{kept.source, std::move(kept.chain), true, std::move(kept.drawn),
                                             std::move(kept.drawnBy)});
      continue;
    }
    // Zero-filled so that nothing uninitialised can reach a picture.
    keyedImages.insert(key, std::make_shared<OvImage8>(image->width(), image->height(), pixelFormat, true));
    // Marks the buffer as still blank, so a key job need not clear it before drawing.
    keyedUnwritten.insert(key);
  }
}

void RenderProcessor::RenderProcessorImpl::abandonKeyJob() {
  // The processor holds the job weakly, so the job may already have ended; only one that still
  // exists is told to stop.
  if (const std::shared_ptr<ForegroundKeyJob> job = keyJob.lock()) job->abandon();
  keyJob.reset();
}

// Drops what is known about the keyed images but leaves the images in place. Without an owner and
// contents parkKeyedImages finds nothing to keep, so pixels of unknown origin are not filed as a
// photo's key.
void RenderProcessor::RenderProcessorImpl::forgetKeyedImages() {
  keyedContents.clear();
  // Not knowing what they hold, a key job clears them first.
  keyedUnwritten.clear();
  keyedOwner = QUuid();
}

// Null when the layer has no source or the source has no image for this level. Looking up does not
// add an entry.
OvImage8Ptr RenderProcessor::RenderProcessorImpl::source(const QUuid& id, int level) const {
  const auto found = sourceCache.constFind(id);
  if (found == sourceCache.constEnd()) return {};
  return found->imagesByLevel.value(level);
}

bool RenderProcessor::RenderProcessorImpl::loaded(const QUuid& id) const { return layerLoaded.value(id, false); }

// operator[] adds a missing entry as false, so a flag that was never set or has been cleared reads
// as stale. That is why clearing a whole table is enough to invalidate it.
bool RenderProcessor::RenderProcessorImpl::flag(FlagByLevel& table, int level) { return table[level]; }

bool RenderProcessor::RenderProcessorImpl::flag(QHash<QUuid, FlagByLevel>& table, const QUuid& id, int level) {
  return table[id][level];
}

// The project's level is read here to size the mask renderer and the composites, so it must be
// right before construction. Layer buffers are not made yet; rebuildCaches or a load does that. An
// empty screen rectangle makes the constructor throw.
RenderProcessor::RenderProcessor(std::shared_ptr<Project> project, int pixelFormat, const QRect& screenRect,
                                 const QString& cascadeFolder)
    : d(std::make_unique<RenderProcessorImpl>(std::move(project), pixelFormat, screenRect, cascadeFolder)) {
  const int level = d->currentLevel();
  d->alphaMaskRenderer = std::make_shared<AlphaMaskRenderer>(screenRect.width(), screenRect.height(), toLevel(level));
  d->compositeImages = d->screenBufferPair(level);
}

RenderProcessor::~RenderProcessor() = default;

// Makes a processor on a copy of the project, for rendering on another thread. Sources, loaded
// flags and the two view modes go along; layer buffers, validity flags and keyed images do not, so
// the copy draws its stages itself. On failure the result is null and the code, if asked for,
// tells why.
std::unique_ptr<RenderProcessor> RenderProcessor::detachedCopy(int* result) const {
  int outcome = kMtSuccess;
  std::unique_ptr<RenderProcessor> copy;
  try {
    std::shared_ptr<Project> projectCopy = d->project ? copyProject(*d->project, &outcome) : nullptr;
    if (projectCopy) {
      copy = std::make_unique<RenderProcessor>(projectCopy, d->pixelFormat, d->screenRect, d->cascadeFolder);
      // Decoded sources are never changed in place (a level change replaces
      // entries), so the copy can share the images. Not their profiles: the
      // copy renders on another thread, and GraphicsMagick counts a
      // profile's users without a lock; a copy made or dropped there while
      // this thread does the same to its own would lose a count.
      for (auto it = d->sourceCache.cbegin(); it != d->sourceCache.cend(); ++it) {
        copy->d->sourceCache.insert(it.key(), ownedCopy(it.value()));
      }
      copy->d->layerLoaded = d->layerLoaded;
      copy->d->foregroundAlphaView = d->foregroundAlphaView;
      copy->d->pickMode = d->pickMode;
    } else if (outcome == kMtSuccess) {
      outcome = kMtRenderFailed;
    }
  } catch (const std::exception& e) {
    copy.reset();
    outcome = renderCodeFromException(e);
  }
  if (result) *result = outcome;
  return copy;
}

struct RenderSnapshot::RenderSnapshotImpl {
  // The bytes of a project file with only the chosen photos in it. They are kept in memory, so a
  // snapshot can be turned into a project more than once.
  QByteArray file;
  // What the file does not hold.
  Canvas canvas;
  int viewportWidth = 0;
  int viewportHeight = 0;
  int canvasColorType = 1;
  int downsampleFactor = 3;
  int zoomMode = 0;
  // What was detected in a photo's pixels. The written file lacks it, and a project read back from
  // it would otherwise start without these values.
  struct Detected {
    QUuid id;
    int backdrop = 1;
    RgbTriple keyColor;
  };
  std::vector<Detected> detected;
  // The ids of the chosen photos and of the layers in the image layer list. holds() answers from
  // this set, which does not tell whether a layer's source came along.
  QSet<QUuid> layers;
  // Profiles copied to counts of their own (ownedCopy): the snapshot goes
  // to another thread.
  QHash<QUuid, LayerSource> sources;
  QHash<QUuid, bool> layerLoaded;
  int pixelFormat = 0;
  QRect screenRect;
  QString cascadeFolder;
  bool foregroundAlphaView = false;
  bool pickMode = false;
};

RenderSnapshot::RenderSnapshot() : d(std::make_unique<RenderSnapshotImpl>()) {}
RenderSnapshot::~RenderSnapshot() = default;

bool RenderSnapshot::holds(const QUuid& layerId) const { return d->layers.contains(layerId); }

// Gathers on the calling thread what fromSnapshot needs to build a processor elsewhere. Unlike
// detachedCopy it writes only the photos asked for and the current one, and it needs no temporary
// file here. Null with an error code when there is no project, the write fails or something
// throws.
std::shared_ptr<const RenderSnapshot> RenderProcessor::takeSnapshot(const QList<QUuid>& foregroundIds,
                                                                    int* result) const {
  int outcome = kMtSuccess;
  std::shared_ptr<RenderSnapshot> snapshot;
  try {
    if (!d->project) {
      outcome = kMtRenderFailed;
    } else {
      snapshot.reset(new RenderSnapshot());
      RenderSnapshot::RenderSnapshotImpl& to = *snapshot->d;
      Project& project = *d->project;
      const std::shared_ptr<LayerManager> layers = project.layerManager();
      QSet<QUuid> photos;
      const auto take = [&](const QUuid& id) {
        const auto fg = id.isNull() ? nullptr : layers->foregroundLayer(id);
        // Null ids, ids that are no photo and repeats are passed over. Asked for A, A and B while
        // B is current, the snapshot holds A and B once each.
        if (!fg || photos.contains(id)) return;
        photos.insert(id);
        to.detected.push_back({id, fg->detectedBackdrop(), fg->detectedKeyColor()});
      };
      for (const QUuid& id : foregroundIds) take(id);
      take(layers->currentForegroundId());
      outcome = project.writePartialFile(to.file, photos, QStringLiteral("RenderCopy"));
      if (outcome == kMtSuccess) {
        to.canvas = project.canvas();
        to.viewportWidth = project.viewportWidth();
        to.viewportHeight = project.viewportHeight();
        to.canvasColorType = project.canvasColorType();
        to.downsampleFactor = project.downsampleFactor();
        to.zoomMode = project.zoomMode();
        to.layers = photos;
        for (const auto& layer : layers->imageLayerList()->layers()) to.layers.insert(layer->id());
        // Decoded sources are never changed in place (a level change
        // replaces entries), so the copy can share the images.
        for (const QUuid& id : std::as_const(to.layers)) {
          const auto source = d->sourceCache.constFind(id);
          // A layer not decoded yet simply has no source in the snapshot; that is not an error.
          if (source != d->sourceCache.cend()) to.sources.insert(id, ownedCopy(*source));
          const auto loaded = d->layerLoaded.constFind(id);
          if (loaded != d->layerLoaded.cend()) to.layerLoaded.insert(id, *loaded);
        }
        to.pixelFormat = d->pixelFormat;
        to.screenRect = d->screenRect;
        to.cascadeFolder = d->cascadeFolder;
        to.foregroundAlphaView = d->foregroundAlphaView;
        to.pickMode = d->pickMode;
      }
    }
  } catch (const std::exception& e) {
    outcome = renderCodeFromException(e);
  }
  // Filling may have stopped halfway, so a snapshot is handed out only when each step succeeded.
  if (outcome != kMtSuccess) snapshot.reset();
  if (result) *result = outcome;
  return snapshot;
}

// Rebuilds the project from the snapshot's bytes and sets up a processor on it. The snapshot is
// only read, so it can serve several processors. Null, with a code other than success, when the
// project cannot be read or something throws.
std::unique_ptr<RenderProcessor> RenderProcessor::fromSnapshot(const RenderSnapshot& snapshot, int* result) {
  int outcome = kMtSuccess;
  std::unique_ptr<RenderProcessor> copy;
  try {
    const RenderSnapshot::RenderSnapshotImpl& from = *snapshot.d;
    const std::shared_ptr<Project> project = Project::fromWrittenFile(from.file, &outcome);
    if (project) {
      project->canvas() = from.canvas;
      project->setViewportWidth(from.viewportWidth);
      project->setViewportHeight(from.viewportHeight);
      project->setCanvasColorType(from.canvasColorType);
      // Has to come before the processor is made: its constructor sizes the composites by this
      // level, and the sources added below are stored under the same level's key.
      project->setDownsampleFactor(from.downsampleFactor);
      project->setZoomMode(from.zoomMode);
      const auto layers = project->layerManager();
      for (const auto& detected : from.detected) {
        if (const auto fg = layers->foregroundLayer(detected.id)) {
          fg->setDetectedBackdrop(detected.backdrop);
          fg->setDetectedKeyColor(detected.keyColor.red, detected.keyColor.green, detected.keyColor.blue);
        }
      }
      copy = std::make_unique<RenderProcessor>(project, from.pixelFormat, from.screenRect, from.cascadeFolder);
      // The snapshot's profiles keep their counts: each processor made of
      // it counts copies of its own, on its own thread.
      for (auto it = from.sources.cbegin(); it != from.sources.cend(); ++it) {
        copy->d->sourceCache.insert(it.key(), ownedCopy(it.value()));
      }
      copy->d->layerLoaded = from.layerLoaded;
      copy->d->foregroundAlphaView = from.foregroundAlphaView;
      copy->d->pickMode = from.pickMode;
    } else if (outcome == kMtSuccess) {
      outcome = kMtRenderFailed;
    }
  } catch (const std::exception& e) {
    copy.reset();
    outcome = renderCodeFromException(e);
  }
  if (result) *result = outcome;
  return copy;
}

std::shared_ptr<Project> RenderProcessor::project() const { return d->project; }

const QRect& RenderProcessor::screenRect() const { return d->screenRect; }

double RenderProcessor::devicePixelRatio() const { return d->devicePixelRatio; }

QSize RenderProcessor::screenPixelSize() const { return d->screenPixels(); }

// Changes the ratio of device pixels to screen units and remakes what is sized by it. The sources
// stay, since they do not depend on the screen. The new masks and composites are both built before
// either replaces the old one, so a failure does not leave the two at different sizes.
int RenderProcessor::setDevicePixelRatio(double ratio) {
  // Written as a negation so that NaN is caught too: a comparison with NaN is false, and the ratio
  // becomes 1.0. Ratios below 1 are raised to 1.0 as well.
  if (!(ratio > 1.0)) ratio = 1.0;
  if (ratio == d->devicePixelRatio) return kMtSuccess;
  // A key on its way draws into the old view's buffers.
  d->abandonKeyJob();
  clearCaches();
  d->compositeValid.clear();
  const double before = d->devicePixelRatio;
  try {
    d->devicePixelRatio = ratio;
    const int level = d->currentLevel();
    const QSize pixels = d->screenPixels();
    auto masks = std::make_shared<AlphaMaskRenderer>(pixels.width(), pixels.height(), toLevel(level));
    ImageByLevel composites = d->screenBufferPair(level);
    d->alphaMaskRenderer = std::move(masks);
    d->compositeImages = std::move(composites);
  } catch (const std::exception& e) {
    // Still drawn for the screen as it was; the next call tries again.
    d->devicePixelRatio = before;
    return renderCodeFromException(e);
  }
  return rebuildCaches();
}

void RenderProcessor::setForegroundAlphaView(bool on) { d->foregroundAlphaView = on; }
void RenderProcessor::setPickMode(bool on) {
  if (d->pickMode && !on) {
    // The red-eye pass wrote the keyed image and the photo's result without
    // touching a flag, and the other layers' requests were dropped: their
    // buffers may hold the canvas at another zoom. A missing flag reads as
    // stale.
    d->keyValid.clear();
    d->transformValid.clear();
    d->filterValid.clear();
    d->finalValid.clear();
    d->compositeValid.clear();
  }
  d->pickMode = on;
}
bool RenderProcessor::isForegroundAlphaView() const { return d->foregroundAlphaView; }
bool RenderProcessor::isPickMode() const { return d->pickMode; }

// Sets one flag and leaves the later stages alone. Marking an early stage stale is enough for
// isLayerCacheValid, which reports the first stale one. A stage the layer type does not have is
// ignored. The key and final flags have no layer id, because they belong to the one photo being
// shown.
void RenderProcessor::setLayerCacheFlag(const QUuid& layerId, int layerType, int stage, int level, bool valid) {
  switch (layerType) {
    case kBackgroundLayer:
      if (stage == kRenderStageTransform) d->transformValid[layerId][level] = valid;
      if (stage == kRenderStageFilter) d->filterValid[layerId][level] = valid;
      break;
    case kForegroundLayer:
      if (stage == kRenderStageKey) d->keyValid[level] = valid;
      if (stage == kRenderStageTransform) d->transformValid[layerId][level] = valid;
      if (stage == kRenderStageFilter) d->filterValid[layerId][level] = valid;
      if (stage == kRenderStageFinal) d->finalValid[level] = valid;
      break;
    case kOverlayLayer:
    case kPlainImageLayer:
      if (stage == kRenderStageTransform) d->transformValid[layerId][level] = valid;
      break;
    default:
      break;
  }
}

// Lists the layer's stages in drawing order and reports the first stale one, from which work has
// to resume. A photo with a valid key but stale transform and filter gives kRenderStageTransform.
// When all are valid, or the layer is null or of another type, firstInvalidStage is left as it
// was, so read it only after false.
bool RenderProcessor::isLayerCacheValid(const std::shared_ptr<ImageLayer>& layer, int level, int& firstInvalidStage) {
  if (!layer) return true;
  const QUuid& id = layer->id();
  std::vector<std::pair<int, bool>> stages;
  switch (layer->type()) {
    case kForegroundLayer:
      stages = {{kRenderStageKey, d->flag(d->keyValid, level)},
                {kRenderStageTransform, d->flag(d->transformValid, id, level)},
                {kRenderStageFilter, d->flag(d->filterValid, id, level)},
                {kRenderStageFinal, d->flag(d->finalValid, level)}};
      break;
    case kBackgroundLayer:
      stages = {{kRenderStageTransform, d->flag(d->transformValid, id, level)},
                {kRenderStageFilter, d->flag(d->filterValid, id, level)}};
      break;
    case kOverlayLayer:
    case kPlainImageLayer:
      stages = {{kRenderStageTransform, d->flag(d->transformValid, id, level)}};
      break;
    default:
      return true;
  }
  for (const auto& [stage, valid] : stages) {
    if (!valid) {
      firstInvalidStage = stage;
      return false;
    }
  }
  return true;
}

void RenderProcessor::invalidateComposite(int level) { d->compositeValid[level] = false; }

void RenderProcessor::invalidateAlphaMask(const QUuid& maskId) { d->alphaMaskRenderer->invalidateMask(maskId); }

void RenderProcessor::invalidateAlphaMasks() { d->alphaMaskRenderer->invalidateAllMasks(); }

void RenderProcessor::removeAlphaMask(const QUuid& maskId) { d->alphaMaskRenderer->removeMask(maskId); }

// Switches the images to another level. The project must already hold the new level: sources and
// composites use the argument, while rebuildCaches at the end asks the project. Buffers are
// cleared first, so old and new ones are not in memory together.
void RenderProcessor::setDownsampleFactor(int level) {
  const OvDownsampleFactor factor = toLevel(level);
  const double scale = orv::image::downsampleScale(factor);
  d->alphaMaskRenderer->setDownsampleFactor(factor);
  clearCaches();
  for (auto it = d->sourceCache.begin(); it != d->sourceCache.end(); ++it) {
    const OvImage8Ptr full = it->imagesByLevel.value(0);
    it->imagesByLevel.clear();
    // The smaller images are made from the full one, so a source without it is left empty.
    if (!full) continue;
    it->imagesByLevel.insert(0, full);
    if (level == 0) continue;
    // A new image and not the old one redrawn, because detached copies and snapshots may share the
    // old one on other threads. A full image of 4000 x 3001 at 0.25 gives 1000 x 751.
    auto scaled = std::make_shared<OvImage8>(scaledSize(full->width(), scale), scaledSize(full->height(), scale),
                                             d->pixelFormat, true);
    helper::transform::transformImage(full, scaled, QTransform::fromScale(scale, scale), true);
    it->imagesByLevel.insert(level, scaled);
  }
  d->compositeImages = d->screenBufferPair(level);
  rebuildCaches();
}

// Drops the layer buffers but keeps sources, composites and validity flags. The flags then speak
// of buffers that are gone, so a caller has to rebuild, or clear the flags, before the next pass.
void RenderProcessor::clearCaches() {
  d->layerResults.clear();
  d->transformedImages.clear();
  d->forgetKeyedImages();
  d->keyedImages.clear();
  d->shadowImages.clear();
  d->spillCopyImages.clear();
}

// Gives the layers of the composite order, and the overlay, blank buffers and stale flags at the
// project's level. It decodes nothing: keyed images are sized from the source already loaded, and
// without one there are none. A layer that is missing or fails its image check is skipped, and the
// others still get theirs.
int RenderProcessor::rebuildCaches() {
  try {
    const int level = d->currentLevel();
    const std::shared_ptr<LayerManager> layers = d->project ? d->project->layerManager() : nullptr;
    if (!layers) return kMtSuccess;
    const ImageLayerListPtr list = layers->imageLayerList();
    for (const QUuid& id : list->compositeOrder()) {
      if (list->isForegroundId(id)) {
        const QUuid& fgId = layers->currentForegroundId();
        const auto fg = fgId.isNull() ? nullptr : layers->foregroundLayer(fgId);
        if (!fg || validateLayerImage(*fg) != 0) continue;
        // The buffers belong to the photo, keyed by its own id.
        d->layerResults[fgId] = d->screenBufferPair(level);
        d->transformedImages[fgId] = d->screenBufferPair(level);
        d->forgetKeyedImages();
        d->keyedImages = d->sourceSizedPair(d->sourceCache.value(fgId), level);
        // These buffers were just made blank, so each one counts as unwritten.
        d->keyedUnwritten = QSet<int>(d->keyedImages.keyBegin(), d->keyedImages.keyEnd());
        d->keyedOwner = fgId;
        d->shadowImages.clear();
        d->spillCopyImages.clear();
        d->transformValid[fgId] = RenderProcessorImpl::flagPair(level);
        d->filterValid[fgId] = RenderProcessorImpl::flagPair(level);
        d->keyValid = RenderProcessorImpl::flagPair(level);
        d->finalValid = RenderProcessorImpl::flagPair(level);
        d->compositeValid = RenderProcessorImpl::flagPair(level);
      } else if (list->isBackgroundId(id)) {
        const auto bg = layers->currentBackgroundLayer();
        if (!bg || validateLayerImage(*bg) != 0) continue;
        d->layerResults[bg->id()] = d->screenBufferPair(level);
        d->transformedImages[bg->id()] = d->screenBufferPair(level);
        d->transformValid[bg->id()] = RenderProcessorImpl::flagPair(level);
        d->filterValid[bg->id()] = RenderProcessorImpl::flagPair(level);
      } else {
        const auto layer = layers->imageLayer(id);
        if (!layer || layer->type() != kPlainImageLayer || validateLayerImage(*layer) != 0) continue;
        d->layerResults[id] = d->screenBufferPair(level);
        d->transformValid[id] = RenderProcessorImpl::flagPair(level);
      }
    }
    // The overlay is fetched from the layer manager on its own; the loop above accepts only plain
    // image layers in its last branch.
    const auto overlay = layers->overlayLayer();
    if (overlay && validateLayerImage(*overlay) == 0) {
      d->layerResults[overlay->id()] = d->screenBufferPair(level);
      d->transformValid[overlay->id()] = RenderProcessorImpl::flagPair(level);
    }
  } catch (const std::exception& e) {
    return renderCodeFromException(e);
  }
  return kMtSuccess;
}

int RenderProcessor::loadLayerImage(const std::shared_ptr<ImageLayer>& layer, const Magick::Image& image,
                                    const PhotoPixels* pixels) {
  if (!layer) return kMtRenderInvalidLayerType;
  return installLayerSource(layer, &image, LayerSource(), pixels);
}

int RenderProcessor::loadLayerPixels(const std::shared_ptr<ImageLayer>& layer, const PhotoPixels& pixels,
                                     const Magick::Blob& embeddedProfile) {
  if (!layer) return kMtRenderInvalidLayerType;
  return installLayerSource(layer, nullptr, LayerSource(), &pixels, &embeddedProfile);
}

// Installs a source built earlier. A photo is refused because its detected backdrop and key colour
// must come with it, which loadForegroundSource sees to. The full-size image is required, as the
// other levels are derived from it.
int RenderProcessor::loadLayerSource(const std::shared_ptr<ImageLayer>& layer, const LayerSource& source) {
  if (!layer || layer->type() == kForegroundLayer) return kMtRenderInvalidLayerType;
  const int type = layer->type();
  if (type < kBackgroundLayer || type > kPlainImageLayer) return kMtRenderInvalidLayerType;
  if (!source.imagesByLevel.value(0)) return kMtRenderFailed;
  return installLayerSource(layer, nullptr, source);
}

int RenderProcessor::loadForegroundSource(const std::shared_ptr<ImageLayer>& layer, const KeptPhotoSource& kept) {
  if (!layer || layer->type() != kForegroundLayer) return kMtRenderInvalidLayerType;
  if (kept.isEmpty()) return kMtRenderFailed;
  // What the build would have detected in these pixels, before the install
  // hands the key colour on to the automatic keys.
  layer->setDetectedBackdrop(kept.detectedBackdrop);
  layer->setDetectedKeyColor(kept.detectedKeyColor.red, kept.detectedKeyColor.green, kept.detectedKeyColor.blue);
  return installLayerSource(layer, nullptr, kept.source);
}

int RenderProcessor::pixelFormat() const { return d->pixelFormat; }

int RenderProcessor::sourceLevel() const { return d->currentLevel(); }

LayerSource RenderProcessor::layerSource(const QUuid& id) const { return d->sourceCache.value(id); }

// Does nothing when the layer has no source: a stamp is only of use beside the pixels it
// describes.
void RenderProcessor::noteSourceFile(const QUuid& id, const FileStamp& file) {
  const auto source = d->sourceCache.find(id);
  if (source != d->sourceCache.end()) source->file = file;
}

// Names the form in which sources are built here, for example "4:2" for pixel format 4 at level 2.
// Sources with different texts differ in format or in the level stored beside the full size, so
// one cannot stand in for the other.
QByteArray RenderProcessor::sourceVariant() const {
  return QByteArray::number(d->pixelFormat) + ':' + QByteArray::number(d->currentLevel());
}

// The common end of the load functions. The source is built from a decoded image, from raw pixels
// with their embedded profile, or taken ready-made, tried in that order. If building throws, the
// old source and its keyed images are still in place, because both are replaced only afterwards.
int RenderProcessor::installLayerSource(const std::shared_ptr<ImageLayer>& layer, const Magick::Image* image,
                                        const LayerSource& built, const PhotoPixels* pixels,
                                        const Magick::Blob* embeddedProfile) {
  const QUuid id = layer->id();
  const int level = d->currentLevel();
  LoadedFlagGuard loadedFlag(d->layerLoaded, id);
  if (id == d->foregroundLetGo) d->foregroundLetGo = QUuid();
  try {
    const int type = layer->type();
    if (type < kBackgroundLayer || type > kPlainImageLayer) return kMtRenderInvalidLayerType;
    d->layerResults[id] = d->screenBufferPair(level);
    LayerSource source = image                     ? buildLayerSource(layer, *image, d->pixelFormat, level, true, pixels)
                         : pixels && embeddedProfile ? buildLayerSource(layer, *pixels, *embeddedProfile,
                                                                        d->pixelFormat, level, true)
                                                     : built;
    // The keys of the photo shown until now wait beside its source, before
    // that source may be replaced here; a key still being made for it (or
    // for the source replaced) would never be taken.
    if (type == kForegroundLayer) {
      d->abandonKeyJob();
      d->parkKeyedImages();
    }
    d->sourceCache[id] = std::move(source);
    switch (type) {
      case kBackgroundLayer:
        d->transformedImages[id] = d->screenBufferPair(level);
        d->filterValid[id] = RenderProcessorImpl::flagPair(level);
        d->transformValid[id] = RenderProcessorImpl::flagPair(level);
        break;
      case kForegroundLayer:
        // Needs the new source in sourceCache and the former keys parked, which is why both happen
        // before the switch. If this photo's keys were parked a moment ago and its image is the
        // same object, they come straight back.
        d->installKeyedImages(id, level);
        d->shadowImages.clear();
        d->spillCopyImages.clear();
        d->transformedImages[id] = d->screenBufferPair(level);
        d->filterValid[id] = RenderProcessorImpl::flagPair(level);
        d->transformValid[id] = RenderProcessorImpl::flagPair(level);
        d->keyValid = RenderProcessorImpl::flagPair(level);
        d->finalValid = RenderProcessorImpl::flagPair(level);
        d->compositeValid = RenderProcessorImpl::flagPair(level);
        // A photo can be loaded before it is part of the project; the automatic key colours are
        // passed on only once the project knows it.
        if (d->project && d->project->layerManager()->foregroundLayer(id)) {
          syncAutoKeyColor(id, d->project->layerManager());
        }
        break;
      default:
        d->transformValid[id] = RenderProcessorImpl::flagPair(level);
        break;
    }
  } catch (const Magick::Exception&) {
    return kMtRenderFailed;
  } catch (const std::exception& e) {
    return renderCodeFromException(e);
  }
  return kMtSuccess;
}

// Drops the images and the source of a layer; the project itself is not changed. The type is given
// by the caller, since the layer may already be gone from the project. An unknown type returns
// before the source is removed, though the loaded flag is dropped by then.
int RenderProcessor::removeLayer(const QUuid& layerId, int layerType) {
  const int level = d->currentLevel();
  d->layerLoaded.remove(layerId);
  switch (layerType) {
    case kBackgroundLayer:
      d->transformedImages.remove(layerId);
      d->transformValid[layerId][0] = false;
      d->transformValid[layerId][level] = false;
      break;
    case kForegroundLayer:
      d->abandonKeyJob();
      // Must precede the removal of the source below, where the photo's mattes are found.
      d->parkKeyedImages();
      d->spillCopyImages.clear();
      d->shadowImages.clear();
      d->transformedImages.remove(layerId);
      d->keyValid[0] = false;
      d->keyValid[level] = false;
      // Every layer's transform and filter stages depend on the photo (their
      // settings are the photo's view of them), so all of them go stale.
      d->filterValid.clear();
      d->transformValid.clear();
      break;
    case kOverlayLayer:
    case kPlainImageLayer:
      d->transformValid[layerId][0] = false;
      d->transformValid[layerId][level] = false;
      break;
    default:
      return kMtRenderInvalidLayerType;
  }
  d->sourceCache.remove(layerId);
  d->layerResults.remove(layerId);
  d->drawnTransforms.remove(layerId);
  return kMtSuccess;
}

// Null for an unknown layer or level; value() adds no entry. The image is shared with the
// processor, which may draw into it again in a later pass.
OvImage8Ptr RenderProcessor::layerResult(const QUuid& layerId, int level) const {
  return d->layerResults.value(layerId).value(level);
}

OvImage8Ptr RenderProcessor::transformedImage(const QUuid& layerId, int level) const {
  return d->transformedImages.value(layerId).value(level);
}

OvImage8Ptr RenderProcessor::keyedImage(int level) const { return d->keyedImages.value(level); }

// Frees the decoded source of the current photo while the pictures already drawn from it remain
// available. False when there is nothing to free. The id is remembered until a source for that
// photo is installed again.
bool RenderProcessor::letGoOfForegroundSource() {
  if (!d->project) return false;
  const QUuid id = d->project->layerManager()->currentForegroundId();
  if (id.isNull() || !d->sourceCache.contains(id)) return false;
  d->abandonKeyJob();
  // The keyed pixels stay, but the record of their source goes: it holds a share of the decoded
  // image and would keep that memory in use.
  if (d->keyedOwner == id) d->forgetKeyedImages();
  d->sourceCache.remove(id);
  d->layerLoaded.remove(id);
  d->foregroundLetGo = id;
  return true;
}

QUuid RenderProcessor::foregroundLetGo() const { return d->foregroundLetGo; }

// Hands the mattes over and empties the field, so a second call gives null until keys are parked
// again.
std::shared_ptr<KeptMattes> RenderProcessor::takeParkedMattes() { return std::exchange(d->parkedMattes, nullptr); }


OvImage8Ptr RenderProcessor::shadowImage(int level) const { return d->shadowImages.value(level); }
OvImage8Ptr RenderProcessor::compositeImage(int level) const { return d->compositeImages.value(level); }
OvImage8Ptr RenderProcessor::sourceImage(const QUuid& layerId, int level) const { return d->source(layerId, level); }
bool RenderProcessor::isLayerLoaded(const QUuid& layerId) const { return d->loaded(layerId); }

int RenderProcessor::keyChainRuns() const { return d->keyChainRuns; }

// Copies a project by saving it to a temporary file and reading it back, then carries over by hand
// what the file leaves out. The detected backdrop and key colour are matched by layer id, since
// the copy has layer objects of its own. Null with an error code if saving or reading fails.
std::shared_ptr<Project> copyProject(Project& project, int* result) {
  int outcome = kMtSuccess;
  std::shared_ptr<Project> copy;
  try {
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/MT6_XXXXXX"));
    if (!file.open()) {
      outcome = kMtWriteFailed;
    } else {
      // Closing keeps the file and its name, so save() and the new project can open it by that
      // name. It is deleted when the QTemporaryFile goes out of scope.
      file.close();
      outcome = project.save(file.fileName(), QStringLiteral("RenderCopy"), false, QStringLiteral("6.0"));
      if (outcome == kMtSuccess) {
        copy = std::make_shared<Project>(kOpenProjectFile, file.fileName(), &outcome);
        if (outcome != kMtSuccess) copy.reset();
      }
    }
    if (copy) {
      // What the file does not hold.
      copy->canvas() = project.canvas();
      copy->setViewportWidth(project.viewportWidth());
      copy->setViewportHeight(project.viewportHeight());
      copy->setCanvasColorType(project.canvasColorType());
      copy->setDownsampleFactor(project.downsampleFactor());
      copy->setZoomMode(project.zoomMode());
      const auto from = project.layerManager();
      const auto to = copy->layerManager();
      for (const auto& fg : from->foregroundLayerList()->layers()) {
        if (const auto target = to->foregroundLayer(fg->id())) {
          target->setDetectedBackdrop(fg->detectedBackdrop());
          const RgbTriple key = fg->detectedKeyColor();
          target->setDetectedKeyColor(key.red, key.green, key.blue);
        }
      }
    }
  } catch (const std::bad_alloc&) {
    copy.reset();
    outcome = kMtRenderOutOfMemory;
  } catch (const std::exception&) {
    copy.reset();
    outcome = kMtRenderFailed;
  }
  if (result) *result = outcome;
  return copy;
}

// Carries what an output run worked out back into the project. Values are matched by id and the
// rest is skipped, so a layer removed in the meantime does no harm. Each of the three arguments'
// effects stands alone: without a project the profile is still set, and without a profile manager
// the layers are.
void applyOutputWriteBack(const std::shared_ptr<Project>& project, ColorProfileManager* profiles,
                          const OutputWriteBack& values) {
  const std::shared_ptr<LayerManager> layers = project ? project->layerManager() : nullptr;
  if (layers) {
    for (const auto& image : values.layerImages) {
      if (const auto layer = anyLayer(*layers, image.layerId)) {
        layer->setSize(image.size);
        layer->setDpiX(image.dpiX);
        layer->setDpiY(image.dpiY);
      }
    }
    for (const auto& placement : values.placements) {
      // Settings belong to a pair of layer and photo, so the same background can have another
      // placement under each photo.
      const ImageLayerSettingsPtr settings = layers->layerSettingsFor(placement.layerId, placement.foregroundId);
      const auto item = settings ? transformationItemOf(settings->transformList()) : nullptr;
      if (!item) continue;
      // The setters are called only when one of the two values differs, and then both are set. The
      // test is an equality turned round, so the comparison is exact.
      if (!(item->translateX() == placement.translateX && item->translateY() == placement.translateY)) {
        item->setTranslateX(placement.translateX);
        item->setTranslateY(placement.translateY);
      }
      if (!(item->scaleX() == placement.scaleX && item->scaleY() == placement.scaleY)) {
        item->setScaleX(placement.scaleX);
        item->setScaleY(placement.scaleY);
      }
      if (!(item->rotation() == placement.rotation)) item->setRotation(placement.rotation);
    }
  }
  // The values may come from a render job's thread, which can still drop its
  // share of them after this: the manager takes the profile's bytes, not a
  // share of that blob, whose users GraphicsMagick counts without a lock.
  if (profiles && values.hasOutputProfile) profiles->setOutputProfile(ownedCopy(values.outputProfile));
}

// Empty when colour management is on and embedded profiles are always used: the text of
// decodedSourceVariant names only the workspace profile and the render intent, which would not
// tell two embedded profiles apart.
QByteArray foregroundSourceVariant(const ColorProfileManager* profiles, const RenderProcessor& processor) {
  if (profiles && profiles->isEnabled() && profiles->alwaysUseEmbedded()) return QByteArray();
  return decodedSourceVariant(profiles, processor);
}

// Describes how sources are decoded: format and level, and with colour management on also the
// intent and a hash of the workspace profile. Format 4 at level 3 without management gives "4:3";
// with intent 1 it becomes "4:3 managed 1 " and 40 hex digits. The hash is taken from the
// profile's content, so two profiles of the same bytes give the same text.
QByteArray decodedSourceVariant(const ColorProfileManager* profiles, const RenderProcessor& processor) {
  QByteArray variant = processor.sourceVariant();
  if (profiles && profiles->isEnabled()) {
    const Magick::Blob& workspace = profiles->workspaceProfile();
    variant += " managed " + QByteArray::number(profiles->renderIntent()) + ' ' +
               QCryptographicHash::hash(
                   QByteArray::fromRawData(static_cast<const char*>(workspace.data()), qsizetype(workspace.length())),
                   QCryptographicHash::Sha1)
                   .toHex();
  }
  return variant;
}

}  // namespace mtr::app
