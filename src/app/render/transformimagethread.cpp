#include "app/render/transformimagethread.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <algorithm>
#include <cstdint>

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
  return splat(wy[0]) * rows[0] + splat(wy[1]) * rows[1] + splat(wy[2]) * rows[2] + splat(wy[3]) * rows[3];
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

void TransformImageThread::prepareColumnTaps(ColumnTaps* columns) const {
  const float factor = levelFactor(levelShift);
  // The edge distance is taken half a destination pixel further on, so that
  // a pixel fades by how much of it lies on the source.
  const float half = a * 0.5f * factor;
  for (int i = 0; i < region.width; ++i) {
    ColumnTaps& column = columns[i];
    const float u = (a * (float(region.x + i) - dx)) * factor;
    const float ex = edgeDistance(u + half, sourceView.width);
    column.outside = !(ex >= -radiusX) || !(std::fabs(u) < kFarPosition);
    if (!column.outside) {
      column.fade = edgeFade(ex, radiusX);
      column.index = cubicTaps(u, column.weights);
    }
  }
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
  float wy[4];
  for (int y = begin; y < end; ++y) {
    const float v = (md * (float(y) - sy)) * factor;
    const float ey = edgeDistance(v + half, height);
    if (!(ey >= -ry0) || !(std::fabs(v) < kFarPosition)) {  // also NaN
      continue;
    }
    const float rowFade = edgeFade(ey, ry0);
    const int iy = cubicTaps(v, wy);
    uchar* out = destinationPixels + (std::ptrdiff_t(y) * destinationStride + region.x) * 4;
    for (int i = 0; i < columns; ++i, out += 4) {
      const ColumnTaps& column = taps[i];
      if (column.outside) {
        continue;
      }
      storeSum(out, bicubicSum(pixels, stride, width, height, column.index, iy, column.weights, wy),
               column.fade * rowFade);
    }
  }
}

}  // namespace mtr::app::helper::transform
