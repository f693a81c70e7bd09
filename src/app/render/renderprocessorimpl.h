#pragma once

// The private record of RenderProcessor, shared by the files that implement
// its stages (processor, layer render, preview, output). Not for other users.

#include <QHash>
#include <QSet>
#include <QPainterPath>
#include <QSize>
#include <QTransform>
#include <QRect>
#include <QString>
#include <QUuid>

#include <memory>
#include <string>
#include <vector>

#include "app/files/layersource.h"
#include "app/render/renderprocessor.h"
#include "imaging/core/blendtable.h"
#include "imaging/core/ovimage8.h"

namespace mtr::app {

class AlphaMaskRenderer;
class BackgroundDepthOfFieldFilterItem;
class Canvas;
class FilterList;
class LightSpillKeyItem;
class ImageLayer;
class KeyList;
class Mask;
class MaskList;

using ImageByLevel = QHash<int, orv::image::OvImage8Ptr>;
using FlagByLevel = QHash<int, bool>;

struct RenderProcessor::RenderProcessorImpl {
  RenderProcessorImpl(std::shared_ptr<Project> p, int format, const QRect& screen, const QString& cascades);

  std::shared_ptr<Project> project;
  int pixelFormat;
  QRect screenRect;
  // Device pixels per pixel of screenRect on the screen the canvas is drawn
  // on: the preview's buffers have the screen's own pixels.
  double devicePixelRatio = 1.0;
  // How many ScreenCanvas scopes are open (nested renders open one each).
  int screenCanvasDepth = 0;
  QString cascadeFolder;
  bool foregroundAlphaView = false;
  bool pickMode = false;
  std::shared_ptr<AlphaMaskRenderer> alphaMaskRenderer;
  orv::image::BlendTable blendTable{true};
  QHash<QUuid, LayerSource> sourceCache;
  QHash<QUuid, bool> layerLoaded;
  ImageByLevel compositeImages;
  QHash<QUuid, ImageByLevel> layerResults;
  QHash<QUuid, ImageByLevel> transformedImages;
  ImageByLevel keyedImages;
  // What each of keyedImages holds: the source image it was keyed from and
  // the signature of the chain that keyed it (empty: unknown). Reset with
  // every new keyed image. `broughtBack` marks a key parked at the photo's
  // last showing: only such a key stands in for the next run of an equal
  // chain; otherwise every key stage runs as it always did.
  // `drawn` holds the keyed image as the transform stage drew it into the
  // view, before anything else touched it, and `drawnBy` what it was drawn
  // with (the chain's signature, the transform, the view buffer's layout);
  // empty while unknown. A transform stage with the same key and the same
  // drawing copies it instead of scaling the keyed image again.
  struct KeyedContent {
    orv::image::OvImage8Ptr source;
    std::string chain;
    bool broughtBack = false;
    orv::image::OvImage8Ptr drawn;
    std::string drawnBy;
  };
  QHash<int, KeyedContent> keyedContents;
  // The levels whose keyed image was made zero-filled and nothing has
  // written since: a key job keys into such an image without clearing it
  // again. Cleared for a camera photo's fresh mapping, that was the first
  // touch of all its pages, a tenth of a second of a new photo's showing.
  QSet<int> keyedUnwritten;
  // The foreground whose source keyedImages belong to.
  QUuid keyedOwner;
  // How many times the key stage ran its chain (a matte kept for the chain
  // costs none).
  int keyChainRuns = 0;
  // While renderCanvasBeforeKey runs: the preview level whose key of the
  // foreground stands in at full resolution for the key not made yet (0
  // otherwise).
  int earlyKeyLevel = 0;
  ImageByLevel shadowImages;
  ImageByLevel spillCopyImages;
  QHash<QUuid, FlagByLevel> transformValid;
  QHash<QUuid, FlagByLevel> filterValid;
  FlagByLevel keyValid;
  FlagByLevel finalValid;
  FlagByLevel compositeValid;

  // Parks the keyed images whose content is known beside their photo's
  // source, for the photo's next showing, and forgets them here. Called
  // before keyedImages are replaced for another photo.
  void parkKeyedImages();
  // The mattes parkKeyedImages parked into last, until takeParkedMattes.
  std::shared_ptr<KeptMattes> parkedMattes;
  // The photo letGoOfForegroundSource let go of, until it is loaded again.
  QUuid foregroundLetGo;
  // The last key job made (foregroundKeyJob), abandoned when the photo it
  // keys leaves or is loaded again.
  std::weak_ptr<ForegroundKeyJob> keyJob;
  void abandonKeyJob();
  // keyedImages for the foreground `id` at `level` (source-sized, under 0
  // and level): what its source has parked when that was keyed from the
  // very same source images, fresh images otherwise.
  void installKeyedImages(const QUuid& id, int level);
  // Forgets what the keyed images hold without parking them (that they are
  // unwritten too).
  void forgetKeyedImages();

  // The project's preview level, limited to the four levels.
  int currentLevel() const;
  // screenRect's size in the screen's own pixels (rounded up).
  QSize screenPixels() const;
  // {0: zero-filled screen-sized image, L: the same scaled by L's factor,
  // rounded up}; one entry when L is 0. Throws "Invalid screen dimensions".
  ImageByLevel screenBufferPair(int level) const;
  // {0: false, L: false}.
  static FlagByLevel flagPair(int level);
  // Under 0 and L, zero-filled images of the source's size under that key.
  ImageByLevel sourceSizedPair(const LayerSource& source, int level) const;
  // The layer's usable source image at level, or empty.
  orv::image::OvImage8Ptr source(const QUuid& id, int level) const;
  bool loaded(const QUuid& id) const;
  // A missing flag reads as false and is created by the lookup.
  static bool flag(FlagByLevel& table, int level);
  static bool flag(QHash<QUuid, FlagByLevel>& table, const QUuid& id, int level);
  // Where a render of the layer starts: the first of its stages below
  // `stage` whose flag at level is set, else `stage`.
  int firstStageToRender(const ImageLayer& layer, int stage, int level);

  // What a transform stage last drew into a layer's buffer: the buffer, the
  // source image and the drawing. While the buffer, the source and the
  // drawing are the same, the buffer already holds the picture (nothing but
  // the transform stage writes it).
  struct DrawnTransform {
    std::weak_ptr<orv::image::OvImage8> target;
    std::weak_ptr<orv::image::OvImage8> source;
    std::string drawing;
  };
  QHash<QUuid, QHash<int, DrawnTransform>> drawnTransforms;
  // Clears `target` and draws `source` into it through `t`, unless it holds
  // that very picture already (see DrawnTransform).
  void drawTransformStage(const QUuid& id, int level, const orv::image::OvImage8Ptr& source,
                          const orv::image::OvImage8Ptr& target, const QTransform& t, bool highQuality);

  // For as long as it lives, the document's canvas places the picture in the
  // screen's own pixels: zoom and view origin multiplied by the device pixel
  // ratio, so that every layer, blur radius and composite item the preview
  // draws lands where the view shows it, at the screen's resolution. The
  // document's values come back when it goes; with a ratio of 1 it changes
  // nothing. GUI thread, around the preview's renders only.
  class ScreenCanvas {
  public:
    explicit ScreenCanvas(RenderProcessorImpl& d);
    ~ScreenCanvas();
    ScreenCanvas(const ScreenCanvas&) = delete;
    ScreenCanvas& operator=(const ScreenCanvas&) = delete;

  private:
    RenderProcessorImpl& m_d;
    bool m_changed = false;
    float m_scale = 1.0f;
    int m_originX = 0;
    int m_originY = 0;
  };
};

// How the transform stage draws into `target`: the transform's matrix to
// the bit, the quality and the target's layout. Equal drawings of the same
// source image give the same pixels.
std::string drawingOf(const QTransform& t, bool highQuality, const orv::image::OvImage8& target);

// Whether a layer's file can be used: 0 usable, 1 no path, 2 no such file,
// 3 not readable as an image, 4 more pixels than the image size limit.
int validateLayerImage(const ImageLayer& layer);

// Level keys are OvDownsampleFactor values; anything else is taken as the
// quarter level, as downsampleScale does.
orv::image::OvDownsampleFactor toLevel(int level);

// ceil(length x scale) computed in double, at least 0.
int scaledSize(int length, double scale);

// The layer's cropped image area (the crop key item's fractions, truncated
// to pixels; the whole image without an enabled crop item) mapped through
// transform: the clip path of its masks.
QPainterPath cropPath(const QSize& size, const KeyList& keys, const QTransform& transform);

// A mask list's masks in list order.
std::vector<std::shared_ptr<Mask>> maskVector(const MaskList& list);

// The canvas plus a margin of 200 pixels on every side: the size of the
// layer images filters work on.
QSize workingSize(const Canvas& canvas);

// The value of the renderable, enabled transparency filter, else 0: the
// layer's opacity in the composite is 1 minus it.
double layerTransparency(const FilterList& filters);
// The renderable, enabled light spill item, or empty.
std::shared_ptr<LightSpillKeyItem> activeLightSpill(const KeyList& keys);
// The renderable, enabled background depth-of-field item, or empty.
std::shared_ptr<BackgroundDepthOfFieldFilterItem> activeBackgroundDepthOfField(const FilterList& filters);

}  // namespace mtr::app
