#pragma once

#include <array>

#include "imaging/core/abstractrenderer.h"
#include "imaging/core/ovimage8.h"

namespace orv::image {

// Three-strip colour film: each channel is reduced where the other two
// stand out, through one curve per channel made from its strength.
class ThreeStripColorRenderer : public AbstractRenderer {
public:
  ThreeStripColorRenderer(double redStrength, double greenStrength, double blueStrength);

  int mode() const override { return 0; }
  void prepare(OvAbstractImage* source) override;
  void renderSlice(OvAbstractImage* source, OvAbstractImage* destination, uchar threadIndex,
                   uchar threadCount) override;

  const std::array<int, 256>& redCurve() const { return redCurve_; }

private:
  double redStrength_;
  double greenStrength_;
  double blueStrength_;
  std::array<int, 256> redCurve_{};
  std::array<int, 256> greenCurve_{};
  std::array<int, 256> blueCurve_{};
};

}  // namespace orv::image
