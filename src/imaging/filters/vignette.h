#pragma once

#include <QRect>

#include <array>

#include "imaging/core/abstractrenderer.h"
#include "imaging/core/colorspace.h"
#include "imaging/core/ovimage8.h"

namespace orv::image {

class BlendTable;

// Tints the image toward a colour outside an ellipse inscribed in a
// rectangle, with a soft edge shaped by a power curve. The effect runs in
// place on the layer image, where only the rectangle (clipped to the image)
// is written, and never alpha; into another image the rest is copied.
class VignetteRenderer : public AbstractRenderer {
public:
  // Samples of the edge curve across the soft edge.
  static constexpr int kCurveSteps = 1000;

  // bounds are at the chain's preview level.
  VignetteRenderer(const Rgb8& color, double horizontalStretch, double verticalStretch, double softness,
                   double curvature, double opacity, const QRect& bounds, OvDownsampleFactor level,
                   const BlendTable* tables);

  int mode() const override { return 0; }
  void prepare(OvAbstractImage* source) override;
  void renderSlice(OvAbstractImage* source, OvAbstractImage* destination, uchar threadIndex,
                   uchar threadCount) override;

  const QRect& bounds() const { return bounds_; }
  double horizontalStretch() const { return horizontalStretch_; }
  double verticalStretch() const { return verticalStretch_; }
  double softness() const { return softness_; }
  const std::array<uchar, kCurveSteps + 1>& curveTable() const { return curveTable_; }

private:
  uchar colorRed_;
  uchar colorGreen_;
  uchar colorBlue_;
  double horizontalStretch_;
  double verticalStretch_;
  double softness_;
  double curvature_;
  double opacity_;
  QRect bounds_;
  std::array<uchar, kCurveSteps + 1> curveTable_{};
};

}  // namespace orv::image
