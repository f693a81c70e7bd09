#include "app/render/transformimagethread.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <algorithm>
#include <cstdint>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "imaging/core/chaindata.h"

namespace mtr::app::helper::transform {
namespace {

using orv::image::clampToInt;
using uchar = unsigned char;

// One B, G, R, A pixel as four floats. Lane-wise vector arithmetic rounds
// exactly like the same scalar operations, so the bytes do not depend on it.
using Pixel4f = float __attribute__((vector_size(16)));

// A byte converts to float exactly, so converting each tap as it is read
// gives the same sums as reading from a float copy of the picture, without
// writing and faulting in four times the picture's memory first.
inline Pixel4f loadPixel(const uchar* p) {
#ifdef __SSE2__
  int word;
  std::memcpy(&word, p, 4);
  const __m128i zero = _mm_setzero_si128();
  const __m128i wide = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero), zero);
  return Pixel4f(_mm_cvtepi32_ps(wide));
#else
  return Pixel4f{float(p[0]), float(p[1]), float(p[2]), float(p[3])};
#endif
}

inline Pixel4f splat(float w) { return Pixel4f{w, w, w, w}; }

// Positions further off than this are long past every edge; the bound keeps
// floor(position) and the tap indices around it inside int.
constexpr float kFarPosition = 1073741824.0f;  // 2^30

// Keys' cubic convolution kernel with a = -0.5: the inner piece for
// 0 <= x <= 1 and the outer piece for 1 < x < 2. Both pieces are exactly 0
// at x = 1 and the outer one at x = 2, so for the taps of a fraction f in
// [0, 1] (distances 1 + f, f, 1 - f, 2 - f) each distance always takes the
// same piece and no branch is needed.
inline float innerWeight(float x) { return 1.5f * x * x * x - 2.5f * x * x + 1.0f; }
inline float outerWeight(float x) { return -0.5f * x * x * x + 2.5f * x * x - 4.0f * x + 2.0f; }

// Index of the tap left of (or above) the position and the four weights of
// taps index - 1 .. index + 2. |position| < 2^30, so the truncated int is
// exact and floor is truncation corrected for negative fractions.
inline int cubicTaps(float position, float* weights) {
  int index = static_cast<int>(position);
  if (position < static_cast<float>(index)) {
    --index;
  }
  const float f = position - static_cast<float>(index);
  weights[0] = outerWeight(1.0f + f);
  weights[1] = innerWeight(f);
  weights[2] = innerWeight(1.0f - f);
  weights[3] = outerWeight(2.0f - f);
  return index;
}

// Distance to the nearer edge; the far edges count one pixel later, so the
// right and bottom edges fade one pixel further out than the left and top.
inline float edgeDistance(float position, int size) {
  return position < float(size) * 0.5f ? position : (float(size) + 1.0f) - position;
}

// Alpha factor of an edge distance: a linear fade over +-radius around it.
inline float edgeFade(float distance, float radius) {
  if (-radius < distance && distance < radius) {
    return (radius + distance) * 0.5f / radius;
  }
  return 1.0f;
}

inline Pixel4f weightedRow(const uchar* const* taps, const float* wx) {
  return splat(wx[0]) * loadPixel(taps[0]) + splat(wx[1]) * loadPixel(taps[1]) +
         splat(wx[2]) * loadPixel(taps[2]) + splat(wx[3]) * loadPixel(taps[3]);
}

// weightedRow of four neighbouring pixels, read and widened as one load.
inline Pixel4f weightedRowOf4(const uchar* p, const float* wx) {
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128();
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i low = _mm_unpacklo_epi8(bytes, zero);
  const __m128i high = _mm_unpackhi_epi8(bytes, zero);
  const Pixel4f p0 = Pixel4f(_mm_cvtepi32_ps(_mm_unpacklo_epi16(low, zero)));
  const Pixel4f p1 = Pixel4f(_mm_cvtepi32_ps(_mm_unpackhi_epi16(low, zero)));
  const Pixel4f p2 = Pixel4f(_mm_cvtepi32_ps(_mm_unpacklo_epi16(high, zero)));
  const Pixel4f p3 = Pixel4f(_mm_cvtepi32_ps(_mm_unpackhi_epi16(high, zero)));
  return splat(wx[0]) * p0 + splat(wx[1]) * p1 + splat(wx[2]) * p2 + splat(wx[3]) * p3;
#else
  const uchar* taps[4] = {p, p + 4, p + 8, p + 12};
  return weightedRow(taps, wx);
#endif
}

// The weighted sum of four rows' weighted sums: the bicubic's second axis.
inline Pixel4f columnSum(Pixel4f r0, Pixel4f r1, Pixel4f r2, Pixel4f r3, const float* wy) {
  return splat(wy[0]) * r0 + splat(wy[1]) * r1 + splat(wy[2]) * r2 + splat(wy[3]) * r3;
}

// The 16-tap sum around (ix, iy) of a view whose first pixel is `pixels`.
// Taps off the view take the value of the clamped centre pixel: the whole
// row when the row is off, else the one tap.
inline Pixel4f bicubicSum(const uchar* pixels, int stride, int width, int height, int ix, int iy, const float* wx,
                          const float* wy) {
  const std::ptrdiff_t rowBytes = std::ptrdiff_t(stride) * 4;
  const uchar* taps[4];
  Pixel4f rows[4];
  if (ix >= 1 && ix + 2 < width && iy >= 1 && iy + 2 < height) {
    const uchar* p = pixels + (iy - 1) * rowBytes + std::ptrdiff_t(ix - 1) * 4;
    for (int i = 0; i < 4; ++i, p += rowBytes) {
      rows[i] = weightedRowOf4(p, wx);
    }
  } else {
    const int cx = ix < 0 ? 0 : (ix >= width ? width - 1 : ix);
    const int cy = iy < 0 ? 0 : (iy >= height ? height - 1 : iy);
    const uchar* centre = pixels + cy * rowBytes + std::ptrdiff_t(cx) * 4;
    for (int i = 0; i < 4; ++i) {
      const int y = iy - 1 + i;
      const bool rowInside = y >= 0 && y < height;
      for (int j = 0; j < 4; ++j) {
        const int x = ix - 1 + j;
        taps[j] = rowInside && x >= 0 && x < width ? pixels + y * rowBytes + std::ptrdiff_t(x) * 4 : centre;
      }
      rows[i] = weightedRow(taps, wx);
    }
  }
  return columnSum(rows[0], rows[1], rows[2], rows[3], wy);
}

// Colours are not faded, only alpha: the layer's edge becomes transparent
// without darkening. Each channel is truncated toward zero and clamped to
// 0..255, a NaN giving 0 (max returns its second operand for a NaN).
inline void storeSum(uchar* out, Pixel4f sum, float coverage) {
  const Pixel4f faded = sum * Pixel4f{1.0f, 1.0f, 1.0f, coverage};
#ifdef __SSE2__
  const __m128 clamped = _mm_min_ps(_mm_max_ps(__m128(faded), _mm_setzero_ps()), _mm_set1_ps(255.0f));
  const __m128i words = _mm_packs_epi32(_mm_cvttps_epi32(clamped), _mm_setzero_si128());
  const int packed = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
  std::memcpy(out, &packed, 4);
#else
  for (int k = 0; k < 4; ++k) {
    out[k] = uchar(clampToInt(faded[k], 0, 255));
  }
#endif
}

// The positions of the filtered modes are in source-level pixels; dividing
// by a power of two is exact, so multiplying by its inverse is the same.
inline float levelFactor(int shift) { return std::ldexp(1.0f, -shift); }

}  // namespace

const unsigned char* TransformImageThread::viewOrigin() const {
  return sourcePixels + (std::ptrdiff_t(sourceView.y) * sourceView.stride + sourceView.x) * 4;
}

void TransformImageThread::run() {
  switch (mode) {
    case kCopy:
      copyPixels();
      break;
    case kNearestScale:
      nearestScale();
      break;
    case kNearest:
      nearest();
      break;
    case kBicubic:
      bicubic();
      break;
    case kBicubicScale:
      bicubicScale();
      break;
    case kPyramidPoint:
      pyramidPoint();
      break;
    default:
      break;
  }
}

void TransformImageThread::copyPixels() const {
  if (levelShift == 0) {
    // Only the columns and rows that land on the source are written, as the
    // sampling modes leave the others too.
    const int left = std::max(region.x, shiftX);
    const int right = int(std::min<std::int64_t>(std::int64_t(region.x) + region.width,
                                                  std::int64_t(shiftX) + sourceView.width));
    for (int y = begin; y < end; ++y) {
      const std::int64_t sy = std::int64_t(y) - shiftY;
      if (sy < 0 || sy >= sourceView.height || right <= left) {
        continue;
      }
      uchar* out = destinationPixels + (std::ptrdiff_t(y) * destinationStride + left) * 4;
      const uchar* row = sourcePixels + (std::ptrdiff_t(sourceView.y + sy) * sourceView.stride + sourceView.x) * 4;
      std::memcpy(out, row + std::ptrdiff_t(left - shiftX) * 4, std::size_t(right - left) * 4);
    }
    return;
  }
  const int right = region.x + region.width;
  int last = right;  // first column whose source column is past the view
  if (((right - 1) >> levelShift) >= sourceView.width) {
    last = region.x;
    while (last < right && (last >> levelShift) < sourceView.width) {
      ++last;
    }
  }
  for (int y = begin; y < end; ++y) {
    const int sy = y >> levelShift;
    if (sy >= sourceView.height) {
      continue;
    }
    uchar* out = destinationPixels + (std::ptrdiff_t(y) * destinationStride + region.x) * 4;
    const uchar* row = sourcePixels + (std::ptrdiff_t(sourceView.y + sy) * sourceView.stride + sourceView.x) * 4;
    for (int x = region.x; x < last; ++x, out += 4) {
      std::memcpy(out, row + std::ptrdiff_t(x >> levelShift) * 4, 4);
    }
  }
}

void TransformImageThread::nearestScale() const {
  // No rotation or shear: c and b are zero, so the row depends on Y alone
  // and the column on X alone.
  for (int y = begin; y < end; ++y) {
    const float ry = float(y) - dy;
    const int row = clampToInt(c * (float(region.x) - dx) + d * ry, -1, sourceView.height);
    if (row < 0 || row >= sourceView.height) {
      continue;
    }
    const uchar* sourceRow = sourcePixels + (std::ptrdiff_t(sourceView.y + row) * sourceView.stride + sourceView.x) * 4;
    uchar* out = destinationPixels + (std::ptrdiff_t(y) * destinationStride + region.x) * 4;
    for (int x = region.x; x < region.x + region.width; ++x, out += 4) {
      const int column = clampToInt(a * (float(x) - dx) + b * ry, -1, sourceView.width);
      if (column >= 0 && column < sourceView.width) {
        std::memcpy(out, sourceRow + std::ptrdiff_t(column) * 4, 4);
      }
    }
  }
}

void TransformImageThread::nearest() const {
  for (int y = begin; y < end; ++y) {
    const float ry = float(y) - dy;
    uchar* out = destinationPixels + (std::ptrdiff_t(y) * destinationStride + region.x) * 4;
    for (int x = region.x; x < region.x + region.width; ++x, out += 4) {
      const float rx = float(x) - dx;
      // Truncation toward zero: positions between -1 and 0 still read column 0.
      const int column = clampToInt(a * rx + b * ry, -1, sourceView.width);
      const int row = clampToInt(c * rx + d * ry, -1, sourceView.height);
      if (column >= 0 && column < sourceView.width && row >= 0 && row < sourceView.height) {
        std::memcpy(out,
                    sourcePixels + (std::ptrdiff_t(sourceView.y + row) * sourceView.stride + sourceView.x + column) * 4,
                    4);
      }
    }
  }
}

void TransformImageThread::bicubic() const {
  // Members are read into locals once: the byte stores below could alias
  // them as far as the compiler knows.
  const float factor = levelFactor(levelShift);
  const uchar* pixels = viewOrigin();
  const int stride = sourceView.stride;
  const int width = sourceView.width;
  const int height = sourceView.height;
  const float ma = a, mb = b, mc = c, md = d, sx = dx, sy = dy;
  const float rx0 = radiusX, ry0 = radiusY;
  const int left = region.x, right = region.x + region.width;
  float wx[4];
  float wy[4];
  for (int y = begin; y < end; ++y) {
    const float ry = float(y) - sy;
    uchar* out = destinationPixels + (std::ptrdiff_t(y) * destinationStride + left) * 4;
    for (int x = left; x < right; ++x, out += 4) {
      const float rx = float(x) - sx;
      const float u = (ma * rx + mb * ry) * factor;
      const float v = (mc * rx + md * ry) * factor;
      const float ex = edgeDistance(u, width);
      const float ey = edgeDistance(v, height);
      // Written as "not inside" so that a NaN position is left alone too.
      if (!(ex >= -rx0) || !(ey >= -ry0)) {
        continue;
      }
      if (!(std::fabs(u) < kFarPosition) || !(std::fabs(v) < kFarPosition)) {
        continue;
      }
      const float coverage = edgeFade(ex, rx0) * edgeFade(ey, ry0);
      const int ix = cubicTaps(u, wx);
      const int iy = cubicTaps(v, wy);
      storeSum(out, bicubicSum(pixels, stride, width, height, ix, iy, wx, wy), coverage);
    }
  }
}

namespace {

// The taps of `count` positions along one axis: destination pixel first + i
// maps to scale (first + i - offset) at the level; the edge distance is taken
// half a destination pixel further on, so that a pixel fades by how much of
// it lies on the source. bicubicScale works its rows out the same way.
void axisTaps(float scale, float offset, int first, int count, int size, float radius, int shift,
              ColumnTaps* taps) {
  const float factor = levelFactor(shift);
  const float half = scale * 0.5f * factor;
  for (int i = 0; i < count; ++i) {
    ColumnTaps& tap = taps[i];
    const float u = (scale * (float(first + i) - offset)) * factor;
    const float e = edgeDistance(u + half, size);
    tap.outside = !(e >= -radius) || !(std::fabs(u) < kFarPosition);
    if (!tap.outside) {
      tap.fade = edgeFade(e, radius);
      tap.index = cubicTaps(u, tap.weights);
    }
  }
}

}  // namespace

void TransformImageThread::prepareColumnTaps(ColumnTaps* columns) const {
  axisTaps(a, dx, region.x, region.width, sourceView.width, radiusX, levelShift, columns);
}

void TransformImageThread::prepareRowTaps(ColumnTaps* rows) const {
  axisTaps(d, dy, region.y, region.height, sourceView.height, radiusY, levelShift, rows);
}

bool isPointTap(const ColumnTaps& taps) {
  return taps.weights[0] == 0.0f && taps.weights[1] == 1.0f && taps.weights[2] == 0.0f && taps.weights[3] == 0.0f;
}

void TransformImageThread::bicubicScale() const {
  const float factor = levelFactor(levelShift);
  const uchar* pixels = viewOrigin();
  const int stride = sourceView.stride;
  const float md = d, sy = dy, ry0 = radiusY;
  const float half = md * 0.5f * factor;
  const int width = sourceView.width;
  const int height = sourceView.height;
  const int columns = region.width;
  const ColumnTaps* taps = columnTaps;
  // A destination row reads four source rows, and the next one mostly the
  // same four: each source row's weighted sums at the columns' taps are
  // made once and kept while rows read them (four of them, each in the slot
  // of its row modulo 4). They are the sums bicubicSum forms, summed by the
  // same columnSum, so the bytes are the same; taps off the view still go
  // through bicubicSum.
  const std::ptrdiff_t rowBytes = std::ptrdiff_t(stride) * 4;
  std::vector<Pixel4f> kept(std::size_t(columns) * 4);
  int keptRow[4] = {-1, -1, -1, -1};
  const auto inside = [width](const ColumnTaps& column) {
    return !column.outside && column.index >= 1 && column.index + 2 < width;
  };
  float wy[4];
  for (int y = begin; y < end; ++y) {
    const float v = (md * (float(y) - sy)) * factor;
    const float ey = edgeDistance(v + half, height);
    if (!(ey >= -ry0) || !(std::fabs(v) < kFarPosition)) {  // also NaN
      continue;
    }
    const float rowFade = edgeFade(ey, ry0);
    const int iy = cubicTaps(v, wy);
    const bool rowsInside = iy >= 1 && iy + 2 < height;
    if (rowsInside) {
      for (int r = iy - 1; r <= iy + 2; ++r) {
        if (keptRow[r & 3] == r) continue;
        keptRow[r & 3] = r;
        Pixel4f* sums = kept.data() + std::size_t(r & 3) * std::size_t(columns);
        const uchar* row = pixels + r * rowBytes;
        for (int i = 0; i < columns; ++i) {
          if (inside(taps[i])) sums[i] = weightedRowOf4(row + std::ptrdiff_t(taps[i].index - 1) * 4, taps[i].weights);
        }
      }
    }
    const Pixel4f* rows[4];
    for (int k = 0; k < 4; ++k) rows[k] = kept.data() + std::size_t((iy - 1 + k) & 3) * std::size_t(columns);
    uchar* out = destinationPixels + (std::ptrdiff_t(y) * destinationStride + region.x) * 4;
    for (int i = 0; i < columns; ++i, out += 4) {
      const ColumnTaps& column = taps[i];
      if (column.outside) {
        continue;
      }
      if (rowsInside && inside(column)) {
        storeSum(out, columnSum(rows[0][i], rows[1][i], rows[2][i], rows[3][i], wy), column.fade * rowFade);
      } else {
        storeSum(out, bicubicSum(pixels, stride, width, height, column.index, iy, column.weights, wy),
                 column.fade * rowFade);
      }
    }
  }
}

}  // namespace mtr::app::helper::transform

namespace mtr::app::helper::transform {
namespace {

// Channel k of pixel (x, y) of the level `depth` halvings above the view, by
// the box rule of DownsampleImageThread: the truncated mean of the 2 x 2
// block, where a block cut by an odd width repeats its left column and one
// cut by an odd height takes the top left pixel once and the top right one
// three times. For the few pixels at the levels' edges.
int boxLevel(const uchar* pixels, const ImageView& view, int depth, int x, int y, int k) {
  if (depth == 0) {
    return pixels[(std::ptrdiff_t(view.y + y) * view.stride + view.x + x) * 4 + k];
  }
  int width = view.width;
  int height = view.height;
  for (int i = 1; i < depth; ++i) {
    width = (width + 1) / 2;
    height = (height + 1) / 2;
  }
  const int x0 = 2 * x;
  const int y0 = 2 * y;
  const auto at = [&](int px, int py) { return boxLevel(pixels, view, depth - 1, px, py, k); };
  const bool right = x0 + 1 < width;
  const bool below = y0 + 1 < height;
  if (right && below) return (at(x0, y0) + at(x0 + 1, y0) + at(x0, y0 + 1) + at(x0 + 1, y0 + 1)) >> 2;
  if (right) return (at(x0, y0) + 3 * at(x0 + 1, y0)) >> 2;
  if (below) return (2 * at(x0, y0) + 2 * at(x0, y0 + 1)) >> 2;
  return at(x0, y0);
}

// Alpha of a point sample faded as storeSum fades a bicubic sum.
inline uchar fadedAlpha(uchar alpha, float coverage) {
  return uchar(clampToInt(float(alpha) * coverage, 0, 255));
}

}  // namespace

void TransformImageThread::pyramidPoint() const {
  const ImageView& base = baseView;
  const int fineWidth = (base.width + 1) / 2;
  const int fineHeight = (base.height + 1) / 2;
  const float rest = 1.0f - blendWeight;
  const auto blend = [&](int fine, int coarse) {
    return uchar(clampToInt(float(fine) * blendWeight + float(coarse) * rest, 0, 255));
  };
  // Column i and i + 1 go together through the vector form when both land on
  // the finer level at the same offset in their 2 x 2 blocks, two blocks
  // apart, with the whole 8 x 4 patch of the base level inside it.
  const int columns = region.width;
  const ColumnTaps* taps = columnTaps;
  const auto pairs = [&](int i) {
    const ColumnTaps& c0 = taps[i];
    const ColumnTaps& c1 = taps[i + 1];
    return !c0.outside && !c1.outside && c0.index >= 0 && c1.index == c0.index + 2 &&
           2 * (c0.index & ~1) + 7 < base.width;
  };
  const __m128i zero = _mm_setzero_si128();
  const __m128 w = _mm_set1_ps(blendWeight);
  const __m128 r = _mm_set1_ps(rest);
  // Two finer pixels of the box pass from 16 bytes of two base rows, as
  // 16-bit channels.
  const auto two = [zero](const uchar* t, const uchar* b) {
    const __m128i upper = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t));
    const __m128i lower = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    const __m128i left = _mm_add_epi16(_mm_unpacklo_epi8(upper, zero), _mm_unpacklo_epi8(lower, zero));
    const __m128i right = _mm_add_epi16(_mm_unpackhi_epi8(upper, zero), _mm_unpackhi_epi8(lower, zero));
    return _mm_srli_epi16(_mm_add_epi16(_mm_unpacklo_epi64(left, right), _mm_unpackhi_epi64(left, right)), 2);
  };
  const auto mix = [&](__m128i fine16, __m128i coarse16) {
    return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(fine16), w), _mm_mul_ps(_mm_cvtepi32_ps(coarse16), r)));
  };
  for (int y = begin; y < end; ++y) {
    const ColumnTaps& row = rowTaps[y - region.y];
    if (row.outside) {
      continue;
    }
    const int fy = std::min(std::max(row.index, 0), fineHeight - 1);
    const int blockY = fy & ~1;
    const bool rowsInside = 2 * blockY + 3 < base.height;
    const uchar* rows[4] = {};
    if (rowsInside) {
      for (int k = 0; k < 4; ++k) {
        rows[k] = basePixels + (std::ptrdiff_t(base.y + 2 * blockY + k) * base.stride + base.x) * 4;
      }
    }
    uchar* out = destinationPixels + (std::ptrdiff_t(y) * destinationStride + region.x) * 4;
    int i = 0;
    while (i < columns) {
      if (rowsInside && i + 1 < columns && pairs(i)) {
        const int blockX = taps[i].index & ~1;
        const std::ptrdiff_t offset = std::ptrdiff_t(blockX) * 8;
        const __m128i a = two(rows[0] + offset, rows[1] + offset);
        const __m128i b = two(rows[0] + offset + 16, rows[1] + offset + 16);
        const __m128i c = two(rows[2] + offset, rows[3] + offset);
        const __m128i d = two(rows[2] + offset + 16, rows[3] + offset + 16);
        const __m128i first = _mm_add_epi16(a, c);
        const __m128i second = _mm_add_epi16(b, d);
        const __m128i coarse =
            _mm_srli_epi16(_mm_add_epi16(_mm_unpacklo_epi64(first, second), _mm_unpackhi_epi64(first, second)), 2);
        const __m128i top = (fy & 1) ? c : a;
        const __m128i next = (fy & 1) ? d : b;
        const __m128i fine =
            (taps[i].index & 1) ? _mm_unpackhi_epi64(top, next) : _mm_unpacklo_epi64(top, next);
        const __m128i low = mix(_mm_unpacklo_epi16(fine, zero), _mm_unpacklo_epi16(coarse, zero));
        const __m128i high = mix(_mm_unpackhi_epi16(fine, zero), _mm_unpackhi_epi16(coarse, zero));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i * 4), _mm_packus_epi16(_mm_packs_epi32(low, high), zero));
        for (int k = i; k < i + 2; ++k) {
          const float coverage = taps[k].fade * row.fade;
          if (coverage != 1.0f) out[k * 4 + 3] = fadedAlpha(out[k * 4 + 3], coverage);
        }
        i += 2;
        continue;
      }
      const ColumnTaps& column = taps[i];
      if (!column.outside) {
        const int fx = std::min(std::max(column.index, 0), fineWidth - 1);
        uchar* o = out + i * 4;
        for (int k = 0; k < 4; ++k) {
          o[k] = blend(boxLevel(basePixels, base, 1, fx, fy, k), boxLevel(basePixels, base, 2, fx / 2, fy / 2, k));
        }
        o[3] = fadedAlpha(o[3], column.fade * row.fade);
      }
      ++i;
    }
  }
}

}  // namespace mtr::app::helper::transform
