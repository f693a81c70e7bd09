#pragma once

#include <QRect>
#include <QSize>
#include <QString>
#include <QTransform>
#include <QUuid>

#include <atomic>
#include <memory>
#include <string>

#include "app/xml/mterr.h"
#include "imaging/core/ovimage8.h"

namespace orv::image {
class BlendTable;
}

namespace mtr::app {

class BackgroundDepthOfFieldFilterItem;
class CompositeList;
class DepthOfFieldCompositeItem;
class FilterList;
class ForegroundImageLayer;
class ImageLayer;
class KeyList;
class LayerManager;
class Project;

// Results of the chain runs of a layer render, in the application's numbering.
// No source image, or a source of width 0 and height 0.
constexpr int kMtRenderNoSource = 32;
// A chain's process failed with anything but running out of memory.
constexpr int kMtRenderChainFailed = 36;
// The source image holds a pixel type other than 8-bit.
constexpr int kMtRenderUnsupportedPixelType = 55;
// Memory ran out while rendering.
constexpr int kMtRenderOutOfMemory = 56;

// The render items of a layer turned into image-library chains and run. The
// result of an item's apply is never looked at: an item whose parameters the
// library refuses simply drops out of the picture while the rest renders.
// Only items that are both renderable and enabled take part.

// Keys the source into the destination with the key items, except spill
// suppression and light wrap, which run at stages of their own. When no item
// applies, the source is copied (a destination of another layout keeps its
// pixels). 0, 32, 36, 55 or 56. With `chain`, the signature of the chain
// that keyed what the destination holds now (empty: unknown): when it equals
// this chain's, the destination already holds this key of this source and
// nothing runs; otherwise it is this chain's after a run that succeeded and
// empty after one that failed.
int runKeyChain(std::shared_ptr<orv::image::OvImage8> source, std::shared_ptr<orv::image::OvImage8> destination,
                const KeyList& keys, const orv::image::BlendTable* tables, double sizeScale,
                orv::image::OvDownsampleFactor level, std::string* chain = nullptr,
                const std::atomic<bool>* stop = nullptr);

// The signature runKeyChain gives the chain of these key items, without
// running anything: equal to the one of a key made with them, a key of the
// same source stands in for making it again.
std::string keyChainSignature(const KeyList& keys, double sizeScale, orv::image::OvDownsampleFactor level);

// Filters the source into the destination with the filter items, except
// transparency, shadow cast and background depth of field, which the
// composite draws itself. Otherwise as runKeyChain.
int runFilterChain(std::shared_ptr<orv::image::OvImage8> source, std::shared_ptr<orv::image::OvImage8> destination,
                   const FilterList& filters, const orv::image::BlendTable* tables, double sizeScale,
                   const QSize& workingSize, orv::image::OvDownsampleFactor level);

// False when no filter item takes part, so that runFilterChain would only
// copy its source.
bool filterChainRuns(const FilterList& filters);

// Runs each composite item in place on the target, one processor per item,
// so that each works on the result of the one before; depth of field runs
// through runDepthOfField in its place in the list. 0, 36 or 56 (the first
// failing item ends the run). The target stays owned by the caller.
int runCompositeItems(const std::shared_ptr<Project>& project, orv::image::OvImage8* target, unsigned canvasWidth,
                      unsigned canvasHeight, const CompositeList& composites, const orv::image::BlendTable* tables,
                      orv::image::OvDownsampleFactor level, const QRect& bounds, double sizeScale,
                      bool fullResolution);

// The foreground as shown while pick mode is on: red-eye correction alone
// from the source into `keyed`, then the layer transform into the
// destination (the untouched source when the red-eye item does not run).
// 0, 32, 36, 55 or 56.
int runRedEyeOnlyChain(std::shared_ptr<orv::image::OvImage8> source, std::shared_ptr<orv::image::OvImage8> keyed,
                       std::shared_ptr<orv::image::OvImage8> destination, const KeyList& keys,
                       const orv::image::BlendTable* tables, double sizeScale, const QTransform& t,
                       orv::image::OvDownsampleFactor level);

// Depth of field drawn in place on a composite target. With fullResolution
// the target is the output's working image, whose centre is the canvas
// origin; otherwise the screen-sized preview placed by the canvas view at
// `level`. The background form gives 21 for an empty item, else 0; the
// composite form always 0 (the blur's own result is not looked at).
int runBackgroundDepthOfField(const std::shared_ptr<BackgroundDepthOfFieldFilterItem>& item,
                              orv::image::OvImage8* target, unsigned canvasWidth, unsigned canvasHeight,
                              const std::shared_ptr<Project>& project, double sizeScale, const QRect& bounds,
                              const orv::image::BlendTable* tables, orv::image::OvDownsampleFactor level,
                              bool fullResolution);
int runDepthOfField(const std::shared_ptr<DepthOfFieldCompositeItem>& item, orv::image::OvImage8* target,
                    unsigned canvasWidth, unsigned canvasHeight, const std::shared_ptr<Project>& project,
                    double sizeScale, const QRect& bounds, const orv::image::BlendTable* tables,
                    orv::image::OvDownsampleFactor level, bool fullResolution);

// Fills or refines the foreground's eye list before red-eye correction runs,
// from `image`, the foreground's source at full resolution. Manual mode
// measures points placed by hand and not yet measured; automatic mode runs
// detection once per photo (until its detection flag is cleared). Nothing
// happens without an active red-eye item. A detection that throws is logged
// and leaves the foreground as it was.
void prepareRedEyes(const std::shared_ptr<ForegroundImageLayer>& foreground,
                    const std::shared_ptr<orv::image::OvImage8>& image, const QString& cascadeFolder);

// Copies the foreground's eye list into its first red-eye item, enabled or
// not. Nothing happens without such an item or without that foreground.
void syncRedEyeItemEyes(const QUuid& foregroundId, const std::shared_ptr<LayerManager>& layers);

// Copies the foreground's detected key colour into its first automatic chroma
// key item, enabled or not. Nothing happens without such an item or without
// that foreground.
void syncAutoKeyColor(const QUuid& foregroundId, const std::shared_ptr<LayerManager>& layers);

// The apply method of the first spill-suppression item (enabled or not), or 0
// when there is none: 0 runs suppression at the transform stage, 1 before
// the filters.
int spillSuppressionApplyMethod(const KeyList& keys);

// Suppresses colour spill in the image in place, always at full resolution
// of the image given, with the key colour the keyers imply: the automatic
// chroma key's when it is enabled, else the colour-difference keyer's chosen
// backdrop, else the backdrop detected in the photo. 20 when the list has no
// spill-suppression item, else 0 (the suppressor's own failure is not
// reported).
int runSpillSuppression(const std::shared_ptr<ImageLayer>& layer, std::shared_ptr<orv::image::OvImage8> image,
                        const KeyList& keys, const orv::image::BlendTable* tables);

// Whether runSpillSuppression with these keys changes each pixel by its own
// bytes alone and leaves transparent black as it is: then suppressing a
// picture and laying it out with transparent black around it gives what
// suppressing the laid-out picture gives.
bool spillSuppressionKeepsClearPixels(const std::shared_ptr<ImageLayer>& layer, const KeyList& keys,
                                      const orv::image::BlendTable* tables);

}  // namespace mtr::app
