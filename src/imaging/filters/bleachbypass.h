#pragma once

#include <array>

#include "imaging/core/abstractrenderer.h"
#include "imaging/core/ovimage8.h"

namespace orv::image {

class BlendTable;

// Skipped bleach of film processing: each channel is overlaid with a
// contrast-curved grey of the pixel, then the saturation is scaled in HSV.
class BleachBypassRenderer : public AbstractRenderer {
public:
  // tables must be precomputed: every worker reads the overlay table.
  BleachBypassRenderer(double contrast, double saturation, double strength, const BlendTable* tables);

  int mode() const override { return 0; }
  void prepare(OvAbstractImage* source) override;
  void renderSlice(OvAbstractImage* source, OvAbstractImage* destination, uchar threadIndex,
                   uchar threadCount) override;

  const std::array<uchar, 256>& contrastTable() const { return contrastTable_; }

private:
  double contrast_;
  double saturation_;
  double strength_;
  const BlendTable* tables_;
  std::array<uchar, 256> contrastTable_{};
  // 1 / i for i = 1 .. 255 (entry 0 is never read).
  std::array<double, 256> reciprocal_{};
};

}  // namespace orv::image
