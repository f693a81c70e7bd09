#pragma once

#include "imaging/core/abstractrenderer.h"

namespace orv::image {

// Turns every hue by `hueShift` degrees (360 - the filter's hue) in the
// integer HSL model and blends with the source: each of blue, green and red
// becomes (source - shifted) x sourceWeight + shifted. Greys keep their
// colour; alpha is copied.
class HueShiftRenderer : public AbstractRenderer {
public:
  HueShiftRenderer(double hueShift, double sourceWeight);

  int mode() const override { return 0; }
  void prepare(OvAbstractImage* /*source*/) override {}
  void renderSlice(OvAbstractImage* source, OvAbstractImage* destination, uchar threadIndex,
                   uchar threadCount) override;

private:
  double hueShift_;
  double sourceWeight_;
};

}  // namespace orv::image
