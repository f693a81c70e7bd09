/*
 * Mixes each pixel with a blurred copy of the image, by a weight that depends on its distance from
 * a focus line or point. The constructor fixes the line's geometry, and prepare() tabulates weight
 * against distance and makes the blurred copy. renderSlice() then needs only a distance and a
 * table lookup per pixel, and its row bands can run in parallel because they share nothing but
 * read-only state.
 */
#include "imaging/filters/depthoffield.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "imaging/core/chaindata.h"
#include "imaging/core/ovimageprocessor.h"
#include "imaging/filters/innerblur.h"

namespace orv::image {

namespace {

constexpr double kDegreesToRadians = 0.0174532925;
constexpr double kPiDouble = 3.14159265;
// Length of the segment that defines the focus line's direction.
constexpr double kLineStep = 10.0;
// Narrowest transition; the ramp then is a step at the spread.
constexpr double kMinRange = 0.001;

constexpr int kLinear = 0;
constexpr int kRadial = 1;

}  // namespace

DepthOfFieldRenderer::DepthOfFieldRenderer(int type, const QPointF& focus, double angle, int radius,
                                           double spread, double range, double transparency,
                                           double distanceScale, const QRect& bounds, double scale,
                                           OvDownsampleFactor level, const BlendTable* tables)
    : type_(type),
      focusX_(focus.x()),
      focusY_(focus.y()),
      angle_(angle),
      radius_(radius),
      spread_(spread),
      range_(range >= kMinRange ? range : kMinRange),
      // Outside 0..1 the weight's byte would wrap: 1.5 gave a weight of 129.
      opacity_(1.0 - (std::isnan(transparency) ? 0.0 : std::clamp(transparency, 0.0, 1.0))),
      distanceScale_(distanceScale),
      bounds_(bounds),
      scale_(scale),
      level_(level),
      tables_(tables) {
  // A second point on the focus line, in the same y-negated coordinates as the focus. Angle 90
  // moves it 10 along x and practically nothing along y, which makes the line horizontal.
  const double theta = angle_ * kDegreesToRadians;
  lineX_ = focusX_ + kLineStep * std::sin(theta);
  lineY_ = focusY_ + kLineStep * std::cos(theta);
  const double dx = lineX_ - focusX_;
  const double dy = lineY_ - focusY_;
  lineLength_ = std::sqrt(dx * dx + dy * dy);
}

void DepthOfFieldRenderer::prepare(OvAbstractImage* source) {
  // The largest weight: transparency 0 gives 255, 0.5 gives 127, and 1 gives 0, which leaves the
  // source unchanged.
  const int full = clampToInt(std::trunc(opacity_ * 255.0), 0, 255) & 0xff;
  for (int k = 0; k <= kWeightSteps; ++k) {
    const double t = double(k) / double(kWeightSteps);
    if (t < spread_) {
      weightTable_[k] = 0;
    } else if (t >= spread_ + range_ || spread_ + range_ <= kMinRange) {
      // The second test matters when the spread is 0 and the range is at its minimum: entry 0 then
      // gets the full weight, where the ramp would give it 0.
      weightTable_[k] = static_cast<uchar>(full);
    } else {
      // Rises from 0 at the spread to 1 at spread + range, slowly at first. With spread 0.2, range
      // 0.4 and full 255, t = 0.4 gives 1 - cos(45 degrees) = 0.293 and a weight of 74.
      const double ramp = 1.0 - std::cos((t - spread_) * 0.5 * (kPiDouble / range_));
      weightTable_[k] = static_cast<uchar>(clampToInt(std::trunc(ramp * double(full)), 0, 255));
    }
  }
  focus::prepareBlurredCopy(blurred_, source, false, radius_, bounds_, scale_, tables_, level_);
}

void DepthOfFieldRenderer::renderSlice(OvAbstractImage* source, OvAbstractImage* destination, uchar threadIndex,
                                       uchar threadCount) {
  const OvImage8* blurred = blurred_.get();
  // The zero test has to precede the division by threadCount below.
  if (threadCount == 0 || !focus::canMix(source, destination, blurred)) {
    return;
  }
  const int width = source->width();
  const int height = source->height();
  // Rounded up so that the bands cover every row. Height 5 over 4 threads gives 2 rows a band:
  // 0-1, 2-3, 4, and an empty last band, thanks to the limit to height.
  const auto rowsPerBand = static_cast<std::int64_t>(std::ceil(double(height) / double(threadCount)));
  const int y0 = static_cast<int>(std::min<std::int64_t>(height, threadIndex * rowsPerBand));
  const int y1 = static_cast<int>(std::min<std::int64_t>(height, (threadIndex + 1) * rowsPerBand));

  const uchar* in = pixelData(*source);
  const uchar* soft = blurred->data();
  uchar* out = pixelData(*destination);
  // The part of the line equation that is the same for every pixel.
  const double lineConstant = focusX_ * lineY_ - lineX_ * focusY_;
  for (int row = y0; row < y1; ++row) {
    const double y = row;
    const std::size_t rowStart = std::size_t(row) * width * 4;
    for (int column = 0; column < width; ++column) {
      const double x = column;
      double distance = 0.0;
      if (type_ == kLinear) {
        // Point-to-line distance with the pixel's y negated to match the focus. For focus (50,
        // -40) and angle 90, row 70 gives |-10 x 70 + 400| / 10 = 30, the rows between 70 and 40.
        distance = std::fabs((focusX_ - lineX_) * y + (focusY_ - lineY_) * x + lineConstant) / lineLength_;
      } else if (type_ == kRadial) {
        const double dx = focusX_ - x;
        // Negating focusY_ brings it back to image rows: a stored -40 is row 40.
        const double dy = -focusY_ - y;
        distance = std::sqrt(dx * dx + dy * dy);
      }
      // NaN (no distance scale, a NaN focus) counts as distance 0.
      const int k = clampToInt(std::trunc(distance / distanceScale_ * double(kWeightSteps)), 0, kWeightSteps);
      // The index is limited to the table, so pixels farther away than distanceScale_ share the
      // last entry.
      const int weight = weightTable_[k];
      const std::size_t at = rowStart + std::size_t(column) * 4;
      for (int c = 0; c < 4; ++c) {
        const int s = in[at + c];
        // The shift divides by 256 and rounds down, so the result stays between the sharp and the
        // blurred byte and needs no clamp. Even weight 255 falls just short going up: from 0
        // towards 255 it reaches 254.
        out[at + c] = static_cast<uchar>(s + (((soft[at + c] - s) * weight) >> 8));
      }
    }
  }
}

// No argument is refused here; the constructor limits transparency and range instead.
int OvImageProcessor::addDepthOfField(int type, const QPointF& focus, double angle, int radius, double spread,
                                      double range, double transparency, double distanceScale,
                                      const QRect& bounds, double scale) {
  return d->add([&] {
    return std::make_shared<DepthOfFieldRenderer>(type, focus, angle, radius, spread, range, transparency,
                                                  distanceScale, bounds, scale, d->level, d->tables);
  });
}

// The weight table survives, but rendering again needs prepare() to rebuild the blurred copy.
void DepthOfFieldRenderer::releaseScratch() {
  blurred_.reset();
}

}  // namespace orv::image
