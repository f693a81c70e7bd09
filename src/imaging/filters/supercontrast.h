#pragma once

#include <array>

#include "imaging/core/abstractrenderer.h"

namespace orv::image {

// The "Levels" filter and the "Alpha Levels" key: the selected channels go
// through a 256-entry levels table that stretches blackLevel..whiteLevel
// (fractions of 255) over the full range.
//
// colorOrAlpha: 3 alpha only, 4 blue, green and red only, 5 all four bytes;
// any other value writes nothing.
class SuperContrastRenderer : public AbstractRenderer {
public:
  SuperContrastRenderer(double blackLevel, double whiteLevel, int colorOrAlpha);

  int mode() const override { return 0; }
  void prepare(OvAbstractImage* source) override;
  void renderSlice(OvAbstractImage* source, OvAbstractImage* destination, uchar threadIndex,
                   uchar threadCount) override;

  const std::array<uchar, 256>& table() const { return table_; }

private:
  double blackLevel_;
  double whiteLevel_;
  int colorOrAlpha_;
  std::array<uchar, 256> table_{};
};

}  // namespace orv::image
