#pragma once

#include <array>

#include "imaging/core/abstractrenderer.h"

namespace orv::image {

// Multiplies red, green and blue by their own factor (0..2 each), truncating
// and limiting to 255; alpha is copied.
class ColorBalanceRenderer : public AbstractRenderer {
public:
  ColorBalanceRenderer(double red, double green, double blue);

  int mode() const override { return 0; }
  void prepare(OvAbstractImage* source) override;
  void renderSlice(OvAbstractImage* source, OvAbstractImage* destination, uchar threadIndex,
                   uchar threadCount) override;

  const std::array<uchar, 256>& redTable() const { return redTable_; }
  const std::array<uchar, 256>& greenTable() const { return greenTable_; }
  const std::array<uchar, 256>& blueTable() const { return blueTable_; }

private:
  double red_;
  double green_;
  double blue_;
  std::array<uchar, 256> redTable_{};
  std::array<uchar, 256> greenTable_{};
  std::array<uchar, 256> blueTable_{};
};

}  // namespace orv::image
