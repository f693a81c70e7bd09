#include "imaging/compositors/shadowcastcompositor.h"

#include <algorithm>
#include <cmath>

#include "imaging/compositors/compositordata.h"
#include "imaging/compositors/ovimagecompositor.h"
#include "imaging/compositors/overblend.h"
#include "imaging/core/blendtable.h"
#include "imaging/core/chaindata.h"
#include "imaging/core/thread.h"
#include "imaging/filters/blendmode.h"
#include "imaging/filters/stackblur.h"

namespace orv::image {

namespace shadowcast {

namespace {

// Below this a coefficient of the construction counts as zero: the
// quadrilateral is a parallelogram (affine mapping) or degenerate.
constexpr double kDegenerate = 1e-13;

// Relative size of a cross product below which three corners count as one
// line. Integer corners give an exact cross product of at least 1 unless
// they are collinear, far above this share of the products' size.
constexpr double kCollinear = 1e-12;

inline bool nearZero(double v) { return v > -kDegenerate && v < kDegenerate; }

bool collinear(const Point2& a, const Point2& b, const Point2& c) {
  const double first = (b.x - a.x) * (c.y - a.y);
  const double second = (c.x - a.x) * (b.y - a.y);
  return std::abs(first - second) <= kCollinear * (std::abs(first) + std::abs(second));
}

}  // namespace

bool quadToSquare(const std::array<Point2, 4>& corners, Matrix3& mapping) {
  // A projective image of the square keeps every three of its corners off a
  // line; a quadrilateral that does not has only a singular "mapping", which
  // sends the whole plane to one point and would flood the target with the
  // alpha found there.
  for (int skip = 0; skip < 4; ++skip) {
    std::array<Point2, 3> three;
    for (int i = 0, k = 0; i < 4; ++i) {
      if (i != skip) three[std::size_t(k++)] = corners[std::size_t(i)];
    }
    if (collinear(three[0], three[1], three[2])) {
      return false;
    }
  }
  // P0..P3 = bottom-right, top-right, top-left, bottom-left: the square's
  // (0, 0), (1, 0), (1, 1), (0, 1) go to them.
  const Point2& p0 = corners[2];
  const Point2& p1 = corners[1];
  const Point2& p2 = corners[0];
  const Point2& p3 = corners[3];
  Matrix3 s{};
  const double px = p0.x - p1.x + p2.x - p3.x;
  const double py = p0.y - p1.y + p2.y - p3.y;
  if (nearZero(px) && nearZero(py)) {
    s = {{{p1.x - p0.x, p1.y - p0.y, 0.0}, {p2.x - p1.x, p2.y - p1.y, 0.0}, {p0.x, p0.y, 1.0}}};
  } else {
    const double dx1 = p1.x - p2.x;
    const double dx2 = p3.x - p2.x;
    const double dy1 = p1.y - p2.y;
    const double dy2 = p3.y - p2.y;
    const double del = dx1 * dy2 - dx2 * dy1;
    if (nearZero(del)) {
      return false;
    }
    const double g = (px * dy2 - dx2 * py) / del;
    const double h = (dx1 * py - dy1 * px) / del;
    s = {{{p1.x - p0.x + g * p1.x, p1.y - p0.y + g * p1.y, g},
          {p3.x - p0.x + h * p3.x, p3.y - p0.y + h * p3.y, h},
          {p0.x, p0.y, 1.0}}};
  }
  // The (u, v) rectangle from (0, 1) to (1, 0): v runs the other way, so
  // (0, 1) lands on P0 and (0, 0) on P3.
  const double ua = 0.0, va = 1.0, ub = 1.0, vb = 0.0;
  const double du = ub - ua;
  const double dv = vb - va;
  for (int j = 0; j < 3; ++j) {
    s[0][std::size_t(j)] /= du;
    s[1][std::size_t(j)] /= dv;
  }
  for (int j = 0; j < 3; ++j) {
    s[2][std::size_t(j)] -= ua * s[0][std::size_t(j)] + va * s[1][std::size_t(j)];
  }
  mapping = adjoint(s);
  return true;
}

Matrix3 adjoint(const Matrix3& m) {
  Matrix3 a;
  a[0][0] = m[1][1] * m[2][2] - m[1][2] * m[2][1];
  a[0][1] = m[0][2] * m[2][1] - m[0][1] * m[2][2];
  a[0][2] = m[0][1] * m[1][2] - m[0][2] * m[1][1];
  a[1][0] = m[1][2] * m[2][0] - m[1][0] * m[2][2];
  a[1][1] = m[0][0] * m[2][2] - m[0][2] * m[2][0];
  a[1][2] = m[0][2] * m[1][0] - m[0][0] * m[1][2];
  a[2][0] = m[1][0] * m[2][1] - m[1][1] * m[2][0];
  a[2][1] = m[0][1] * m[2][0] - m[0][0] * m[2][1];
  a[2][2] = m[0][0] * m[1][1] - m[0][1] * m[1][0];
  return a;
}

Point2 mapPoint(const Matrix3& m, double x, double y) {
  const double X = x * m[0][0] + y * m[1][0] + m[2][0];
  const double Y = x * m[0][1] + y * m[1][1] + m[2][1];
  const double Z = x * m[0][2] + y * m[1][2] + m[2][2];
  return {X / Z, Y / Z};
}

int sampleAlphaBilinear(const OvImage8& image, double x, double y) {
  const int width = image.width();
  const int height = image.height();
  if (width <= 0 || height <= 0) {
    return 0;
  }
  // Further out no case below reads anything; the bounds also keep floor and
  // ceil inside int.
  if (!(x >= -2.0 && x <= double(width) + 1.0 && y >= -2.0 && y <= double(height) + 1.0)) {
    return 0;
  }
  const int x0 = static_cast<int>(std::floor(x));
  const int x1 = static_cast<int>(std::ceil(x));
  const int y0 = static_cast<int>(std::floor(y));
  const int y1 = static_cast<int>(std::ceil(y));
  const double fx = x0 == x1 ? 1.0 : (x - x0) / double(x1 - x0);
  // The weight of row y0.
  const double fy = y0 == y1 ? 1.0 : (y - y1) / double(y0 - y1);

  // Which corners exist: all four inside, two along an edge, one at a
  // corner. Later tests replace earlier ones.
  const bool xInside = x0 >= 0 && x1 < width;
  const bool yInside = y0 >= 0 && y1 < height;
  int which = 9;
  if (yInside && xInside) which = 0;
  if (y1 == 0 && xInside) which = 4;
  if (y0 == height - 1 && xInside) which = 2;
  if (x1 == 0 && yInside) which = 1;
  if (x0 == width - 1 && yInside) which = 3;
  if (y1 == 0) {
    if (x1 == 0) which = 6;
    if (x0 == width - 1) which = 8;
  }
  if (y0 == height - 1) {
    if (x1 == 0) which = 5;
    if (x0 == width - 1) which = 7;
  }
  const uchar* pixels = image.data();
  auto alpha = [&](int px, int py) { return double(pixels[(std::int64_t(py) * width + px) * 4 + 3]); };
  double a = 0.0, b = 0.0, c = 0.0, d = 0.0;  // (x0, y1), (x1, y1), (x0, y0), (x1, y0)
  switch (which) {
    case 0: a = alpha(x0, y1); b = alpha(x1, y1); c = alpha(x0, y0); d = alpha(x1, y0); break;
    case 1: b = alpha(x1, y1); d = alpha(x1, y0); break;
    case 2: c = alpha(x0, y0); d = alpha(x1, y0); break;
    case 3: a = alpha(x0, y1); c = alpha(x0, y0); break;
    case 4: a = alpha(x0, y1); b = alpha(x1, y1); break;
    case 5: d = alpha(x1, y0); break;
    case 6: b = alpha(x1, y1); break;
    case 7: c = alpha(x0, y0); break;
    case 8: a = alpha(x0, y1); break;
    default: break;
  }
  const double bottom = std::trunc(a * (1.0 - fx) + b * fx);
  const double top = std::trunc(c * (1.0 - fx) + d * fx);
  return static_cast<int>(std::trunc(bottom * (1.0 - fy) + top * fy));
}

}  // namespace shadowcast

namespace {

using shadowcast::Matrix3;
using shadowcast::Point2;

// Rows [begin, end) of the mask: every target pixel mapped back into the
// layer through the quadrilateral and the crop rectangle.
class ProjectionThread : public Thread {
public:
  void run() override {
    const int layerWidth = layer->width();
    const int layerHeight = layer->height();
    const uchar* pixels = layer->data();
    for (int y = begin; y < end; ++y) {
      uchar* row = mask + std::int64_t(y) * width;
      for (int x = 0; x < width; ++x) {
        const Point2 unit = shadowcast::mapPoint(targetToUnit, x, y);
        const Point2 p = shadowcast::mapPoint(unitToLayer, unit.x, unit.y);
        if (nearest) {
          if (p.x >= 0.0 && p.x < layerWidth - 1 && p.y >= 0.0 && p.y < layerHeight - 1) {
            const int column = static_cast<int>(p.x + 0.5);
            const int line = static_cast<int>(p.y + 0.5);
            row[x] = pixels[(std::int64_t(line) * layerWidth + column) * 4 + 3];
          }
        } else if (p.x >= -2.0 && p.x <= layerWidth + 1 && p.y >= -2.0 && p.y <= layerHeight + 1) {
          row[x] = static_cast<uchar>(shadowcast::sampleAlphaBilinear(*layer, p.x, p.y));
        }
      }
    }
  }

  Matrix3 targetToUnit{};
  Matrix3 unitToLayer{};
  const OvImage8* layer = nullptr;
  uchar* mask = nullptr;
  int width = 0;
  bool nearest = false;
};

// Rows [begin, end): each row of the mask blurred into the same row of the plane.
class RowBlurThread : public Thread {
public:
  void run() override {
    for (int y = begin; y < end; ++y) {
      const std::int64_t offset = std::int64_t(y) * width;
      stackblur::blurLine(*plan, mask + offset, 1, plane + offset, 1, 1, stackblur::Rounding::Truncate);
    }
  }

  const stackblur::LinePlan* plan = nullptr;
  const uchar* mask = nullptr;
  uchar* plane = nullptr;
  int width = 0;
};

// Columns [begin, end): the plane blurred down its columns back into the mask,
// walked row by row over the whole band.
class ColumnBlurThread : public Thread {
public:
  void run() override {
    if (pass != nullptr) {
      pass->run(*plan, plane + begin, width, mask + begin, width, stackblur::Rounding::Truncate);
    }
  }

  const stackblur::LinePlan* plan = nullptr;
  stackblur::ColumnPass* pass = nullptr;
  const uchar* plane = nullptr;
  uchar* mask = nullptr;
  int width = 0;
};

// ceil(count / parts) computed in double and truncated, as the bands are cut.
inline int shadowBandLength(int count, int parts) {
  return static_cast<int>(std::ceil(double(count) / double(std::max(parts, 1))));
}

template <class T>
void cutShadowBands(std::vector<T>& threads, int count, int parts) {
  const int n = shadowBandLength(count, parts);
  threads.resize(std::size_t(parts));
  for (int i = 0; i < parts; ++i) {
    threads[std::size_t(i)].begin = static_cast<int>(std::min<std::int64_t>(count, std::int64_t(i) * n));
    threads[std::size_t(i)].end = static_cast<int>(std::min<std::int64_t>(count, std::int64_t(i + 1) * n));
  }
}

std::array<Point2, 4> toPoints(const std::array<QPoint, 4>& corners) {
  std::array<Point2, 4> points;
  for (std::size_t i = 0; i < 4; ++i) {
    points[i] = {double(corners[i].x()), double(corners[i].y())};
  }
  return points;
}

}  // namespace

ShadowCastCompositor::ShadowCastCompositor(OvImage8* layer, const QRect& crop, const std::array<QPoint, 4>& corners,
                                           int blurRadius, double opacity, const ShadowColor& color, int blendMode,
                                           bool keepTargetAlpha, OvDownsampleFactor level, const BlendTable* tables)
    : layer_(layer),
      crop_(crop),
      corners_(corners),
      blurRadius_(std::clamp(blurRadius, 0, kMaxStackBlurRadius)),
      opacity_(opacity),
      color_(color),
      blendMode_(blendMode),
      keepTargetAlpha_(keepTargetAlpha),
      level_(level),
      tables_(tables) {}

ShadowCastCompositor::~ShadowCastCompositor() = default;

int ShadowCastCompositor::prepare(OvImage8* target) {
  if (target == nullptr || target->pixelType() != kPixelType8) {
    return kOvSuccess;
  }
  // The previous run's mask goes first, so two never coexist.
  shadowMask_ = std::vector<uchar>();
  maskWidth_ = 0;
  maskHeight_ = 0;
  const int width = target->width();
  const int height = target->height();
  if (width <= 0 || height <= 0) {
    return kOvSuccess;
  }
  shadowMask_.assign(std::size_t(width) * std::size_t(height), 0);
  maskWidth_ = width;
  maskHeight_ = height;

  // The crop is x1, y1, x2, y2 as stored: top-left, top-right, bottom-right,
  // bottom-left corners of the part of the layer that casts the shadow.
  const int x1 = crop_.left(), y1 = crop_.top(), x2 = crop_.right(), y2 = crop_.bottom();
  const std::array<Point2, 4> cropCorners{
      {{double(x1), double(y1)}, {double(x2), double(y1)}, {double(x2), double(y2)}, {double(x1), double(y2)}}};
  Matrix3 cropToUnit{};
  Matrix3 targetToUnit{};
  // Nothing casts a shadow without a layer, without a crop area or without a
  // quadrilateral that a projective mapping can reach: the mask stays empty.
  const bool casts = layer_ != nullptr && layer_->width() > 0 && layer_->height() > 0 &&
                     shadowcast::quadToSquare(cropCorners, cropToUnit) &&
                     shadowcast::quadToSquare(toPoints(corners_), targetToUnit);
  if (!casts) {
    return kOvSuccess;
  }
  const int count = workerCount();
  {
    std::vector<ProjectionThread> threads;
    cutShadowBands(threads, height, count);
    const Matrix3 unitToLayer = shadowcast::adjoint(cropToUnit);
    for (ProjectionThread& t : threads) {
      t.targetToUnit = targetToUnit;
      t.unitToLayer = unitToLayer;
      t.layer = layer_;
      t.mask = shadowMask_.data();
      t.width = width;
      t.nearest = level_ != OvDownsampleFull;
    }
    runThreads(threads, false);
  }
  if (blurRadius_ == 0) {
    return kOvSuccess;
  }
  // The horizontal results are bytes already (each a weighted mean of
  // bytes), so the intermediate plane holds bytes.
  std::vector<uchar> plane(shadowMask_.size());
  stackblur::LinePlan rowPlan;
  stackblur::LinePlan columnPlan;
  rowPlan.buildClamped(width, blurRadius_);
  columnPlan.buildClamped(height, blurRadius_);
  {
    std::vector<RowBlurThread> threads;
    cutShadowBands(threads, height, count);
    for (RowBlurThread& t : threads) {
      t.plan = &rowPlan;
      t.mask = shadowMask_.data();
      t.plane = plane.data();
      t.width = width;
    }
    runThreads(threads, false);
  }
  {
    std::vector<ColumnBlurThread> threads;
    cutShadowBands(threads, width, count);
    // Each worker's running sums are allocated here, so that no worker
    // allocates.
    std::vector<std::unique_ptr<stackblur::ColumnPass>> passes;
    passes.reserve(threads.size());
    for (ColumnBlurThread& t : threads) {
      passes.push_back(t.begin < t.end ? std::make_unique<stackblur::ColumnPass>(t.end - t.begin) : nullptr);
      t.plan = &columnPlan;
      t.pass = passes.back().get();
      t.plane = plane.data();
      t.mask = shadowMask_.data();
      t.width = width;
    }
    runThreads(threads, false);
  }
  return kOvSuccess;
}

void ShadowCastCompositor::compositeSlice(OvImage8* target, uchar threadIndex, uchar threadCount) {
  if (target == nullptr || tables_ == nullptr || target->pixelType() != kPixelType8) {
    return;
  }
  // Only a mask that prepare() made for this very target is read.
  if (target->width() != maskWidth_ || target->height() != maskHeight_) {
    return;
  }
  CompositeRange range;
  if (!compositeRange(target->width(), target->height(), threadIndex, threadCount, range)) {
    return;
  }
  const BlendTable& t = *tables_;
  std::array<int, 256> weights;
  for (int s = 0; s < 256; ++s) {
    weights[std::size_t(s)] = clampToInt(double(s) * opacity_, 0, 255);
  }
  // The shadow colour of a channel depends only on the premultiplied target
  // value p: one table per channel (blue, green, red) instead of a switch a byte.
  const uchar colour[3] = {color_.blue, color_.green, color_.red};
  std::array<std::array<uchar, 256>, 3> shade;
  for (int c = 0; c < 3; ++c) {
    const uchar k = colour[c];
    for (int p = 0; p < 256; ++p) {
      const auto base = static_cast<uchar>(p);
      int f;
      switch (blendMode_) {
        case BlendAdd: f = std::min(p + k, 255); break;
        case BlendDarken: f = t.darken(k, base); break;
        case BlendMultiply: f = t.multiply(k, base); break;
        case BlendOverlay: f = t.overlay(k, base); break;
        case BlendScreen: f = t.screen(k, base); break;
        case BlendSoftLight: f = t.softLight(k, base); break;
        default: f = k; break;  // normal, and every mode the shadow does not offer
      }
      shade[std::size_t(c)][std::size_t(p)] = static_cast<uchar>(f);
    }
  }
  const uchar* mask = shadowMask_.data() + range.begin;
  uchar* out = target->data() + 4 * range.begin;
  const bool keepAlpha = keepTargetAlpha_;
  for (std::int64_t n = range.end - range.begin; n > 0; --n, out += 4, ++mask) {
    const int w = weights[*mask];
    const int A = out[3];
    // w = 0 over an opaque pixel gives back every colour exactly (trunc(c x
    // 255 / 255) = c in single precision): no work.
    if (w == 0 && A == 255) {
      continue;
    }
    const int u = t.screenInt(static_cast<uchar>(A), static_cast<uchar>(w));
    if (u == 0) {
      continue;
    }
    const float E = float(255 - w) * t.unitFloat(static_cast<uchar>(A));
    const float k = t.reciprocal(static_cast<uchar>(u));
    const auto alpha = static_cast<uchar>(A);
    const int f0 = shade[0][t.multiplyAlpha(out[0], alpha)];
    const int f1 = shade[1][t.multiplyAlpha(out[1], alpha)];
    const int f2 = shade[2][t.multiplyAlpha(out[2], alpha)];
    overblend::colour(out, overblend::pack(f0, f1, f2), w, E, k);
    if (!keepAlpha) {
      out[3] = static_cast<uchar>(u);
    }
  }
}

int OvImageCompositor::addShadowCast(OvImage8* layer, const QRect& crop, const QPoint& topLeft,
                                     const QPoint& topRight, const QPoint& bottomRight, const QPoint& bottomLeft,
                                     unsigned blur, double opacity, const ShadowColor& color, int blendMode,
                                     bool keepTargetAlpha, OvDownsampleFactor level) {
  if (d->target == nullptr || layer == nullptr || d->tables == nullptr) {
    return kOvInvalidArgument;
  }
  // Any layer size, opacity and mode is accepted; the blur radius is limited
  // to what the stack blur sums hold, far above any panel value.
  const int radius = d->scaleRadius(double(blur), kMaxStackBlurRadius);
  return d->add([&] {
    return std::make_shared<ShadowCastCompositor>(layer, crop,
                                                  std::array<QPoint, 4>{topLeft, topRight, bottomRight, bottomLeft},
                                                  radius, opacity, color, blendMode, keepTargetAlpha, level,
                                                  d->tables);
  });
}

}  // namespace orv::image
