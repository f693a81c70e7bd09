#include "imaging/filters/vignette.h"

#include "imaging/core/unitmath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "imaging/core/chaindata.h"
#include "imaging/core/imagelayout.h"
#include "imaging/core/ovimageprocessor.h"

namespace orv::image {

namespace {

// The shape parameters' range, inclusive.
constexpr double kMaxShape = 2.0;
// A stretch of 0 makes the ellipse a line and divides by zero; below this
// it is a line at any image size, so raising it changes no pixel.
constexpr double kMinStretch = 1e-6;


bool isGradable(const OvAbstractImage& image) {
  return image.pixelType() == kPixelType8 && image.format() == kFormatBGRA;
}

// offset x scale, where a zero offset stays zero even for an infinite scale
// (a degenerate rectangle): the centre line is on the ellipse's axis.
double scaledOffset(double offset, double scale) { return offset == 0.0 ? 0.0 : offset * scale; }

}  // namespace

VignetteRenderer::VignetteRenderer(const Rgb8& color, double horizontalStretch, double verticalStretch,
                                   double softness, double curvature, double opacity, const QRect& bounds,
                                   OvDownsampleFactor, const BlendTable*)
    : colorRed_(color.red),
      colorGreen_(color.green),
      colorBlue_(color.blue),
      horizontalStretch_(horizontalStretch),
      verticalStretch_(verticalStretch),
      softness_(softness),
      curvature_(curvature),
      opacity_(opacity),
      bounds_(bounds) {}

void VignetteRenderer::prepare(OvAbstractImage* /*source*/) {
  for (int i = 0; i <= kCurveSteps; ++i) {
    const double v = std::pow(i / double(kCurveSteps), 1.0 / curvature_) * 255.0;
    curveTable_[i] = static_cast<uchar>(clampToInt(v, 0, 255));
  }
}

void VignetteRenderer::renderSlice(OvAbstractImage* source, OvAbstractImage* destination, uchar threadIndex,
                                   uchar threadCount) {
  if (source == nullptr || destination == nullptr || threadCount == 0 || !isGradable(*source)) {
    return;
  }
  const int width = source->width();
  const int height = source->height();
  if (width <= 0 || height <= 0 || destination->width() != width || destination->height() != height) {
    return;
  }
  const double x1 = bounds_.left();
  const double y1 = bounds_.top();
  const double x2 = bounds_.right();
  const double y2 = bounds_.bottom();
  const QPointF centre = rectCenterF(bounds_);
  const double cx = centre.x();
  const double cy = centre.y();
  const double kx = 1.0 / ((x2 - x1) * 0.5 * horizontalStretch_);
  const double ky = 1.0 / ((y2 - y1) * 0.5 * verticalStretch_);
  const double ks = 1000.0 / (softness_ * 2.0);
  const double inner = 1.0 - softness_;
  const double outer = 1.0 + softness_;

  // The vignetted area is the rectangle with each coordinate limited to the
  // image. In place (the composite effect) nothing else is written; into
  // another image, alpha and the pixels outside the area are copied from the
  // source, so that the layer does not vanish.
  const int left = std::clamp(bounds_.left(), 0, width - 1);
  const int right = std::clamp(bounds_.right(), 0, width - 1);
  const int top = std::clamp(bounds_.top(), 0, height - 1);
  const int bottom = std::clamp(bounds_.bottom(), 0, height - 1);
  const uchar* in = pixelData(*source);
  uchar* out = pixelData(*destination);
  const bool inPlace = in == out;

  // Bands of rows: of the area in place, of the whole image otherwise.
  const int bandTop = inPlace ? top : 0;
  const int bandBottom = inPlace ? bottom : height - 1;
  const int rows = bandBottom - bandTop + 1;
  if (rows <= 0) {
    return;
  }
  const auto rowsPerBand = static_cast<std::int64_t>(std::ceil(double(rows) / double(threadCount)));
  const std::int64_t first = bandTop + threadIndex * rowsPerBand;
  const std::int64_t last = std::min<std::int64_t>(first + rowsPerBand - 1, bandBottom);

  const std::size_t rowBytes = std::size_t(width) * 4;
  const int color[3] = {colorBlue_, colorGreen_, colorRed_};
  for (std::int64_t y = first; y <= last; ++y) {
    const uchar* inRow = in + std::size_t(y) * rowBytes;
    uchar* outRow = out + std::size_t(y) * rowBytes;
    if (!inPlace) {
      std::memcpy(outRow, inRow, rowBytes);
    }
    if (y < top || y > bottom) {
      continue;
    }
    const double dy = scaledOffset(cy - double(y), ky);
    for (int x = left; x <= right; ++x) {
      const double dx = scaledOffset(cx - double(x), kx);
      const double d = std::sqrt(dx * dx + dy * dy);
      int a;
      if (d < inner) {
        a = 0;
      } else if (d > outer) {
        a = 255;
      } else {
        // With softness 0 this is d = 1 exactly: 0 x infinity gives NaN,
        // which clampToInt maps to step 0, so the hard edge counts as inside.
        a = curveTable_[clampToInt((d - inner) * ks, 0, kCurveSteps)];
      }
      const int w = clampToInt(a * opacity_, 0, 255);
      const std::size_t at = std::size_t(x) * 4;
      for (int c = 0; c < 3; ++c) {
        const int value = inRow[at + c];
        // Arithmetic shift: a fall toward the colour is floored.
        outRow[at + c] = static_cast<uchar>(value + (((color[c] - value) * w) >> 8));
      }
    }
  }
}

int OvImageProcessor::addVignette(const Rgb8& color, double horizontalStretch, double verticalStretch,
                                  double softness, double curvature, double opacity, const QRect& bounds) {
  if (!inRange(horizontalStretch, 0.0, kMaxShape) || !inRange(verticalStretch, 0.0, kMaxShape) ||
      !inRange(softness, 0.0, kMaxShape) || !inRange(curvature, 0.0, kMaxShape) || !inRange(opacity, 0.0, 1.0)) {
    return kOvOutOfRange;
  }
  // Softness 0 stays: it is the wanted hard edge, and the renderer keeps
  // its one undefined point (d = 1) finite.
  const double hs = std::max(horizontalStretch, kMinStretch);
  const double vs = std::max(verticalStretch, kMinStretch);
  return d->add([&] {
    return std::make_shared<VignetteRenderer>(color, hs, vs, softness, curvature, opacity, d->scaleRect(bounds),
                                              d->level, d->tables);
  });
}

}  // namespace orv::image
