#pragma once

#include <QPoint>
#include <QRect>

#include <cstdint>
#include <memory>

#include "imaging/compositors/abstractcompositor.h"
#include "imaging/core/ovimage8.h"

namespace orv::image {

class BlendTable;
struct CompositorData;
struct ShadowColor;

class OvAbstractImageCompositor {
public:
  virtual ~OvAbstractImageCompositor() = default;
  virtual OvImage8* target() const = 0;
  virtual std::uint16_t layerCount() const = 0;
  virtual int clear() = 0;
  virtual int process() = 0;
};

// Lays layers onto a target image in place, one layer compositor after the
// other, each on one worker per processor over disjoint pixel ranges. The
// caller keeps the target, every layer image and the blend tables alive
// until the compositor is destroyed; no public call lets an exception out.
class OvImageCompositor : public OvAbstractImageCompositor {
public:
  // Full resolution. Only a plain pointer to the target is kept.
  OvImageCompositor(const OvImage8Ptr& target, double opacity, const BlendTable* tables);
  // An opacity below 1 scales the target's own alpha once, here.
  OvImageCompositor(OvImage8* target, double opacity, const BlendTable* tables, OvDownsampleFactor level);
  ~OvImageCompositor() override;

  OvImageCompositor(const OvImageCompositor&) = delete;
  OvImageCompositor& operator=(const OvImageCompositor&) = delete;

  OvImage8* target() const override;
  std::uint16_t layerCount() const override;
  int clear() override;
  int process() override;

  // Add operations, each defined beside the layer compositor it creates.
  // alphaMode 1 copies the layer pixel where the result would be fully
  // transparent, 2 keeps the target pixel there.
  int addLayer(const OvImage8Ptr& layer, double opacity, int alphaMode);
  int addLayerImage(OvImage8* layer, double opacity, int alphaMode);
  // A layer of any size with its top-left pixel at `at` in the target,
  // transparent black around it (see LayerCompositor).
  int addPlacedLayerImage(OvImage8* layer, const QPoint& at, double opacity, int alphaMode);
  // Corners in target pixels; crop in layer pixels with x2, y2 one past the
  // last column and row. Colour travels as red, green, blue.
  int addShadowCast(OvImage8* layer, const QRect& crop, const QPoint& topLeft, const QPoint& topRight,
                    const QPoint& bottomRight, const QPoint& bottomLeft, unsigned blur, double opacity,
                    const ShadowColor& color, int blendMode, bool keepTargetAlpha, OvDownsampleFactor level);
  int addLightSpill(OvImage8* layer, int radius, double opacity, int blendMode, int tag);

private:
  std::unique_ptr<CompositorData> d;
};

// What one worker of a compositor step receives.
struct CompositeThreadData {
  uchar threadIndex = 0;
  uchar threadCount = 0;
  OvImage8* target = nullptr;
  AbstractCompositorPtr compositor;
};

// Runs the record's compositeSlice; 0, or the code of the exception that
// escaped it (1001 for a type outside the table). A null record gives 0.
int compositeThreadMain(CompositeThreadData* record);

// Runs compositor->compositeSlice on `count` new threads (the caller only
// waits) and returns the last non-zero worker code in join order. Throws
// std::runtime_error("Cannot create thread") or ("Cannot join thread"), but
// only after every worker already started has been joined.
int runCompositeWorkers(const AbstractCompositorPtr& compositor, OvImage8* target, int count);

// Scales every alpha byte of an 8-bit BGRA image to trunc(alpha x opacity),
// limited to 0..255, on the calling thread; colours stay. Any other image is
// left alone.
void applyOpacity(OvAbstractImage& image, double opacity);

}  // namespace orv::image
