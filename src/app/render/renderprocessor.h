#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QUuid>

#include <Magick++.h>

#include <functional>
#include <memory>
#include <vector>

#include "app/files/layersource.h"
#include "app/files/recentphotosources.h"
#include "app/render/layereffectchains.h"
#include "imaging/core/ovimage8.h"

namespace mtr::app {

class ColorProfileManager;
class ForegroundKeyJob;
class ImageLayer;
struct PhotoPixels;
class Project;
class RenderSnapshot;

// The stages of a layer's render, in the order they run. A render request
// names the first stage to redo; kRenderStageNone redoes only the composite.
enum RenderStage : int {
  kRenderStageKey = 1,
  kRenderStageTransform = 2,
  kRenderStageFilter = 3,
  kRenderStageFinal = 4,
  kRenderStageNone = 5,
};

// Results of the render pipeline (the application's numbering).
constexpr int kMtOutputRenderFailed = 39;
constexpr int kMtRenderInvalidLayerType = 41;
constexpr int kMtPreviewRenderFailed = 44;
constexpr int kMtRenderFailed = 45;
// The numbering's image decoder failure, as renderOutput gives it: the
// foreground photo it was asked for is missing, no picture, or does not
// decode whole. Nothing else in renderOutput answers 45.
constexpr int kMtOutputPhotoUnreadable = 45;
// 56 (out of memory) is kMtRenderOutOfMemory of the effect chains.

// What an output render learned that belongs in the document: the size and
// resolution of photos it read from their files, the placements it fitted to
// the output's layers, the output profile it chose. The output render never
// writes these itself, because an export job renders off the GUI thread while
// the user edits the document; the caller hands the record to the GUI thread
// and applies it there with applyOutputWriteBack.
struct OutputWriteBack {
  struct LayerImage {
    QUuid layerId;
    QSize size;
    int dpiX = 0;
    int dpiY = 0;
  };
  // A layer's transformation item as seen by a photo (null id: the list's
  // defaults), after fitting.
  struct Placement {
    QUuid layerId;
    QUuid foregroundId;
    double translateX = 0.0;
    double translateY = 0.0;
    double scaleX = 1.0;
    double scaleY = 1.0;
    double rotation = 0.0;
  };
  std::vector<LayerImage> layerImages;
  std::vector<Placement> placements;
  bool hasOutputProfile = false;
  Magick::Blob outputProfile;
};

// Writes an output render's findings into a document (and the output profile
// into the colour manager when one is given). GUI thread only.
void applyOutputWriteBack(const std::shared_ptr<Project>& project, ColorProfileManager* profiles,
                          const OutputWriteBack& values);

// A copy of a project made by saving it to memory and reading it back, with
// the values that files do not hold (view state, preview level, what the
// render pipeline detected in the photos) carried over. Layer ids survive
// the copy; the ids of render items do not. Empty on failure, *result then
// the failure code.
std::shared_ptr<Project> copyProject(Project& project, int* result);

// Turns the document into pixels: the preview composite at the viewer's
// level (renderCanvas), full-size output pictures (renderOutput), and the
// per-layer caches between them. It carries no lock: a render job that runs
// off the GUI thread works on a processor of its own, made by detachedCopy or
// from a snapshot of the document (takeSnapshot, fromSnapshot).
class RenderProcessor {
public:
  // Throws std::runtime_error("Invalid screen dimensions") for a screen
  // rectangle with right < left or bottom < top, and what allocation throws.
  RenderProcessor(std::shared_ptr<Project> project, int pixelFormat, const QRect& screenRect,
                  const QString& cascadeFolder);
  virtual ~RenderProcessor();
  RenderProcessor(const RenderProcessor&) = delete;
  RenderProcessor& operator=(const RenderProcessor&) = delete;

  // A processor over its own copy of the document (copyProject) that shares
  // this one's decoded sources. Made on the GUI thread, it can then render on
  // any thread without touching the document the user edits. Empty on
  // failure, *result then 56 for memory or the copy's failure code.
  std::unique_ptr<RenderProcessor> detachedCopy(int* result) const;
  // What a processor over a copy of the document needs to render some of
  // its photos, read from the document now: the project written in memory
  // with only those photos and the one on the canvas (its foreground
  // decides which background is current), the values files do not hold,
  // and shares of the decoded sources of the layers it holds. Its time
  // grows with the photos named, not with those the document holds, so
  // that a job takes a photo from a list of thousands without the window
  // waiting. Taken on the thread that edits the document; only read after.
  // Empty on failure, *result then 18, or 56 for memory.
  std::shared_ptr<const RenderSnapshot> takeSnapshot(const QList<QUuid>& foregroundIds, int* result) const;
  // A processor over a copy of the document made from a snapshot, rendering
  // its photos as a detachedCopy would: on any thread, the snapshot only
  // read (so several may be made of one at once). Empty on failure,
  // *result then 56 for memory or the reader's code.
  static std::unique_ptr<RenderProcessor> fromSnapshot(const RenderSnapshot& snapshot, int* result);

  std::shared_ptr<Project> project() const;
  // The screen in view pixels: where the canvas draws the preview.
  const QRect& screenRect() const;
  // The preview is rendered in the screen's own pixels: screenRect's size
  // times the device pixel ratio of the screen the canvas is drawn on (at a
  // preview level that size scaled by the level's factor), with the zoom and
  // view origin of the canvas multiplied alike. A ratio that changes drops
  // every rendered image and buffer as a change of preview level does and
  // makes the buffers again at the new size (the sources stay): 0, 56 when
  // memory runs out, 45 for any other failure. Ratios below 1 count as 1.
  int setDevicePixelRatio(double ratio);
  double devicePixelRatio() const;
  // screenRect's size in the screen's own pixels: the full-resolution
  // preview's size.
  QSize screenPixelSize() const;

  void setForegroundAlphaView(bool on);
  // Pick mode renders the photo through its red-eye pass alone and leaves
  // every other layer undrawn. Leaving it marks every layer stale at every
  // level: neither what it drew nor what it left (while the canvas may have
  // been zoomed or moved) is the plain view's picture.
  void setPickMode(bool on);
  bool isForegroundAlphaView() const;
  bool isPickMode() const;

  // One validity flag; combinations of layer type and stage that have no
  // flag are ignored.
  void setLayerCacheFlag(const QUuid& layerId, int layerType, int stage, int level, bool valid);
  // True when every stage of the layer is valid at level; otherwise false
  // with firstInvalidStage lowered to the first stale stage.
  bool isLayerCacheValid(const std::shared_ptr<ImageLayer>& layer, int level, int& firstInvalidStage);
  void invalidateComposite(int level);
  void invalidateAlphaMask(const QUuid& maskId);
  void invalidateAlphaMasks();
  void removeAlphaMask(const QUuid& maskId);

  // Rebuilds sources and buffers for another preview level; every flag
  // reads false afterwards.
  void setDownsampleFactor(int level);
  // Drops every rendered image; sources, flags and the composite stay.
  void clearCaches();
  // Buffers of the layers the composite order and the overlay use: 0, 56
  // when memory runs out, 45 for any other failure.
  int rebuildCaches();

  // Makes a decoded photo the layer's source: 0; 41 invalid layer type; 45
  // a decoder or other failure; 56 out of memory. `pixels`, when given, are
  // the photo's pixels as loadPhoto made them beside it: they become the
  // full-resolution source instead of a new export of `image`, with the
  // colours their decode detected.
  int loadLayerImage(const std::shared_ptr<ImageLayer>& layer, const Magick::Image& image,
                     const PhotoPixels* pixels = nullptr);
  // loadLayerImage for a photo decoded to its pixels alone (no picture):
  // `embeddedProfile` is the profile of the picture they are the export of
  // (empty without one). The source is the one loadLayerImage builds from
  // that picture and these pixels; 45 also when the pixels are not in the
  // pipeline's pixel format.
  int loadLayerPixels(const std::shared_ptr<ImageLayer>& layer, const PhotoPixels& pixels,
                      const Magick::Blob& embeddedProfile);
  // Makes a source that loadLayerImage built before (for the same file, at
  // the same sourceVariant) a background or plain layer's source again,
  // without decoding or converting anything: the codes of loadLayerImage, 41
  // also for a foreground layer, whose detected colours come from the build.
  int loadLayerSource(const std::shared_ptr<ImageLayer>& layer, const LayerSource& source);
  // Makes a source that loadLayerImage built before for a foreground (for
  // the same file, at the same sourceVariant and colour conversion) its
  // source again, with the backdrop and key colour that build detected:
  // the photo then renders as it did, without decoding, converting or
  // detecting anything. The codes of loadLayerImage, 41 for any other layer.
  int loadForegroundSource(const std::shared_ptr<ImageLayer>& layer, const KeptPhotoSource& kept);
  // The pixel format of its sources and renders (orv::image's kFormat...).
  int pixelFormat() const;
  // The preview level whose copy a source it builds now takes beside the
  // full-resolution image.
  int sourceLevel() const;
  // The source the layer was loaded with; empty when it has none.
  LayerSource layerSource(const QUuid& id) const;
  // Records which version of the layer's file its source was decoded from
  // (LayerSource::file); nothing when the layer has no source.
  void noteSourceFile(const QUuid& id, const FileStamp& file);
  // What a source built now depends on besides the photo and its colour
  // conversion: the pixel format and the preview level of its second copy.
  QByteArray sourceVariant() const;
  // 0, or 41 for a layer type outside 0..3.
  int removeLayer(const QUuid& layerId, int layerType);
  // Brings a layer's images at level up to date, from `stage` at the latest.
  // 0 (also when the layer is skipped), 56 for a missing source or buffer,
  // or the code of a failed chain.
  int renderLayer(const std::shared_ptr<ImageLayer>& layer, int stage, int level);

  // The key (and its drawing into the view) that the next render at level
  // would make of the foreground on show from a source it has not keyed
  // with these key items: a photo just made current or decoded, or one
  // whose parked key was made by other items. Made off the GUI thread with
  // ForegroundKeyJob::run and taken back with adoptForegroundKey, it keeps
  // the render from keying inside a paint. Empty when the render would key
  // nothing, or key the photo on show again after an edit (which stays in
  // the render, where the user sees it at once), and in pick mode.
  std::shared_ptr<ForegroundKeyJob> foregroundKeyJob(int level);
  // Makes a finished job's key (and drawing) the foreground's, as a key
  // parked at its last showing is brought back, when it is still what the
  // render would make: the same photo current with the same source, its key
  // still stale at the job's level, and the key items as they stand now
  // making an equal chain. False (nothing changed) otherwise, or for a job
  // that failed. The next render then keys nothing and copies the drawing.
  // The images taken leave the job: its worker's task may hold it a while
  // yet, and a keyed image the processor shares with a job is one the render
  // takes for a job still keying into it, and keys itself anew.
  bool adoptForegroundKey(ForegroundKeyJob& job);

  // The preview composite at level in screen space: 0 (also while a layer
  // is still loading: out then stays as it was), 44 a render step failed,
  // 56 out of memory. profiles may be null (no colour management).
  int renderCanvas(const ColorProfileManager* profiles, int level, QImage& out);

  // The full-resolution preview composite of a photo whose full-resolution
  // key is still being made (foregroundKeyJob): every layer as renderCanvas
  // at level 0 draws it, but the photo keyed from its source's preview-level
  // copy, by the chain the preview level keys with, and drawn into the
  // view's full-resolution buffers. What the screen shows of a camera photo
  // at the fit is about that copy's size: the picture is the photo, keyed,
  // at the view's size, for a sixteenth of the full-resolution key's work
  // at "Quarter Sample". The preview level's own key and layer are brought
  // up to date on the way; nothing at full resolution that depends on the
  // photo counts as made afterwards, so renderCanvas at level 0 draws it
  // again from the real key. On a screen of more than one device pixel to
  // the pixel the picture is instead the preview level's composite, as
  // renderCanvas at that level draws it.
  // 0 and `out`; 1 with `out` untouched when there is nothing to draw early
  // (no current photo, its full-resolution key made already, a preview
  // level of full resolution, pick mode, or a shadow item, which is cast
  // from the full-resolution key); else renderCanvas's codes.
  int renderCanvasBeforeKey(const ColorProfileManager* profiles, QImage& out);

  // What renderCanvas at `level` draws from with the current photo on show,
  // beyond the decoded pixels themselves: the document as a render copy of
  // that photo writes it, the view (canvas placement, screen, preview
  // level, alpha view, pick mode), the colour settings and the files the
  // composite reads, each as the file system describes it now. Two equal
  // keys give the same picture. Empty when there is no current photo, or
  // its source is made by a conversion only its decode tells
  // (foregroundSourceVariant empty). GUI thread; costs a partial project
  // write of one photo and a look at each of the composite's files.
  QByteArray canvasPictureKey(const ColorProfileManager* profiles, int level) const;

  // The full-resolution picture of one photo over one background (a null
  // background id renders none): 0 and out; 56 out of memory or a missing
  // source; 39 any other failure; a failed chain's code unchanged. Nothing
  // in the document or the colour manager is written, since an output job
  // runs off the GUI thread: sizes, fits and the output profile learned on
  // the way are collected in writeBack. profiles may be null.
  // `sourcesRead`, when given, is called once the photos are read and
  // before the work that takes most of the render's memory (the key, the
  // work picture): a batch's next render reads its photo while the picture
  // before it is encoded, and waits there for the encoder to let go of it.
  int renderOutput(const ColorProfileManager* profiles, const QUuid& foregroundId, const QUuid& backgroundId,
                   QImage& out, OutputWriteBack* writeBack = nullptr,
                   const std::function<void()>& sourcesRead = {});

  // Lets go of the current photo's source for a time in which nothing
  // renders it here (a batch, which renders on copies of the document and
  // reads the photo from its file): at camera size a hundred megabytes
  // the window would hold for nothing. Call clearCaches first. The photo
  // then reads as not loaded, and the canvas keeps its last picture, until
  // it is loaded again; false when there was no source to let go.
  bool letGoOfForegroundSource();
  // The photo whose source was let go and not loaded since; null otherwise.
  QUuid foregroundLetGo() const;

  // The kept mattes of the photo shown before, parked since the last call
  // when this processor showed another photo; null when it parked none.
  // Packing them (KeptMattes::pack, off the GUI thread) gives back the
  // second copy of that photo's colours its key holds.
  std::shared_ptr<KeptMattes> takeParkedMattes();

  // Read-only views of the caches, for the canvas and for tests. Empty when
  // there is no such image.
  orv::image::OvImage8Ptr layerResult(const QUuid& layerId, int level) const;
  orv::image::OvImage8Ptr transformedImage(const QUuid& layerId, int level) const;
  orv::image::OvImage8Ptr keyedImage(int level) const;
  orv::image::OvImage8Ptr shadowImage(int level) const;
  orv::image::OvImage8Ptr compositeImage(int level) const;
  orv::image::OvImage8Ptr sourceImage(const QUuid& layerId, int level) const;
  bool isLayerLoaded(const QUuid& layerId) const;
  // How many times the foreground's key stage ran its chain, a key made by
  // a ForegroundKeyJob counted when it is adopted; a key kept from the
  // photo's last showing, or still held for the same chain, costs none.
  int keyChainRuns() const;

private:
  // loadLayerImage (`image` given), loadLayerPixels (no image, `pixels`
  // and `embeddedProfile` given) and loadLayerSource (`built`).
  int installLayerSource(const std::shared_ptr<ImageLayer>& layer, const Magick::Image* image,
                         const LayerSource& built, const PhotoPixels* pixels = nullptr,
                         const Magick::Blob* embeddedProfile = nullptr);

  struct RenderProcessorImpl;
  std::unique_ptr<RenderProcessorImpl> d;
};

// What RenderProcessor::takeSnapshot took of a document.
class RenderSnapshot {
public:
  ~RenderSnapshot();
  RenderSnapshot(const RenderSnapshot&) = delete;
  RenderSnapshot& operator=(const RenderSnapshot&) = delete;

  // Whether a processor made from it holds the layer: a photo taken, or an
  // image layer the document held.
  bool holds(const QUuid& layerId) const;

private:
  friend class RenderProcessor;
  RenderSnapshot();

  struct RenderSnapshotImpl;
  std::unique_ptr<RenderSnapshotImpl> d;
};

// How a foreground photo's source is made now, as far as its reuse goes:
// sourceVariant with the colour conversion the decoded photo gets first
// (profile and intent while colour management is on). Empty when that
// conversion follows each photo's own embedded profile, which only the
// photo's decode tells: such sources are neither kept nor reused.
QByteArray foregroundSourceVariant(const ColorProfileManager* profiles, const RenderProcessor& processor);
// How a layer's decoded photo is made besides its file: sourceVariant with
// the colour conversion (workspace profile and intent, when colour
// management is on).
QByteArray decodedSourceVariant(const ColorProfileManager* profiles, const RenderProcessor& processor);

}  // namespace mtr::app
