#pragma once

#include "imaging/core/abstractrenderer.h"

namespace orv::image {

// Scales each pixel's alpha by `opacity` (0..1), truncating; blue, green and
// red are copied. Needs no prepare(), so the compositor can also run one band
// over a whole image directly, in place (source and destination the same).
class OpacityRenderer : public AbstractRenderer {
public:
  explicit OpacityRenderer(double opacity);

  int mode() const override { return 0; }
  void prepare(OvAbstractImage* /*source*/) override {}
  void renderSlice(OvAbstractImage* source, OvAbstractImage* destination, uchar threadIndex,
                   uchar threadCount) override;

  double opacity() const { return opacity_; }

private:
  double opacity_;
};

}  // namespace orv::image
