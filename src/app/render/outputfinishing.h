#pragma once

#include <QImage>
#include <QSize>
#include <QUuid>

#include <functional>
#include <memory>

#include "app/project/foregroundimagelayersettings.h"
#include "app/render/renderprocessor.h"
#include "app/render/textlayout.h"
#include "imaging/core/ovimage8.h"

namespace orv::image {
class BlendTable;
}

namespace mtr::app {

class ImageLayer;
class Project;
class ShadowCastFilterItem;


// Draws the shadow that the foreground casts onto `target`, below the
// foreground: layerImage's alpha (the keyed, masked foreground in its own
// image space) projected onto the item's quad, blurred and coloured.
// fullResolution: target is the output's work image (canvas plus margin,
// canvas origin at its centre); otherwise the screen-sized preview composite
// at `level` under the canvas view. 0; 20 the settings hold no crop item; 22
// no transformation item; 44 the shadow compositor failed.
int runShadowCast(const std::shared_ptr<ShadowCastFilterItem>& item, const ForegroundImageLayerSettings& settings,
                  const orv::image::OvImage8Ptr& layerImage, orv::image::OvImage8* target,
                  const std::shared_ptr<Project>& project, const orv::image::BlendTable* tables,
                  orv::image::OvDownsampleFactor level, bool fullResolution);

// Draws the enabled text items of the photo's settings onto `image`, a
// 32-bit ARGB picture of the canvas with `margin` pixels on every side. The
// image's resolution is set to 96 dpi first, so point sizes mean the same on
// every machine.
void renderTextItems(const std::shared_ptr<Project>& project, QImage& image, int margin, const QUuid& foregroundId);

// Lays a 32-bit ARGB picture over opaque white, in place; false when memory
// ran out (the picture is then not flattened, or null).
bool flattenOnWhite(const orv::image::BlendTable* tables, QImage& image);

// The recorded size of a layer as an output render sees it.
using LayerSizeLookup = std::function<QSize(const ImageLayer&)>;

// Fitting the overlay (fitOverlayForOutput) or a plain layer
// (fitLayerForOutput) by its own fit item to the output's canvas, background
// or foreground. Nothing is written: true, with the placement the layer's
// transformation item (as the foreground sees it) would receive, when the
// layer has a fit item that fits it to something and a transformation item.
bool fitOverlayForOutput(const std::shared_ptr<Project>& project, const std::shared_ptr<ImageLayer>& foreground,
                         const std::shared_ptr<ImageLayer>& background, int canvasWidth, int canvasHeight,
                         const LayerSizeLookup& sizeOf, OutputWriteBack::Placement& placement);
bool fitLayerForOutput(const std::shared_ptr<Project>& project, const std::shared_ptr<ImageLayer>& layer,
                       const std::shared_ptr<ImageLayer>& foreground, const std::shared_ptr<ImageLayer>& background,
                       int canvasWidth, int canvasHeight, const LayerSizeLookup& sizeOf,
                       OutputWriteBack::Placement& placement);

}  // namespace mtr::app
