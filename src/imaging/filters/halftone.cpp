#include "imaging/filters/halftone.h"

#include "imaging/core/unitmath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "imaging/core/chaindata.h"
#include "imaging/core/ovimageprocessor.h"
#include "imaging/filters/stackblur.h"

namespace orv::image {

namespace {

// 1/255, rounded so that byte -> float -> byte is the identity.
constexpr float kDegreesPerHalfTurn = 180.0f;

// Blur radii shrink with the preview level by a table of their own: a true
// third at level 2 (not the 0.33 of other lengths), and no shrinking at all
// past level 3.
constexpr float kSmoothHalf = 0.5f;
constexpr float kSmoothThird = 0.33333334f;
constexpr float kSmoothQuarter = 0.25f;

// Dot size: the squared dot radius is 1.15 x (g v 1.1 sqrt 2)^2 less a
// constant 0.15 g^2, so that at v = 1 the dot reaches past the cell's
// corners and at v = 0 a faint dot (coverage 0.957 at its centre) remains;
// the edge is smoothed over +-0.2 g^2 around it.
constexpr float kDotArea = 1.15f;
constexpr float kDotGrowth = 1.1f;
constexpr float kSqrt2 = 1.4142135f;
constexpr float kDotShrink = 0.3f;
constexpr float kEdgeWidth = 0.2f;

// Brightness weights of the picture (blue first) and of the two colours (red first).
constexpr float kWeight033 = 0.33f;
constexpr float kWeight056 = 0.56f;
constexpr float kWeight011 = 0.11f;

// A sane frame for the grid: the renderers divide by resolution, scale and
// the canvas's sides. Resolutions below one cell become one cell; a scale
// that is not a positive finite number becomes full size (1), and a finite
// one is held within a factor of a million either way so that the cell size
// stays a finite float; an empty canvas side becomes one pixel.
constexpr double kMinScale = 1e-6;
constexpr double kMaxScale = 1e6;

void limitFrame(int& resolution, double& scale, QRect& canvas) {
  resolution = std::max(resolution, 1);
  if (!(scale > 0.0) || !std::isfinite(scale)) {
    scale = 1.0;
  }
  scale = std::min(std::max(scale, kMinScale), kMaxScale);
  const std::int64_t width = std::int64_t(canvas.right()) - canvas.left();
  const std::int64_t height = std::int64_t(canvas.bottom()) - canvas.top();
  if (width < 1 || height < 1 || width > INT32_MAX || height > INT32_MAX) {
    const int w = int(std::min<std::int64_t>(std::max<std::int64_t>(width, 1), INT32_MAX));
    const int h = int(std::min<std::int64_t>(std::max<std::int64_t>(height, 1), INT32_MAX));
    canvas = QRect(QPoint(0, 0), QPoint(w, h));
  }
}

float smoothingFactor(OvDownsampleFactor level) {
  switch (level) {
    case OvDownsampleHalf: return kSmoothHalf;
    case OvDownsampleThird: return kSmoothThird;
    case OvDownsampleQuarter: return kSmoothQuarter;
    default: return 1.0f;
  }
}

float wrapShift(double shift) {
  float s = static_cast<float>(shift);
  if (s < -0.5f) {
    s += 1.0f;
  } else if (s > 0.5f) {
    s -= 1.0f;
  }
  return s;
}


// The rotated grid over one picture of w x h pixels.
struct Grid {
  int w = 0;
  int h = 0;
  float c = 1.0f;   // cos and sin of the rotation
  float s = 0.0f;
  float m = 1.0f;   // cells per unit
  float g = 0.5f;   // half a cell, in units
  float ax = 1.0f;  // units: one unit is the longer canvas side's picture length
  float ay = 1.0f;
  const uchar* picture = nullptr;  // the sampled picture, 4 bytes a pixel, packed rows

  Grid(int width, int height, double angle, int resolution, double scale, const QRect& canvas,
       const uchar* sampled)
      : w(width), h(height), picture(sampled) {
    const float theta = static_cast<float>(angle) * kPi / kDegreesPerHalfTurn;
    c = std::cos(theta);
    s = std::sin(theta);
    const float canvasWidth = static_cast<float>(canvas.right() - canvas.left());
    const float canvasHeight = static_cast<float>(canvas.bottom() - canvas.top());
    const bool landscape = canvasWidth > canvasHeight;
    const float longSide = landscape ? canvasWidth : canvasHeight;
    const float pictureSide = static_cast<float>(landscape ? w : h);
    m = (static_cast<float>(resolution) / static_cast<float>(scale)) * (pictureSide / longSide);
    if (landscape) {
      ax = 1.0f;
      ay = static_cast<float>(w) / static_cast<float>(h);
    } else {
      ax = static_cast<float>(h) / static_cast<float>(w);
      ay = 1.0f;
    }
    g = 0.5f / m;
  }
};

// Where a pixel lies in the grid, shared by the nine cells around it.
struct GridPoint {
  float px, py;    // in units
  float qxm, qym;  // rotated into the grid, in cells
};

GridPoint gridPoint(const Grid& grid, int x, int y) {
  GridPoint p;
  p.px = static_cast<float>(x) / static_cast<float>(grid.w) / grid.ax;
  p.py = static_cast<float>(y) / static_cast<float>(grid.h) / grid.ay;
  const float qx = grid.c * p.px + grid.s * p.py;
  const float qy = -grid.s * p.px + grid.c * p.py;
  p.qxm = qx * grid.m;
  p.qym = qy * grid.m;
  return p;
}

// The cell and its eight neighbours, the cell itself first.
constexpr float kCellOffsets[9][2] = {{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {-1, 1}, {1, -1}, {-1, -1}};

// Coverage of the pixel at p by the dot of the cell (i, j) cells away, for a
// screen shifted by (sx, sy): 0 inside the dot, 1 outside. `value` turns the
// picture's pixel under the cell's centre into the dot size 0..1.
template <class Value>
float cellCoverage(const Grid& grid, const GridPoint& p, float i, float j, float sx, float sy,
                   const Value& value) {
  const float ix = std::floor(p.qxm + i);
  const float iy = std::floor(p.qym + j);
  const float ux = (ix + sx) / grid.m + grid.g;
  const float uy = (iy + sy) / grid.m + grid.g;
  const float cx = grid.c * ux - grid.s * uy;
  const float cy = grid.s * ux + grid.c * uy;
  const int column = clampToInt(static_cast<float>(grid.w) * cx * grid.ax, 0, grid.w - 1);
  const int row = clampToInt(static_cast<float>(grid.h) * cy * grid.ay, 0, grid.h - 1);
  const float v = value(grid.picture + (std::int64_t(row) * grid.w + column) * 4);

  const float radius = grid.g * v * kDotGrowth * kSqrt2;
  const float k = kDotArea * (radius * radius) - kDotShrink * grid.g * grid.g * 0.5f;
  const float e = kEdgeWidth * (grid.g * grid.g);
  const float dx = cx - p.px;
  const float dy = cy - p.py;
  const float dist2 = dx * dx + dy * dy;
  const float t = unitOrZero((dist2 - (k - e)) / ((e + k) - (k - e)));
  return (3.0f - 2.0f * t) * (t * t);
}

// The smallest coverage over the nine cells around p: dots larger than a
// cell still show across its edges.
template <class Value>
float screenCoverage(const Grid& grid, const GridPoint& p, float sx, float sy, const Value& value) {
  float smallest = cellCoverage(grid, p, kCellOffsets[0][0], kCellOffsets[0][1], sx, sy, value);
  for (int n = 1; n < 9; ++n) {
    const float coverage = cellCoverage(grid, p, kCellOffsets[n][0], kCellOffsets[n][1], sx, sy, value);
    if (coverage < smallest) {
      smallest = coverage;
    }
  }
  return smallest;
}

// The picture the dots are sized from: the source, or a blurred copy of it
// when smoothing is on. Owns the copy for the length of one render.
class SampledPicture {
public:
  SampledPicture(OvAbstractImage* source, int smoothSource, double scale, OvDownsampleFactor level,
                 unsigned workers) {
    pixels_ = pixelData(*source);
    if (smoothSource == 0) {
      return;
    }
    const float radius = static_cast<float>(scale) * static_cast<float>(smoothSource) * smoothingFactor(level);
    // A negative radius blurs nothing; the upper limit keeps the running sums exact.
    const int r = clampToInt(radius, 0, kMaxStackBlurRadius);
    if (r == 0) {
      return;
    }
    blurred_ = std::make_unique<OvImage8>(source->width(), source->height(), kFormatBGRA, true);
    StackBlurRenderer blur(r, 5);
    blur.prepare(source);
    OvImage8* target = blurred_.get();
    ThreadedForLoop(
        static_cast<int>(workers), workers,
        [&blur, source, target, workers](int i) {
          blur.renderSlice(source, target, static_cast<uchar>(i), static_cast<uchar>(workers));
        },
        false);
    pixels_ = blurred_->data();
  }

  const uchar* pixels() const { return pixels_; }

private:
  std::unique_ptr<OvImage8> blurred_;
  const uchar* pixels_ = nullptr;
};

bool canRender(const OvAbstractImage* source, const OvAbstractImage* destination) {
  return source != nullptr && destination != nullptr && source->pixelType() == kPixelType8 &&
         source->format() == kFormatBGRA && source->width() > 0 && source->height() > 0 &&
         destination->width() == source->width() && destination->height() == source->height();
}

// Shades every pixel with `shade(x, y, to)`, which writes the colour bytes,
// on row threads; the alpha is the picture's.
template <class Shade>
void renderRows(uchar* out, const uchar* alphaSource, int w, int h, unsigned workers, Shade shade) {
  ThreadedForLoop(
      h, workers,
      [&](int y) {
        uchar* to = out + std::int64_t(y) * w * 4;
        const uchar* alpha = alphaSource + std::int64_t(y) * w * 4 + 3;
        for (int x = 0; x < w; ++x, to += 4, alpha += 4) {
          shade(x, y, to);
          to[3] = *alpha;  // A x 1/255 x 255 truncates back to A
        }
      },
      true);
}

// A renderer on settings whose resolution, scale and canvas are limited to
// what the grid can use, as the add operations pass them on.
template <class Renderer, class Settings>
std::shared_ptr<Renderer> makeLimited(const Settings& settings, double scale, const QRect& canvas,
                                      OvDownsampleFactor level) {
  int resolution = settings.resolution;
  QRect frame = canvas;
  limitFrame(resolution, scale, frame);
  Settings limited = settings;
  limited.resolution = resolution;
  return std::make_shared<Renderer>(limited, scale, frame, level);
}

}  // namespace

// ---------------------------------------------------------------------------

struct HalfToneRenderer::Record {
  HalfToneSettings settings;
  double scale;
  QRect canvas;
  OvDownsampleFactor level;
};

HalfToneRenderer::HalfToneRenderer(const HalfToneSettings& settings, double scale, const QRect& canvas,
                                   OvDownsampleFactor level)
    : d(std::make_unique<Record>(Record{settings, scale, canvas, level})) {
  limitFrame(d->settings.resolution, d->scale, d->canvas);
}

HalfToneRenderer::~HalfToneRenderer() = default;

const HalfToneSettings& HalfToneRenderer::settings() const { return d->settings; }
double HalfToneRenderer::scale() const { return d->scale; }
QRect HalfToneRenderer::canvas() const { return d->canvas; }

void HalfToneRenderer::render(OvAbstractImage* source, OvAbstractImage* destination) {
  if (!canRender(source, destination)) {
    return;
  }
  const HalfToneSettings& settings = d->settings;
  const int w = source->width();
  const int h = source->height();
  const unsigned workers = static_cast<unsigned>(workerCount());
  const SampledPicture picture(source, settings.smoothSource, d->scale, d->level, workers);
  const Grid grid(w, h, settings.angle, settings.resolution, d->scale, d->canvas, picture.pixels());
  const float sx = wrapShift(settings.shiftX);
  const float sy = wrapShift(settings.shiftY);

  // Colours arrive as red, green, blue; the picture is blue, green, red.
  float dot[3];
  float background[3];
  for (int c = 0; c < 3; ++c) {
    dot[c] = static_cast<float>(settings.dotColor[c]) * kByteToUnit;
    background[c] = static_cast<float>(settings.backgroundColor[c]) * kByteToUnit;
  }
  const float dotBrightness = kWeight033 * dot[0] + kWeight056 * dot[1] + kWeight011 * dot[2];
  const float backgroundBrightness =
      kWeight033 * background[0] + kWeight056 * background[1] + kWeight011 * background[2];
  // Dots darker than the background: dark areas get large dots.
  const bool invert = backgroundBrightness > dotBrightness;
  const float offset = static_cast<float>(settings.offset);

  const auto value = [invert, offset](const uchar* pixel) {
    const float b = unitOrZero(kWeight033 * (static_cast<float>(pixel[0]) * kByteToUnit) +
                              kWeight056 * (static_cast<float>(pixel[1]) * kByteToUnit) +
                              kWeight011 * (static_cast<float>(pixel[2]) * kByteToUnit) + offset);
    return invert ? 1.0f - b : b;
  };

  renderRows(pixelData(*destination), picture.pixels(), w, h, workers, [&](int x, int y, uchar* to) {
    const float cv = screenCoverage(grid, gridPoint(grid, x, y), sx, sy, value);
    const float keep = 1.0f - cv;
    // Memory order blue, green, red: colour index 2, 1, 0.
    for (int c = 0; c < 3; ++c) {
      const float mixed = (dot[2 - c] * keep + background[2 - c] * cv) * 255.0f;
      to[c] = static_cast<uchar>(clampToInt(mixed, 0, 255));
    }
  });
}

int OvImageProcessor::addHalfTone(const HalfToneSettings& settings, double scale, const QRect& canvas) {
  return d->add([&] { return makeLimited<HalfToneRenderer>(settings, scale, canvas, d->level); });
}

// ---------------------------------------------------------------------------

struct HalfToneColorRenderer::Record {
  HalfToneColorSettings settings;
  double scale;
  QRect canvas;
  OvDownsampleFactor level;
};

HalfToneColorRenderer::HalfToneColorRenderer(const HalfToneColorSettings& settings, double scale,
                                             const QRect& canvas, OvDownsampleFactor level)
    : d(std::make_unique<Record>(Record{settings, scale, canvas, level})) {
  limitFrame(d->settings.resolution, d->scale, d->canvas);
}

HalfToneColorRenderer::~HalfToneColorRenderer() = default;

const HalfToneColorSettings& HalfToneColorRenderer::settings() const { return d->settings; }
double HalfToneColorRenderer::scale() const { return d->scale; }
QRect HalfToneColorRenderer::canvas() const { return d->canvas; }

void HalfToneColorRenderer::render(OvAbstractImage* source, OvAbstractImage* destination) {
  if (!canRender(source, destination)) {
    return;
  }
  const HalfToneColorSettings& settings = d->settings;
  const int w = source->width();
  const int h = source->height();
  const unsigned workers = static_cast<unsigned>(workerCount());
  const SampledPicture picture(source, settings.smoothSource, d->scale, d->level, workers);
  const Grid grid(w, h, settings.angle, settings.resolution, d->scale, d->canvas, picture.pixels());
  const bool additive = settings.colorType == 0;
  const float offset = static_cast<float>(settings.offset);

  // Screens in memory order: blue (yellow), green (magenta), red (cyan).
  const float shifts[3][2] = {
      {wrapShift(settings.blueShiftX), wrapShift(settings.blueShiftY)},
      {wrapShift(settings.greenShiftX), wrapShift(settings.greenShiftY)},
      {wrapShift(settings.redShiftX), wrapShift(settings.redShiftY)},
  };

  renderRows(pixelData(*destination), picture.pixels(), w, h, workers, [&](int x, int y, uchar* to) {
    const GridPoint p = gridPoint(grid, x, y);
    for (int c = 0; c < 3; ++c) {
      const auto value = [c, additive, offset](const uchar* pixel) {
        const float unit = static_cast<float>(pixel[c]) * kByteToUnit;
        return additive ? unitOrZero(unit + offset) : unitOrZero(1.0f - unit - offset);
      };
      const float cv = screenCoverage(grid, p, shifts[c][0], shifts[c][1], value);
      // A lit dot adds its channel on black; an ink dot removes it from white.
      const float level = additive ? (1.0f - cv) * 255.0f : cv * 255.0f;
      to[c] = static_cast<uchar>(clampToInt(level, 0, 255));
    }
  });
}

int OvImageProcessor::addHalfToneColor(const HalfToneColorSettings& settings, double scale, const QRect& canvas) {
  return d->add([&] { return makeLimited<HalfToneColorRenderer>(settings, scale, canvas, d->level); });
}

}  // namespace orv::image
