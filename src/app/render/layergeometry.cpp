/*
 * Turns a layer's stored position, scale and rotation into the matrix that draws it, and rewrites
 * those stored values when a layer must cover the canvas or another layer. The drawing side looks
 * up the transformation item in a list, puts the canvas or picture placement into the matrix first
 * and the layer's own placement after it. The fitting side reduces its target to a FitReference
 * and derives position, scale and rotation from that. The two sides meet only in the
 * transformation item: what a fit writes there, the next matrix built from it reads. No state is
 * kept between calls.
 */
#include "app/render/layergeometry.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

#include "app/items/fittransformitem.h"
#include "app/items/transformationtransformitem.h"
#include "app/items/transformlist.h"
#include "app/project/canvas.h"
#include "app/project/imagelayer.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "imaging/core/chaindata.h"

namespace mtr::app {
namespace {

using orv::image::clampToInt;
using orv::image::OvDownsampleFactor;

// Scale factors are read at single precision where the placement's extent is
// measured; a factor out of float range is an infinity, not an out-of-range
// conversion.
float singlePrecision(double value) {
  // NaN fails both comparisons and passes through the cast as NaN, so callers must still clamp
  // before converting to int.
  if (value > double(FLT_MAX)) return INFINITY;
  if (value < -double(FLT_MAX)) return -INFINITY;
  return static_cast<float>(value);
}

// Whether a background's file can be used: a path, an existing file whose
// header reads as an image within the size limit.
bool imageUsable(const ImageLayer& layer) { return layer.validateImage() == 0; }

// The reference of a fit value 0..2 in the project as the current photo sees it.
FitReference fitReference(Project& project, int fit) {
  const std::shared_ptr<LayerManager> layers = project.layerManager();
  // The canvas needs no layers, so it is answered before the layer manager is checked.
  if (fit == FitTransformItem::kFitToCanvas) {
    return canvasFitReference(project.canvas());
  }
  if (!layers) {
    return {};
  }
  if (fit == FitTransformItem::kFitToBackground) {
    const std::shared_ptr<ImageLayer> background = layers->currentBackgroundLayer();
    const ImageLayerSettingsPtr settings = background ? layers->currentLayerSettings(kBackgroundLayer) : nullptr;
    // An item exists only if settings do, and those are fetched only with a background, so the
    // dereference of background below is never reached with a null pointer. An unusable image
    // withholds just the size and mirroring; position and rotation still count.
    const auto item = settings ? transformationItemOf(settings->transformList()) : nullptr;
    return layerFitReference(item.get(), background ? background->size() : QSize(),
                             item && imageUsable(*background));
  }
  // Every value other than canvas and background ends up here, so callers check the range with
  // isFitTarget first. The settings are read independently of the layer lookup: if the layer is
  // not found, its position and rotation are still used, with the size unknown.
  const ForegroundImageLayerSettingsPtr settings = layers->currentForegroundSettings();
  const auto item = settings ? transformationItemOf(settings->transformList()) : nullptr;
  const QUuid& id = layers->currentForegroundId();
  const std::shared_ptr<ForegroundImageLayer> foreground = id.isNull() ? nullptr : layers->foregroundLayer(id);
  return layerFitReference(item.get(), foreground ? foreground->size() : QSize(), foreground != nullptr);
}

bool isFitTarget(int fit) { return fit >= FitTransformItem::kFitToCanvas && fit <= FitTransformItem::kFitToForeground; }

}  // namespace

void buildLayerTransform(const TransformationTransformItem* item, unsigned imageWidth, unsigned imageHeight,
                         unsigned canvasWidth, unsigned canvasHeight, QTransform& t, OvDownsampleFactor level) {
  if (!item) {
    return;
  }
  const double s = orv::image::downsampleScale(level);
  // The absolute value lets a mirrored image reach as far as an unmirrored one. Single precision
  // can decide the truncated pixel: scale 0.7 is slightly less as a float, so a 20 pixel image on
  // a 1000 pixel canvas at s = 1 gives 506, where double precision would give 507. The scale that
  // is drawn stays double.
  const double ax = std::fabs(singlePrecision(item->scaleX()));
  const double ay = std::fabs(singlePrecision(item->scaleY()));
  // The reach is truncated to whole pixels before the position scales it;
  // factors from a file may be huge or NaN, so the conversion is clamped.
  const int reachX = clampToInt(double(canvasWidth) * s * 0.5 + ax * double(imageWidth) * 0.5, INT_MIN, INT_MAX);
  const int reachY = clampToInt(double(canvasHeight) * s * 0.5 + ay * double(imageHeight) * 0.5, INT_MIN, INT_MAX);
  // QTransform puts each new step in front of the earlier ones, so points pass through these calls
  // from the last to the first: centred, scaled, rotated, moved. With s = 1, a canvas 1000 wide
  // and an image 400 wide at scale 0.5, the reach is 500 + 100 = 600; position 1 then makes the
  // image span 500 to 700, starting right at the canvas edge.
  t.translate(double(reachX) * item->translateX(), double(reachY) * item->translateY());
  t.rotate(item->rotation());
  t.scale(item->scaleX(), item->scaleY());
  t.translate(-double(imageWidth) * 0.5, -double(imageHeight) * 0.5);
}

void projectCanvasTransform(const Canvas& canvas, QTransform& t, OvDownsampleFactor level) {
  const double s = orv::image::downsampleScale(level);
  // |s| <= 1, so the scaled int values truncate within int.
  t.translate(int(canvas.viewOriginX() * s), int(canvas.viewOriginY() * s));
  // The position is truncated before the zoom multiplies it. With s = 0.5, view origin 101,
  // position 31 and zoom 2, the canvas starts at 50 + 15 * 2 = 80.
  t.scale(canvas.scale(), canvas.scale());
  t.translate(int(canvas.positionX() * s), int(canvas.positionY() * s));
}

void projectCanvasTransform(const std::shared_ptr<Project>& project, QTransform& t, OvDownsampleFactor level) {
  if (project) {
    projectCanvasTransform(project->canvas(), t, level);
  }
}

QTransform canvasLayerTransform(const std::weak_ptr<Project>& project, const QSize& imageSize,
                                const TransformList& list, OvDownsampleFactor level) {
  // Callers hold the project while they render; one that is already gone
  // places nothing.
  const std::shared_ptr<Project> locked = project.lock();
  if (!locked) {
    return QTransform();
  }
  // The locked pointer keeps the project, and with it this canvas reference, alive until the
  // matrix is built.
  return canvasLayerTransform(locked->canvas(), imageSize, list, level);
}

QTransform canvasLayerTransform(const Canvas& canvas, const QSize& imageSize, const TransformList& list,
                                OvDownsampleFactor level) {
  QTransform t;
  const auto item = transformationItemOf(list);
  if (item) {
    // The canvas placement must go in first so that it acts last, on points the layer's placement
    // has already moved. Without an item it is left out too.
    projectCanvasTransform(canvas, t, level);
    // A negative size from outside counts as empty.
    buildLayerTransform(item.get(), unsigned(std::max(0, imageSize.width())), unsigned(std::max(0, imageSize.height())),
                        unsigned(std::max(0, canvas.width())), unsigned(std::max(0, canvas.height())), t, level);
  }
  return t;
}

QTransform outputLayerTransform(const QSize& imageSize, const QSize& centreSize, const QSize& canvasSize,
                                const TransformList& list) {
  QTransform t;
  const auto item = transformationItemOf(list);
  if (item) {
    // The centre is not rounded: a picture 101 wide is centred at 50.5. Neither zoom nor view
    // origin enters here.
    t.translate(centreSize.width() * 0.5, centreSize.height() * 0.5);
    buildLayerTransform(item.get(), unsigned(std::max(0, imageSize.width())), unsigned(std::max(0, imageSize.height())),
                        unsigned(std::max(0, canvasSize.width())), unsigned(std::max(0, canvasSize.height())), t,
                        orv::image::OvDownsampleFull);
  }
  return t;
}

FitReference canvasFitReference(const Canvas& canvas) {
  FitReference reference;
  reference.width = canvas.width();
  reference.height = canvas.height();
  return reference;
}

FitReference layerFitReference(const TransformationTransformItem* placement, const QSize& layerSize, bool sizeKnown) {
  FitReference reference;
  if (!placement) {
    return reference;
  }
  reference.translateX = placement->translateX();
  reference.translateY = placement->translateY();
  reference.rotation = placement->rotation();
  if (sizeKnown && layerSize.width() >= 1 && layerSize.height() >= 1) {
    // A NaN or negative product counts as no size (0), a huge one stops at INT_MAX.
    reference.width = clampToInt(layerSize.width() * std::fabs(placement->scaleX()), 0, INT_MAX);
    // Truncation can leave 0 even for a real layer: width 1 at scale 0.4 becomes 0, which a later
    // fit treats as an unknown size.
    reference.height = clampToInt(layerSize.height() * std::fabs(placement->scaleY()), 0, INT_MAX);
    // The sign is kept apart because the sizes above are absolute; 300 at scale -0.5 becomes 150
    // and mirrored.
    reference.mirroredX = placement->scaleX() < 0.0;
    reference.mirroredY = placement->scaleY() < 0.0;
  }
  return reference;
}

bool fitTransformationItem(const FitReference& reference, const QSize& layerSize,
                           TransformationTransformItem& placement) {
  double scaleX = 1.0;
  double scaleY = 1.0;
  // One missing dimension leaves both axes at scale 1 and drops the mirroring as well. Otherwise a
  // 150 x 80 reference over a 300 x 200 layer gives 0.5 and 0.4.
  if (layerSize.width() >= 1 && layerSize.height() >= 1 && reference.width >= 1 && reference.height >= 1) {
    // Stretched to the reference's size on each axis, whatever the aspect ratio.
    scaleX = double(reference.width) / layerSize.width();
    scaleY = double(reference.height) / layerSize.height();
    if (reference.mirroredX) scaleX = -scaleX;
    if (reference.mirroredY) scaleY = -scaleY;
  }
  bool changed = false;
  // The three groups are checked independently, so a layer that differs only in rotation has only
  // its rotation written.
  if (!(placement.translateX() == reference.translateX && placement.translateY() == reference.translateY)) {
    placement.setTranslateX(reference.translateX);
    placement.setTranslateY(reference.translateY);
    changed = true;
  }
  if (!(placement.scaleX() == scaleX && placement.scaleY() == scaleY)) {
    placement.setScaleX(scaleX);
    placement.setScaleY(scaleY);
    changed = true;
  }
  if (!(placement.rotation() == reference.rotation)) {
    placement.setRotation(reference.rotation);
    changed = true;
  }
  return changed;
}

bool applyLayerFit(const std::shared_ptr<Project>& project, int fit) {
  const std::shared_ptr<LayerManager> layers = project ? project->layerManager() : nullptr;
  const std::shared_ptr<ImageLayer> overlay = layers ? layers->overlayLayer() : nullptr;
  // An overlay implies a layer manager and a project, so both can be dereferenced below.
  if (!overlay || !isFitTarget(fit)) {
    return false;
  }
  const FitReference reference = fitReference(*project, fit);
  const ImageLayerSettingsPtr settings = layers->currentLayerSettings(kOverlayLayer);
  const auto item = settings ? transformationItemOf(settings->transformList()) : nullptr;
  return item && fitTransformationItem(reference, overlay->size(), *item);
}

bool applyLayerFit(const std::shared_ptr<Project>& project, const std::shared_ptr<ImageLayer>& layer) {
  const std::shared_ptr<LayerManager> layers = project ? project->layerManager() : nullptr;
  if (!layer || !layers) {
    return false;
  }
  const ImageLayerSettingsPtr settings = layers->layerSettings(layer->id());
  const auto fitItem = settings ? fitItemOf(settings->transformList()) : nullptr;
  // The range is checked before fitReference, which would take an unknown value for the
  // foreground.
  if (!fitItem || !isFitTarget(fitItem->fit())) {
    return false;
  }
  const FitReference reference = fitReference(*project, fitItem->fit());
  const auto item = transformationItemOf(settings->transformList());
  return item && fitTransformationItem(reference, layer->size(), *item);
}

std::shared_ptr<TransformationTransformItem> toTransformationItem(const std::shared_ptr<AbstractTransformItem>& item) {
  // The result shares ownership with the argument, so changes made through it reach the same
  // object.
  return std::dynamic_pointer_cast<TransformationTransformItem>(item);
}

std::shared_ptr<FitTransformItem> toFitItem(const std::shared_ptr<AbstractTransformItem>& item) {
  return std::dynamic_pointer_cast<FitTransformItem>(item);
}

std::shared_ptr<TransformationTransformItem> transformationItemOf(const TransformList& list) {
  TransformItemPtr item;
  // The item is used only when the lookup returns 0; an entry of another class still comes back
  // empty from the cast.
  if (list.item(kTransformationTransformItem, item) != 0) {
    return {};
  }
  return toTransformationItem(item);
}

std::shared_ptr<FitTransformItem> fitItemOf(const TransformList& list) {
  TransformItemPtr item;
  if (list.item(kFitTransformItem, item) != 0) {
    return {};
  }
  return toFitItem(item);
}

}  // namespace mtr::app
