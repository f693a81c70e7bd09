#include "app/render/transformimage.h"

#include <QDebug>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <atomic>
#include <exception>
#include <initializer_list>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "app/render/downsampleimagethread.h"
#include "app/render/transformimagethread.h"
#include "imaging/core/chaindata.h"
#include "imaging/core/thread.h"

namespace mtr::app::helper::transform {
namespace {

using orv::image::clampToInt;
using orv::image::OvImage8;
using uchar = unsigned char;

// Matrix entries this close to the identity's count as the identity, so that
// a layer at its natural place is copied rather than resampled.
constexpr float kIdentityTolerance = 0.0001f;
// Below this the matrix squeezes the source to nothing and its inverse is
// useless; such a transform draws nothing.
constexpr float kSingularDeterminant = 1e-12f;
// The sampling scale is padded by a quarter so that the bicubic filter works
// from a level a little finer than the target, never coarser.
constexpr float kScaleMargin = 1.25f;
// The pyramid stops halving once a side would not stay above this.
constexpr int kPyramidMinimumSide = 64;
// The blend weight of the finer pyramid level lies in [0, 1); this is the
// largest float below 1.
const float kBelowOne = std::nextafter(1.0f, 0.0f);

std::atomic<bool> gRowCopyForWholePixelMoves{true};
std::atomic<bool> gFusedPointPyramid{true};

// Matrix values come from project files: a double out of float range
// becomes an infinity explicitly, never by an out-of-range conversion.
float toFloat(double value) {
  if (value > double(FLT_MAX)) return std::numeric_limits<float>::infinity();
  if (value < -double(FLT_MAX)) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

bool isFinite(std::initializer_list<float> values) {
  for (float v : values) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

// Pyramid levels are tens of megabytes written once per call: in 4 KB pages
// the first touch of each page costs more than the box pass itself, so they
// come from the pixel memory routines, which ask for huge pages.
using ScratchBuffer = orv::image::PixelBuffer;

// Row slices of [first, first + count): count / slices rows each, the last
// slice taking the rest.
template <class ThreadT>
void sliceRows(std::vector<ThreadT>& threads, int first, int count) {
  const int slices = int(threads.size());
  const int chunk = count / slices;
  for (int k = 0; k < slices; ++k) {
    threads[k].begin = first + k * chunk;
    threads[k].end = k + 1 == slices ? first + count : first + (k + 1) * chunk;
  }
}

// One pass of the pyramid on `workers` threads, none on the caller.
void runPass(int workers, const DownsampleImageThread& prototype, int firstRow, int rows) {
  std::vector<DownsampleImageThread> threads(std::size_t(workers), prototype);
  sliceRows(threads, firstRow, rows);
  orv::image::runThreads(threads, false);
}

// The levels the filtered sampling reads: `count` halvings of the source
// with 2 x 2 boxes, until the level scale reaches the sampling scale (or a
// side would drop to 64 pixels); the last two levels are blended so that
// the sampling reads a level between them. Level k > 0 lies in the top rows
// of one buffer, right of level k - 1 (w/2 + w/4 + ... never exceeds w).
struct PyramidPlan {
  int count = 0;
  ImageView finer;    // level count - 1, in the source when count is 1
  ImageView coarser;  // level count
  float weight = 0.0f;
};

PyramidPlan planPyramid(int sw, int sh, float scale) {
  PyramidPlan plan;
  ImageView a{0, 0, sw, sh, sw};
  ImageView b = a;
  float sigma = 1.0f;
  while (b.width > kPyramidMinimumSide && b.height > kPyramidMinimumSide) {
    if (plan.count > 0) {
      a = b;
      b.x += b.width;
    }
    b.width = (b.width + 1) / 2;
    b.height = (b.height + 1) / 2;
    ++plan.count;
    sigma *= 0.5f;
    if (sigma <= scale) {
      break;
    }
  }
  // When the loop stopped on the size limit the level is still coarser than
  // wanted and the weight would be negative, extrapolating past the byte
  // range; the coarser level alone is the closest the pyramid gets.
  float weight = (scale - sigma) / sigma;
  plan.weight = std::min(std::max(weight, 0.0f), kBelowOne);
  plan.finer = a;
  plan.coarser = b;
  return plan;
}

// Level k of the plan's buffer (k >= 1), and the level below it (the
// source for level 1); the buffer's rows are `stride` pixels long.
std::pair<ImageView, ImageView> levelViews(int sw, int sh, int k, int stride) {
  ImageView below{0, 0, sw, sh, sw};
  ImageView level = below;
  level.stride = stride;
  for (int i = 1; i <= k; ++i) {
    if (i > 1) {
      below = level;
      level.x += level.width;
    }
    level.width = (level.width + 1) / 2;
    level.height = (level.height + 1) / 2;
  }
  return {level, below};
}

// The rows of a buffer for levels 1 .. last: as long as those levels side
// by side (at most the source's width, a little over half of it for the
// two levels a reduction to the view mostly needs), as many as level 1's.
// Laid out with the source's rows the buffer was the source's size, most of
// it never written: 96 MB for a 24-megapixel key drawn into the view, where
// 36 MB hold the levels.
int levelStride(int sw, int sh, int last) {
  const ImageView top = levelViews(sw, sh, last, sw).first;
  return top.x + top.width;
}

std::size_t levelBufferBytes(int sw, int sh, int last) {
  return std::size_t(levelStride(sw, sh, last)) * std::size_t((sh + 1) / 2) * 4;
}

// Box passes for levels 1 .. last into `levels`, rows of `stride` pixels.
void boxLevels(const OvImage8& source, ScratchBuffer& levels, int last, int stride, int workers) {
  for (int k = 1; k <= last; ++k) {
    const auto [level, below] = levelViews(source.width(), source.height(), k, stride);
    DownsampleImageThread pass;
    pass.inputPixels = k == 1 ? source.data() : levels.data();
    pass.outputPixels = levels.data();
    pass.inputView = &below;
    pass.outputView = &level;
    pass.box = true;
    runPass(workers, pass, level.y, level.height);
  }
}

struct PyramidResult {
  ScratchBuffer buffer;  // holds the blended level
  ImageView view;                   // the blended level, at column 0, row 0
  int levelShift = 0;
};

// Every level of the plan and the blend of its last two.
PyramidResult buildPyramid(const OvImage8& source, const PyramidPlan& plan, int workers) {
  const int sw = source.width();
  const int sh = source.height();
  const int stride = levelStride(sw, sh, plan.count);
  ScratchBuffer levels(levelBufferBytes(sw, sh, plan.count), false);
  boxLevels(source, levels, plan.count, stride, workers);
  // The plan's views in the buffer's rows; the finer level is the source
  // itself for a single level.
  ImageView a = plan.finer;
  ImageView b = plan.coarser;
  if (plan.count > 1) a.stride = stride;
  b.stride = stride;

  DownsampleImageThread blend;
  blend.inputPixels = plan.count == 1 ? source.data() : levels.data();
  blend.outputPixels = levels.data();
  blend.inputView = &a;
  blend.outputView = &b;
  blend.box = false;
  blend.weight = plan.weight;
  PyramidResult result;
  if (plan.count == 1) {
    // The finer level is the source itself, which must stay as it is.
    result.buffer = ScratchBuffer(std::size_t(sw) * std::size_t(sh) * 4, false);
    blend.blendTarget = result.buffer.data();
    runPass(workers, blend, a.y, a.height);
  } else {
    // Written over the earlier levels from column 0; they are no longer
    // needed and lie left of the two levels read.
    blend.blendTarget = levels.data();
    runPass(workers, blend, a.y, a.height);
    result.buffer = std::move(levels);
  }
  result.view = ImageView{0, 0, a.width, a.height, a.stride};
  result.levelShift = plan.count - 1;
  return result;
}

// The move of a matrix that only moves by whole pixels, as drawTransformed
// reads it in single precision. Beyond 2^24 a float no longer holds every
// integer, and x - dx would round.
bool wholePixelMove(const QTransform& t, QPoint& shift) {
  const float m11 = toFloat(t.m11());
  const float m12 = toFloat(t.m12());
  const float m21 = toFloat(t.m21());
  const float m22 = toFloat(t.m22());
  const float dx = toFloat(t.dx());
  const float dy = toFloat(t.dy());
  constexpr float kExactIntegers = 16777216.0f;
  if (!(m11 == 1.0f && m22 == 1.0f && m12 == 0.0f && m21 == 0.0f && dx == std::floor(dx) && dy == std::floor(dy) &&
        std::fabs(dx) < kExactIntegers && std::fabs(dy) < kExactIntegers)) {
    return false;
  }
  shift = QPoint(static_cast<int>(dx), static_cast<int>(dy));
  return true;
}

bool drawTransformed(const OvImage8& source, OvImage8& destination, const QTransform& t, bool highQuality) {
  const int workers = std::max(1, orv::image::workerCount());
  const float m11 = toFloat(t.m11());
  const float m12 = toFloat(t.m12());
  const float m21 = toFloat(t.m21());
  const float m22 = toFloat(t.m22());
  const float dx = toFloat(t.dx());
  const float dy = toFloat(t.dy());
  const int sw = source.width();
  const int sh = source.height();
  const int dw = destination.width();
  const int dh = destination.height();

  // The region: the bounding box of the mapped source corners, truncated
  // and clamped into the destination. A NaN corner clamps to 0.
  int x0 = dw, x1 = 0, y0 = dh, y1 = 0;
  for (const auto& corner : {std::pair<float, float>{0.0f, 0.0f}, {float(sw), 0.0f}, {0.0f, float(sh)},
                             {float(sw), float(sh)}}) {
    const int x = clampToInt(m11 * corner.first + m21 * corner.second + dx, 0, dw);
    const int y = clampToInt(m12 * corner.first + m22 * corner.second + dy, 0, dh);
    x0 = std::min(x0, x);
    x1 = std::max(x1, x);
    y0 = std::min(y0, y);
    y1 = std::max(y1, y);
  }
  const Region region{x0, y0, x1 - x0, y1 - y0};
  if (region.width <= 0 || region.height <= 0) {
    return true;
  }

  // A matrix without a usable inverse (or with values that are not finite)
  // would be sampled through nonsense: draw nothing.
  const float det = m11 * m22 - m21 * m12;
  if (!(std::fabs(det) > kSingularDeterminant) || !isFinite({m11, m12, m21, m22, dx, dy})) {
    return true;
  }
  const float ia = m22 / det;
  const float ib = -m21 / det;
  const float ic = -m12 / det;
  const float id = m11 / det;
  if (!isFinite({ia, ib, ic, id})) {
    return true;
  }

  const bool identity = std::fabs(m11 - 1.0f) < kIdentityTolerance && std::fabs(m22 - 1.0f) < kIdentityTolerance &&
                        std::fabs(m21) < kIdentityTolerance && std::fabs(m12) < kIdentityTolerance &&
                        std::fabs(dx) < kIdentityTolerance && std::fabs(dy) < kIdentityTolerance;
  const bool scaleOnly = ib == 0.0f && ic == 0.0f;
  // A whole-pixel move without scale or rotation: every sampling mode lands
  // exactly on source pixels (the cubic weights are 1 and three exact zeros,
  // the edge fade is 1 inside the region), so copying rows gives the same
  // bytes at a fraction of the cost.
  QPoint whole;
  const bool integerShift = gRowCopyForWholePixelMoves && wholePixelMove(t, whole);
  int shiftX = 0;
  int shiftY = 0;
  int mode;
  if (identity) {
    mode = TransformImageThread::kCopy;
  } else if (integerShift) {
    mode = TransformImageThread::kCopy;
    shiftX = whole.x();
    shiftY = whole.y();
  } else if (!highQuality) {
    mode = scaleOnly ? TransformImageThread::kNearestScale : TransformImageThread::kNearest;
  } else {
    mode = scaleOnly ? TransformImageThread::kBicubicScale : TransformImageThread::kBicubic;
  }

  const float scale =
      std::max(std::sqrt(m11 * m11 + m21 * m21), std::sqrt(m12 * m12 + m22 * m22)) * kScaleMargin;
  const bool pyramidUsed = mode != TransformImageThread::kCopy && highQuality && scale > 0.0f && scale < 1.0f &&
                           sw > kPyramidMinimumSide && sh > kPyramidMinimumSide;
  const PyramidPlan plan = pyramidUsed ? planPyramid(sw, sh, scale) : PyramidPlan{};

  TransformImageThread prototype;
  prototype.sourcePixels = source.data();
  prototype.destinationPixels = destination.data();
  prototype.a = ia;
  prototype.b = ib;
  prototype.c = ic;
  prototype.d = id;
  prototype.dx = dx;
  prototype.dy = dy;
  prototype.mode = mode;
  prototype.sourceView = pyramidUsed ? ImageView{0, 0, plan.finer.width, plan.finer.height, sw}
                                     : ImageView{0, 0, sw, sh, sw};
  prototype.region = region;
  prototype.destinationStride = dw;
  prototype.levelShift = pyramidUsed ? plan.count - 1 : 0;
  prototype.shiftX = shiftX;
  prototype.shiftY = shiftY;
  std::vector<ColumnTaps> columns;
  std::vector<ColumnTaps> rows;
  if (highQuality) {
    const float levelFactor = std::ldexp(1.0f, -prototype.levelShift);
    prototype.radiusX = std::sqrt(ia * ia + ib * ib) * 0.5f * levelFactor;
    prototype.radiusY = std::sqrt(ic * ic + id * id) * 0.5f * levelFactor;
  }
  if (mode == TransformImageThread::kBicubicScale) {
    columns.resize(std::size_t(region.width));
    prototype.prepareColumnTaps(columns.data());
    prototype.columnTaps = columns.data();
  }

  // A reduction by a power of two lands every tap on a pixel of the finer
  // level: each destination pixel is then one blended pixel, and the two
  // levels are worked out on the fly for those pixels alone, from the level
  // below them, instead of being stored whole and resampled.
  const auto readsPoints = [](const std::vector<ColumnTaps>& taps) {
    return std::all_of(taps.begin(), taps.end(), [](const ColumnTaps& t) { return t.outside || isPointTap(t); });
  };
  bool fused = false;
  if (mode == TransformImageThread::kBicubicScale && pyramidUsed && plan.count >= 2 && gFusedPointPyramid &&
      readsPoints(columns)) {
    rows.resize(std::size_t(region.height));
    prototype.prepareRowTaps(rows.data());
    fused = readsPoints(rows);
  }
  PyramidResult pyramid;
  if (fused) {
    // Levels below the base one are stored as usual; the base level is the
    // source itself for a reduction of two levels.
    const int stride = plan.count > 2 ? levelStride(sw, sh, plan.count - 2) : sw;
    const auto base = levelViews(sw, sh, plan.count - 1, stride).second;
    prototype.basePixels = source.data();
    if (plan.count > 2) {
      pyramid.buffer = ScratchBuffer(levelBufferBytes(sw, sh, plan.count - 2), false);
      boxLevels(source, pyramid.buffer, plan.count - 2, stride, workers);
      prototype.basePixels = pyramid.buffer.data();
    }
    prototype.baseView = base;
    prototype.blendWeight = plan.weight;
    prototype.rowTaps = rows.data();
    prototype.mode = TransformImageThread::kPyramidPoint;
  } else if (pyramidUsed) {
    pyramid = buildPyramid(source, plan, workers);
    prototype.sourcePixels = pyramid.buffer.data();
    prototype.sourceView = pyramid.view;
  }
  std::vector<TransformImageThread> threads(std::size_t(workers), prototype);
  sliceRows(threads, region.y, region.height);
  orv::image::runThreads(threads, false);
  return true;
}

}  // namespace

bool transformImage(std::shared_ptr<OvImage8> source, std::shared_ptr<OvImage8> destination, const QTransform& t,
                    bool highQuality) {
  if (!source || !destination || source->width() <= 0 || source->height() <= 0 || destination->width() <= 0 ||
      destination->height() <= 0) {
    return true;
  }
  if (source->format() != orv::image::kFormatBGRA || destination->format() != orv::image::kFormatBGRA) {
    return true;
  }
  try {
    if (source->data() == destination->data()) {
      // Drawing an image into itself would read pixels already overwritten.
      auto copy = std::make_shared<OvImage8>(source->width(), source->height(), orv::image::kFormatBGRA, false);
      std::memcpy(copy->data(), source->data(), source->byteSize());
      source = copy;
    }
    return drawTransformed(*source, *destination, t, highQuality);
  } catch (const std::exception& e) {
    qDebug() << "transformImage failed:" << e.what();
  }
  return false;
}

bool copiesAsPlaced(const QTransform& t, QPoint& at) {
  QPoint shift;
  if (!wholePixelMove(t, shift)) return false;
  // Without the row copy only the move by nothing copies rows.
  if (!gRowCopyForWholePixelMoves && !shift.isNull()) return false;
  at = shift;
  return true;
}

void setRowCopyForWholePixelMoves(bool enabled) { gRowCopyForWholePixelMoves = enabled; }

void setFusedPointPyramid(bool enabled) { gFusedPointPyramid = enabled; }

void copyImageRegion(const OvImage8& source, OvImage8& destination) {
  if (source.pixelType() != orv::image::kPixelType8 || source.format() != orv::image::kFormatBGRA) {
    return;
  }
  const int width = std::max(0, std::min(source.width(), destination.width()));
  const int height = std::max(0, std::min(source.height(), destination.height()));
  const std::size_t rowBytes = std::size_t(destination.width()) * 4;
  const std::size_t copied = std::size_t(width) * 4;
  uchar* to = destination.data();
  const uchar* from = source.data();
  // Each row once, on the workers: the copied part, then the cleared rest.
  const bool small = rowBytes * std::size_t(destination.height()) < (std::size_t(1) << 20);
  orv::image::ThreadedForLoop_SE(destination.height(), small ? 1 : orv::image::workerCount(), [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      uchar* row = to + std::ptrdiff_t(y) * std::ptrdiff_t(rowBytes);
      std::size_t done = 0;
      if (y < height) {
        std::memcpy(row, from + std::ptrdiff_t(y) * source.width() * 4, copied);
        done = copied;
      }
      std::memset(row + done, 0, rowBytes - done);
    }
  });
}

void copyImageRegion(const std::shared_ptr<OvImage8>& source, const std::shared_ptr<OvImage8>& destination) {
  if (source && destination) {
    copyImageRegion(*source, *destination);
  }
}

}  // namespace mtr::app::helper::transform
