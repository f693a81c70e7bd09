#pragma once

#include <array>

#include "imaging/core/abstractrenderer.h"

namespace orv::image {

// The "Saturation" filter: scales each pixel's saturation in the HSV model
// by `saturation` (0..2), the result limited to 1; 0 makes every pixel the
// grey of its largest component. Alpha is copied.
class SaturationRenderer : public AbstractRenderer {
public:
  explicit SaturationRenderer(double saturation);

  int mode() const override { return 0; }
  void prepare(OvAbstractImage* source) override;
  void renderSlice(OvAbstractImage* source, OvAbstractImage* destination, uchar threadIndex,
                   uchar threadCount) override;

private:
  double saturation_;
  // Entry i + 255 = 1 / i for i = -255..255; only 1..255 are read.
  std::array<double, 511> reciprocalOfDifference_{};
  // Entry i = 1 / i; only 1..255 are read.
  std::array<double, 256> reciprocalOfValue_{};
};

}  // namespace orv::image
