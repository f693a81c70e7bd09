#pragma once

#include <QPointF>
#include <QRect>
#include <QSize>
#include <QTransform>

#include <memory>

#include "app/items/abstracttransformitem.h"
#include "imaging/core/imagelayout.h"
#include "imaging/core/ovimage8.h"

namespace mtr::app {

class Canvas;
class FitTransformItem;
class ImageLayer;
class Project;
class TransformList;
class TransformationTransformItem;

// ((left + right) / 2, (top + bottom) / 2) with Qt's inclusive right and
// bottom, unrounded: the vignette's centre.
using orv::image::rectCenterF;

// Appends a layer's placement to t: the image is centred on the origin,
// scaled (mirrored by a negative factor), rotated by the item's degrees and
// moved by its position, where a position of +-1 puts the image's centre half
// the canvas plus half the scaled image away, just outside the canvas edge.
// The canvas term is measured at the level's scale; the image is already the
// image of that level. Nothing happens when item is null.
void buildLayerTransform(const TransformationTransformItem* item, unsigned imageWidth, unsigned imageHeight,
                         unsigned canvasWidth, unsigned canvasHeight, QTransform& t,
                         orv::image::OvDownsampleFactor level);

// Appends the editing view's placement of the canvas at a preview level to t:
// the view origin and the canvas position scaled by the level and truncated,
// the zoom between them (the rule of Canvas::transformFor).
void projectCanvasTransform(const Canvas& canvas, QTransform& t, orv::image::OvDownsampleFactor level);

// The same for the canvas of a project; nothing for an empty pointer.
void projectCanvasTransform(const std::shared_ptr<Project>& project, QTransform& t,
                            orv::image::OvDownsampleFactor level);

// Layer image pixels to canvas-view pixels at a preview level; the identity
// when the list has no transformation item, or when the project is gone.
QTransform canvasLayerTransform(const std::weak_ptr<Project>& project, const QSize& imageSize,
                                const TransformList& list, orv::image::OvDownsampleFactor level);
QTransform canvasLayerTransform(const Canvas& canvas, const QSize& imageSize, const TransformList& list,
                                orv::image::OvDownsampleFactor level);

// Layer image pixels to output pixels at full resolution: the layer placed
// about the centre of a centreSize picture, its position measured against
// canvasSize. The identity when the list has no transformation item.
QTransform outputLayerTransform(const QSize& imageSize, const QSize& centreSize, const QSize& canvasSize,
                                const TransformList& list);

// What a layer is fitted to: a size (0 when unknown), mirroring, position
// and rotation. The start values are those of a missing reference.
struct FitReference {
  int width = 0;
  int height = 0;
  bool mirroredX = false;
  bool mirroredY = false;
  double translateX = 0.0;
  double translateY = 0.0;
  double rotation = 0.0;
};

// The canvas as a fitting reference: its size, centred, unrotated.
FitReference canvasFitReference(const Canvas& canvas);

// A placed layer as a fitting reference: the position and rotation of its
// transformation item (none: the start values), and, when sizeKnown and the
// layer's size is at least 1 x 1, its scaled size trunc(size x |scale|) and
// the mirroring of negative factors.
FitReference layerFitReference(const TransformationTransformItem* placement, const QSize& layerSize, bool sizeKnown);

// Rewrites a layer's transformation item so that the layer lies exactly over
// the reference: same position, rotation and mirroring, its size stretched to
// the reference's (scale 1 where either size is unknown). Position, scale and
// rotation are compared exactly (a NaN always differs) and assigned as the
// pairs (translateX, translateY), (scaleX, scaleY) and rotation. True when
// anything was set.
bool fitTransformationItem(const FitReference& reference, const QSize& layerSize,
                           TransformationTransformItem& placement);

// Fits the overlay layer by `fit` (0 the canvas, 1 the current background,
// 2 the current foreground; any other value fits nothing), rewriting its
// transformation item as the current photo sees it. True when it changed.
bool applyLayerFit(const std::shared_ptr<Project>& project, int fit);
// Fits an image layer by its own fit item, in its settings as the current
// photo sees them. True when its transformation item changed.
bool applyLayerFit(const std::shared_ptr<Project>& project, const std::shared_ptr<ImageLayer>& layer);

// Checked down-casts; empty when the item is of the other kind.
std::shared_ptr<TransformationTransformItem> toTransformationItem(const std::shared_ptr<AbstractTransformItem>& item);
std::shared_ptr<FitTransformItem> toFitItem(const std::shared_ptr<AbstractTransformItem>& item);

// The transformation (type 0) or fit (type 1) item of a list, or empty.
std::shared_ptr<TransformationTransformItem> transformationItemOf(const TransformList& list);
std::shared_ptr<FitTransformItem> fitItemOf(const TransformList& list);

}  // namespace mtr::app
