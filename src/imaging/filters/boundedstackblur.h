#pragma once

#include <QRect>

#include <vector>

#include "imaging/core/abstractrenderer.h"
#include "imaging/core/ovimage8.h"
#include "imaging/filters/stackblur.h"

namespace orv::image {

// Blurs all four channels inside a rectangle only, for the blurred copies of
// the defocus, diffuse, sharpen, depth-of-field and soft-focus renderers.
// Pixels along the inside of the rectangle's edges never feed the blur: a
// band whose width grows with the render scale is replaced by the first pixel
// inside it, so that the soft fringe a rendered layer carries at its border
// does not bleed inwards. Results are rounded to the nearest integer.
// Destination pixels outside the rectangle are not touched.
class BoundedStackBlurRenderer : public AbstractRenderer {
public:
  // bounds has inclusive corners; the radius is limited to
  // 0 .. kMaxStackBlurRadius, beyond which the sums would overflow.
  BoundedStackBlurRenderer(int radius, const QRect& bounds, double scale);
  ~BoundedStackBlurRenderer() override;

  int mode() const override { return 1; }
  // Clamps the bounds into the image and runs the horizontal pass.
  void prepare(OvAbstractImage* source) override;
  void renderSlice(OvAbstractImage* source, OvAbstractImage* destination, uchar threadIndex,
                   uchar threadCount) override;
  void releaseScratch() override;

  int radius() const { return radius_; }
  // After prepare(), the rectangle clamped into the image.
  QRect bounds() const { return bounds_; }
  double scale() const { return scale_; }

private:
  int radius_;
  QRect bounds_;
  double scale_;
  // The horizontal pass of the rectangle, four bytes a pixel (B, G, R, A).
  PixelBuffer rows_;
  int imageWidth_ = 0;
  int imageHeight_ = 0;
  bool active_ = false;
  stackblur::LinePlan columnPlan_;
};

}  // namespace orv::image
