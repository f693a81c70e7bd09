#pragma once

#include <array>

#include "imaging/core/abstractrenderer.h"

namespace orv::image {

// Adds brightness x 255 (truncated) to the bytes that colorOrAlpha selects:
// 3 alpha only, 4 blue, green and red, 5 all four; results limited to 0..255.
class BrightnessRenderer : public AbstractRenderer {
public:
  BrightnessRenderer(double brightness, int colorOrAlpha);

  int mode() const override { return 0; }
  void prepare(OvAbstractImage* source) override;
  void renderSlice(OvAbstractImage* source, OvAbstractImage* destination, uchar threadIndex,
                   uchar threadCount) override;

  const std::array<uchar, 256>& table() const { return table_; }

private:
  double brightness_;
  int colorOrAlpha_;
  std::array<uchar, 256> table_{};
};

}  // namespace orv::image
