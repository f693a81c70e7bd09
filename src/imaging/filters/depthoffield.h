#pragma once

#include <QPointF>
#include <QRect>

#include <array>

#include "imaging/core/abstractrenderer.h"
#include "imaging/core/ovimage8.h"

namespace orv::image {

class BlendTable;

// A shallow depth of field: pixels near a focus line (type 0) or the focus
// point (type 1) stay sharp; beyond `spread` (a fraction of distanceScale
// pixels) they fade into a blurred copy over `range`, along a half-cosine.
// Any other type leaves every distance 0. All four channels are mixed, alpha
// included. Bands are rows.
//
// The focus point arrives with its y negated, as the render pipeline hands
// it over; the line runs through it in the direction (sin angle, -cos angle)
// of the image, so angle 90 gives a horizontal sharp band.
class DepthOfFieldRenderer : public AbstractRenderer {
public:
  // transparency is limited to 0..1 (NaN counts as 0); range below 0.001 is
  // raised to it.
  DepthOfFieldRenderer(int type, const QPointF& focus, double angle, int radius, double spread, double range,
                       double transparency, double distanceScale, const QRect& bounds, double scale,
                       OvDownsampleFactor level, const BlendTable* tables);

  int mode() const override { return 0; }
  void prepare(OvAbstractImage* source) override;
  void renderSlice(OvAbstractImage* source, OvAbstractImage* destination, uchar threadIndex,
                   uchar threadCount) override;
  void releaseScratch() override;

  static constexpr int kWeightSteps = 1000;
  const std::array<uchar, kWeightSteps + 1>& weightTable() const { return weightTable_; }

private:
  int type_;
  double focusX_;
  double focusY_;
  double lineX_;
  double lineY_;
  double angle_;
  int radius_;
  double spread_;
  double range_;
  double opacity_;
  double distanceScale_;
  QRect bounds_;
  double scale_;
  OvDownsampleFactor level_;
  const BlendTable* tables_;
  double lineLength_;
  std::array<uchar, kWeightSteps + 1> weightTable_{};
  OvImage8Ptr blurred_;
};

}  // namespace orv::image
