#pragma once

#include "imaging/core/abstractrenderer.h"
#include "imaging/core/ovimage8.h"

namespace orv::image {

// Gives every pixel one hue, keeping its saturation and lightness, mixed
// with the source colour by a strength. Greys have no hue and stay as they are.
class HueColorizeRenderer : public AbstractRenderer {
public:
  // hue in degrees, 0..360; sourceWeight = 1 - strength.
  HueColorizeRenderer(double hue, double sourceWeight);

  int mode() const override { return 0; }
  void prepare(OvAbstractImage* /*source*/) override {}
  void renderSlice(OvAbstractImage* source, OvAbstractImage* destination, uchar threadIndex,
                   uchar threadCount) override;

  double hue() const { return hue_; }
  double sourceWeight() const { return sourceWeight_; }

private:
  double hue_;
  double sourceWeight_;
};

}  // namespace orv::image
