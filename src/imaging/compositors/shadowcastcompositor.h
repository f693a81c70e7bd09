#pragma once

#include <QPoint>
#include <QRect>

#include <array>
#include <vector>

#include "imaging/compositors/abstractcompositor.h"
#include "imaging/core/ovimage8.h"

namespace orv::image {

class BlendTable;

// The flat colour of a cast shadow, red, green, blue.
struct ShadowColor {
  uchar red = 0;
  uchar green = 0;
  uchar blue = 0;
};

namespace shadowcast {

// A projective mapping applied to a row vector: [x y 1] M = [X Y Z] gives
// the point (X / Z, Y / Z).
using Matrix3 = std::array<std::array<double, 3>, 3>;

struct Point2 {
  double x = 0.0;
  double y = 0.0;
};

// The mapping from the plane of a quadrilateral (top-left, top-right,
// bottom-right, bottom-left) to the unit square, its corners paired as
// bottom-left (0, 0), bottom-right (0, 1), top-right (1, 1), top-left (1, 0).
// False, and no matrix, for a degenerate quadrilateral: one with three
// corners on a line (within rounding) has no such mapping.
bool quadToSquare(const std::array<Point2, 4>& corners, Matrix3& mapping);

// Transposed cofactors: the inverse up to a factor, which the division by Z
// cancels.
Matrix3 adjoint(const Matrix3& m);

// (x, y) mapped by m; non-finite where Z is 0.
Point2 mapPoint(const Matrix3& m, double x, double y);

// The alpha byte at a fractional position, bilinear, with the edge rules of
// the shadow: near the border only some corners count, so an exact integer
// sample in the last column or the first row reads 0. Positions outside
// -2 .. size + 1 (and NaN) read 0.
int sampleAlphaBilinear(const OvImage8& image, double x, double y);

}  // namespace shadowcast

// Casts the shadow of a layer's alpha onto the target: the crop rectangle of
// the layer is mapped projectively onto a quadrilateral of the target,
// blurred, and laid on as a flat colour through a blend mode. prepare()
// builds the shadow mask on workers of its own; the banded pass only blends.
class ShadowCastCompositor : public AbstractCompositor {
public:
  // corners: top-left, top-right, bottom-right, bottom-left in target
  // pixels. crop: x1, y1, x2, y2 in layer pixels, used as stored. level 0
  // samples the layer bilinearly, any other level takes the nearest pixel.
  ShadowCastCompositor(OvImage8* layer, const QRect& crop, const std::array<QPoint, 4>& corners, int blurRadius,
                       double opacity, const ShadowColor& color, int blendMode, bool keepTargetAlpha,
                       OvDownsampleFactor level, const BlendTable* tables);
  ~ShadowCastCompositor() override;

  int mode() const override { return 1; }
  int prepare(OvImage8* target) override;
  void compositeSlice(OvImage8* target, uchar threadIndex, uchar threadCount) override;

  int blurRadius() const { return blurRadius_; }
  // The mask of the last prepare(), target width x height bytes.
  const std::vector<uchar>& shadowMask() const { return shadowMask_; }

private:
  OvImage8* layer_;
  QRect crop_;
  std::array<QPoint, 4> corners_;
  int blurRadius_;
  double opacity_;
  ShadowColor color_;
  int blendMode_;
  bool keepTargetAlpha_;
  OvDownsampleFactor level_;
  const BlendTable* tables_;
  std::vector<uchar> shadowMask_;
  int maskWidth_ = 0;
  int maskHeight_ = 0;
};

}  // namespace orv::image
