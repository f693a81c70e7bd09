#pragma once

#include "imaging/core/abstractrenderer.h"
#include "imaging/core/ovimage8.h"

namespace orv::image {

class BlendTable;

// The "Diffuse" filter, a soft glow: a blurred copy is laid over the image
// in normal mode, weighted by the blurred alpha times `opacity` (0..1).
// Alpha is copied from the source.
class DiffuseRenderer : public AbstractRenderer {
public:
  DiffuseRenderer(int radius, double opacity, double scale, OvDownsampleFactor level, const BlendTable* tables);

  int mode() const override { return 1; }
  void prepare(OvAbstractImage* source) override;
  void renderSlice(OvAbstractImage* source, OvAbstractImage* destination, uchar threadIndex,
                   uchar threadCount) override;
  void releaseScratch() override;

private:
  int radius_;
  double opacity_;
  double scale_;
  OvDownsampleFactor level_;
  const BlendTable* tables_;
  OvImage8Ptr blurred_;
};

}  // namespace orv::image
