#pragma once

#include <QRect>

#include "imaging/core/abstractrenderer.h"
#include "imaging/core/ovimage8.h"

namespace orv::image {

class BlendTable;

// The soft focus effect: a blurred copy is blended onto the image in a
// chosen blend mode, weighted by the blurred alpha times `opacity`, and the
// result is laid over the destination pixel with alpha compositing. Modes
// outside 0..13 act as normal. Run in place (the render pipeline's use), a
// partly transparent pixel becomes more opaque: alpha 128 turns 192.
class SoftFocusRenderer : public AbstractRenderer {
public:
  // Throws std::invalid_argument without blend tables: the compositing reads them.
  SoftFocusRenderer(int blendMode, int radius, double opacity, const QRect& bounds, double scale,
                    OvDownsampleFactor level, const BlendTable* tables);

  int mode() const override { return 1; }
  void prepare(OvAbstractImage* source) override;
  void renderSlice(OvAbstractImage* source, OvAbstractImage* destination, uchar threadIndex,
                   uchar threadCount) override;
  void releaseScratch() override;

private:
  int blendMode_;
  int radius_;
  double opacity_;
  QRect bounds_;
  double scale_;
  OvDownsampleFactor level_;
  const BlendTable* tables_;
  OvImage8Ptr blurred_;
};

}  // namespace orv::image
