#include "imaging/keyers/backdropplate.h"

#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "imaging/core/cpufeatures.h"
#include "imaging/core/thread.h"
#include "imaging/keyers/matterefinement.h"

namespace orv::image {

namespace {

// A pixel is clean backdrop only where the raw matte says almost pure key...
constexpr int kCleanMatteLimit = 20;
// ...the squared Sobel gradient of every colour channel stays below that of a
// soft ramp (20 levels across the kernel), so edges never seed the plate...
constexpr int kCleanGradientLimit = 400;
// ...and the pixel is not (nearly) transparent in the photograph itself.
constexpr int kCleanAlphaLimit = 20;

// Erosion of the selection before it seeds the plate, in pixels at every
// preview level: it keeps the seeds away from the subject's edge.
constexpr float kSeedErosion = -4.0f;

// Levels this small fill from their neighbours alone.
constexpr int kSmallestLevel = 16;
// The reduction takes one slice for every this many coarse pixels (at most
// one a worker): a preview's first levels are split, the small ones not.
constexpr int kParallelReduction = 16384;

// Fill weights of the four nearest coarse pixels: the one containing the
// fine pixel, the two toward it, the diagonal one; they sum to 20.
constexpr int kWeightOwn = 9;
constexpr int kWeightSide = 4;
constexpr int kWeightDiagonal = 3;
constexpr int kWeightSum = kWeightOwn + 2 * kWeightSide + kWeightDiagonal;

std::size_t platePixelIndex(int x, int y, int width) {
  return (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
}

void markCleanPixel(const uchar* source, uchar* destination, int width, int height, int x, int y) {
  const int ym = std::max(y - 1, 0);
  const int yp = std::min(y + 1, height - 1);
  uchar* d = destination + platePixelIndex(x, y, width);
  bool clean = false;
  if (d[0] <= kCleanMatteLimit) {
    const int xm = std::max(x - 1, 0);
    const int xp = std::min(x + 1, width - 1);
    int gradient = 0;
    for (int ch = 0; ch < 3; ++ch) {
      auto p = [&](int px, int py) -> int { return source[platePixelIndex(px, py, width) + ch]; };
      const int gx = p(xp, ym) + 2 * p(xp, y) + p(xp, yp) - p(xm, ym) - 2 * p(xm, y) - p(xm, yp);
      const int gy = p(xm, yp) + 2 * p(x, yp) + p(xp, yp) - p(xm, ym) - 2 * p(x, ym) - p(xp, ym);
      gradient = std::max(gradient, gx * gx + gy * gy);
    }
    clean = gradient <= kCleanGradientLimit && source[platePixelIndex(x, y, width) + 3] >= kCleanAlphaLimit;
  }
  const uchar v = clean ? 255 : 0;
  d[0] = v;
  d[1] = v;
  d[2] = v;
  d[3] = v;
}

// The squared Sobel gradients (gx^2 + gy^2) of the four channels of two
// pixels, from the 16-bit channels of the rows above (a), at (b) and below
// (c) the pixels, each left of, at and right of them. Every term stays
// within 16 bits; the squares are summed in 32.
inline void sobelSquares(const __m128i a[3], const __m128i b[3], const __m128i c[3], __m128i* first,
                         __m128i* second) {
  const __m128i right = _mm_add_epi16(_mm_add_epi16(a[2], _mm_add_epi16(b[2], b[2])), c[2]);
  const __m128i left = _mm_add_epi16(_mm_add_epi16(a[0], _mm_add_epi16(b[0], b[0])), c[0]);
  const __m128i below = _mm_add_epi16(_mm_add_epi16(c[0], _mm_add_epi16(c[1], c[1])), c[2]);
  const __m128i above = _mm_add_epi16(_mm_add_epi16(a[0], _mm_add_epi16(a[1], a[1])), a[2]);
  const __m128i gx = _mm_sub_epi16(right, left);
  const __m128i gy = _mm_sub_epi16(below, above);
  const __m128i low = _mm_unpacklo_epi16(gx, gy);
  const __m128i high = _mm_unpackhi_epi16(gx, gy);
  *first = _mm_madd_epi16(low, low);
  *second = _mm_madd_epi16(high, high);
}

// markCleanPixel for pixels x .. x + 3, none of them in the first or last
// column, in SSE2: the same integer sums and limits.
void markCleanFour(uchar* destination, int width, int x, const uchar* above,
                   const uchar* at, const uchar* below) {
  uchar* d = destination + platePixelIndex(x, 0, width);
  const __m128i matte = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
  const __m128i keyed =
      _mm_cmplt_epi32(_mm_and_si128(matte, _mm_set1_epi32(0xFF)), _mm_set1_epi32(kCleanMatteLimit + 1));
  if (_mm_movemask_epi8(keyed) == 0) {
    // Most subject pixels end here, as the one-pixel form ends before its gradient.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_setzero_si128());
    return;
  }
  const __m128i zero = _mm_setzero_si128();
  __m128i lo[3][3];
  __m128i hi[3][3];
  const uchar* rows[3] = {above, at, below};
  for (int r = 0; r < 3; ++r) {
    for (int k = 0; k < 3; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[r] + platePixelIndex(x - 1 + k, 0, width)));
      lo[r][k] = _mm_unpacklo_epi8(v, zero);
      hi[r][k] = _mm_unpackhi_epi8(v, zero);
    }
  }
  __m128i squares[4];
  sobelSquares(lo[0], lo[1], lo[2], &squares[0], &squares[1]);
  sobelSquares(hi[0], hi[1], hi[2], &squares[2], &squares[3]);
  // A channel above the limit marks its pixel; alpha (the fourth lane) never does.
  const __m128i colourLanes = _mm_setr_epi32(-1, -1, -1, 0);
  const __m128i limit = _mm_set1_epi32(kCleanGradientLimit);
  __m128i steep[4];
  for (int k = 0; k < 4; ++k) {
    steep[k] = _mm_and_si128(_mm_cmpgt_epi32(squares[k], limit), colourLanes);
  }
  const __m128i steepBytes =
      _mm_packs_epi16(_mm_packs_epi32(steep[0], steep[1]), _mm_packs_epi32(steep[2], steep[3]));
  const __m128i flat = _mm_cmpeq_epi32(steepBytes, zero);

  const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + platePixelIndex(x, 0, width)));
  const __m128i opaque = _mm_cmpgt_epi32(_mm_srli_epi32(pixels, 24), _mm_set1_epi32(kCleanAlphaLimit - 1));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_and_si128(_mm_and_si128(keyed, opaque), flat));
}

ORV_BEGIN_AVX2

// sobelSquares for the pixels of both 128-bit halves.
[[gnu::always_inline]] inline void sobelSquaresTwice(const __m256i a[3], const __m256i b[3], const __m256i c[3],
                                                    __m256i* first, __m256i* second) {
  const __m256i right = _mm256_add_epi16(_mm256_add_epi16(a[2], _mm256_add_epi16(b[2], b[2])), c[2]);
  const __m256i left = _mm256_add_epi16(_mm256_add_epi16(a[0], _mm256_add_epi16(b[0], b[0])), c[0]);
  const __m256i below = _mm256_add_epi16(_mm256_add_epi16(c[0], _mm256_add_epi16(c[1], c[1])), c[2]);
  const __m256i above = _mm256_add_epi16(_mm256_add_epi16(a[0], _mm256_add_epi16(a[1], a[1])), a[2]);
  const __m256i gx = _mm256_sub_epi16(right, left);
  const __m256i gy = _mm256_sub_epi16(below, above);
  const __m256i low = _mm256_unpacklo_epi16(gx, gy);
  const __m256i high = _mm256_unpackhi_epi16(gx, gy);
  *first = _mm256_madd_epi16(low, low);
  *second = _mm256_madd_epi16(high, high);
}

// markCleanFour for pixels x .. x + 7 at a time from x on while their right
// neighbours exist, in AVX2 for the processors that have it (chosen at run
// time): each 128-bit half does what markCleanFour does for its four pixels,
// and the packs, which work within halves, leave the pixels in their order.
// Returns where it stopped.
int markCleanRowEight(uchar* destination, int width, int x, const uchar* above, const uchar* at, const uchar* below) {
  const __m256i zero = _mm256_setzero_si256();
  const uchar* rows[3] = {above, at, below};
  for (; x + 8 < width; x += 8) {
    __m256i* d = reinterpret_cast<__m256i*>(destination + platePixelIndex(x, 0, width));
    const __m256i matte = _mm256_loadu_si256(d);
    const __m256i keyed =
        _mm256_cmpgt_epi32(_mm256_set1_epi32(kCleanMatteLimit + 1), _mm256_and_si256(matte, _mm256_set1_epi32(0xFF)));
    if (_mm256_movemask_epi8(keyed) == 0) {
      _mm256_storeu_si256(d, zero);
      continue;
    }
    __m256i lo[3][3];
    __m256i hi[3][3];
    for (int r = 0; r < 3; ++r) {
      for (int k = 0; k < 3; ++k) {
        const __m256i v =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[r] + platePixelIndex(x - 1 + k, 0, width)));
        lo[r][k] = _mm256_unpacklo_epi8(v, zero);
        hi[r][k] = _mm256_unpackhi_epi8(v, zero);
      }
    }
    __m256i squares[4];
    sobelSquaresTwice(lo[0], lo[1], lo[2], &squares[0], &squares[1]);
    sobelSquaresTwice(hi[0], hi[1], hi[2], &squares[2], &squares[3]);
    const __m256i colourLanes = _mm256_setr_epi32(-1, -1, -1, 0, -1, -1, -1, 0);
    const __m256i limit = _mm256_set1_epi32(kCleanGradientLimit);
    __m256i steep[4];
    for (int k = 0; k < 4; ++k) {
      steep[k] = _mm256_and_si256(_mm256_cmpgt_epi32(squares[k], limit), colourLanes);
    }
    const __m256i steepBytes =
        _mm256_packs_epi16(_mm256_packs_epi32(steep[0], steep[1]), _mm256_packs_epi32(steep[2], steep[3]));
    const __m256i flat = _mm256_cmpeq_epi32(steepBytes, zero);
    const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + platePixelIndex(x, 0, width)));
    const __m256i opaque = _mm256_cmpgt_epi32(_mm256_srli_epi32(pixels, 24), _mm256_set1_epi32(kCleanAlphaLimit - 1));
    _mm256_storeu_si256(d, _mm256_and_si256(_mm256_and_si256(keyed, opaque), flat));
  }
  return x;
}

ORV_END_TARGET

void markCleanBackground(const uchar* source, uchar* destination, int width, int height, int y, bool fourAtATime,
                         bool eightLanes) {
  int x = 0;
  if (fourAtATime && width >= 6) {
    const uchar* above = source + platePixelIndex(0, std::max(y - 1, 0), width);
    const uchar* at = source + platePixelIndex(0, y, width);
    const uchar* below = source + platePixelIndex(0, std::min(y + 1, height - 1), width);
    uchar* row = destination + platePixelIndex(0, y, width);
    markCleanPixel(source, destination, width, height, 0, y);
    x = eightLanes && cpuHasAvx2() ? markCleanRowEight(row, width, 1, above, at, below) : 1;
    // Groups of four whose right neighbours exist.
    for (; x + 4 < width; x += 4) {
      markCleanFour(row, width, x, above, at, below);
    }
  }
  for (; x < width; ++x) {
    markCleanPixel(source, destination, width, height, x, y);
  }
}

// Seeds: the selection eroded by the first two passes, with the source's colours.
void composeBackdropSeeds(const uchar* source, uchar* destination, int width, int y, bool fourAtATime) {
  int x = 0;
  if (fourAtATime) {
    const uchar* s = source + platePixelIndex(0, y, width);
    uchar* d = destination + platePixelIndex(0, y, width);
    for (; x + 4 <= width; x += 4) {
      const __m128i colours = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + std::size_t(x) * 4));
      const __m128i selection = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + std::size_t(x) * 4));
      const __m128i alpha = _mm_slli_epi32(_mm_srli_epi32(selection, 8), 24);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + std::size_t(x) * 4),
                       _mm_or_si128(_mm_and_si128(colours, _mm_set1_epi32(0x00FFFFFF)), alpha));
    }
  }
  for (; x < width; ++x) {
    const std::size_t i = platePixelIndex(x, y, width);
    destination[i + 3] = destination[i + 1];
    destination[i + 0] = source[i + 0];
    destination[i + 1] = source[i + 1];
    destination[i + 2] = source[i + 2];
  }
}

struct Level {
  uchar* fine;
  int w;
  int h;
  uchar* coarse;   // C: the filled half-resolution copy
  uchar* reduced;  // D: the plain reduction
  int cw;
  int ch;
};

// Alpha-weighted mean of block pixels (x0, y0) .. (x1, y1); the block is cut
// at the last row and column, where a pixel then counts twice.
void downsamplePixel(const Level& l, int x, int y) {
  const int y0 = 2 * y;
  const int y1 = std::min(2 * y + 1, l.h - 1);
  const int x0 = 2 * x;
  const int x1 = std::min(2 * x + 1, l.w - 1);
  const uchar* block[4] = {l.fine + platePixelIndex(x0, y0, l.w), l.fine + platePixelIndex(x1, y0, l.w),
                           l.fine + platePixelIndex(x0, y1, l.w), l.fine + platePixelIndex(x1, y1, l.w)};
  int alphaSum = 0;
  for (const uchar* b : block) {
    alphaSum += b[3];
  }
  uchar* out = l.reduced + platePixelIndex(x, y, l.cw);
  if (alphaSum > 0) {
    for (int ch = 0; ch < 3; ++ch) {
      int sum = 0;
      for (const uchar* b : block) {
        sum += b[ch] * b[3];
      }
      out[ch] = static_cast<uchar>(sum / alphaSum);
    }
    out[3] = 255;
  } else {
    std::memset(out, 0, 4);
  }
}

// The alpha-weighted channel sums (alpha's own lane aside) and the alpha sum
// of two horizontal neighbours, given as the 16-bit channels of both.
inline void weightedPair(__m128i pair16, __m128i* sums, __m128i* alphaSum) {
  // B0 B1 G0 G1 R0 R1 A0 A1: each 32-bit lane pairs a channel of both pixels.
  const __m128i sideBySide = _mm_unpacklo_epi16(pair16, _mm_srli_si128(pair16, 8));
  const __m128i alphas = _mm_shuffle_epi32(sideBySide, _MM_SHUFFLE(3, 3, 3, 3));
  *sums = _mm_add_epi32(*sums, _mm_madd_epi16(sideBySide, alphas));
  *alphaSum = _mm_add_epi32(*alphaSum, _mm_madd_epi16(alphas, _mm_set1_epi16(1)));
}

// downsamplePixel for coarse pixels x and x + 1 of a level at least two
// fine pixels wide, in SSE2. A sum is at most 4 x 255 x 255 and the alpha sum
// at most 1020: their float quotient, truncated, is the integer quotient
// (a quotient just below an integer k is at least 1/1020 below it, far more
// than half a float step near 255).
__m128i downsampleTwo(const uchar* top, const uchar* bottom) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i upper = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top));
  const __m128i lower = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom));
  __m128i result[2];
  for (int k = 0; k < 2; ++k) {
    __m128i sums = zero;
    __m128i alphaSum = zero;
    weightedPair(k == 0 ? _mm_unpacklo_epi8(upper, zero) : _mm_unpackhi_epi8(upper, zero), &sums, &alphaSum);
    weightedPair(k == 0 ? _mm_unpacklo_epi8(lower, zero) : _mm_unpackhi_epi8(lower, zero), &sums, &alphaSum);
    const __m128i mean = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(sums), _mm_cvtepi32_ps(alphaSum)));
    // Alpha 255 where any pixel of the block has alpha, all 0 where none has.
    const __m128i opaque = _mm_or_si128(_mm_and_si128(mean, _mm_setr_epi32(-1, -1, -1, 0)), _mm_setr_epi32(0, 0, 0, 255));
    result[k] = _mm_andnot_si128(_mm_cmpeq_epi32(alphaSum, zero), opaque);
  }
  return _mm_packus_epi16(_mm_packs_epi32(result[0], result[1]), zero);
}

ORV_BEGIN_AVX2

// weightedPair for the pixel pairs of both 128-bit halves.
[[gnu::always_inline]] inline void weightedPairs(__m256i pairs16, __m256i* sums, __m256i* alphaSum) {
  const __m256i sideBySide = _mm256_unpacklo_epi16(pairs16, _mm256_srli_si256(pairs16, 8));
  const __m256i alphas = _mm256_shuffle_epi32(sideBySide, _MM_SHUFFLE(3, 3, 3, 3));
  *sums = _mm256_add_epi32(*sums, _mm256_madd_epi16(sideBySide, alphas));
  *alphaSum = _mm256_add_epi32(*alphaSum, _mm256_madd_epi16(alphas, _mm256_set1_epi16(1)));
}

// downsampleTwo for coarse pixels x .. x + 3 at a time from x on while four
// fit, in AVX2 for the processors that have it (chosen at run time): each
// 128-bit half does what downsampleTwo does for its two coarse pixels.
// Returns where it stopped.
int downsampleRowEight(const Level& l, const uchar* top, const uchar* bottom, uchar* out, int x) {
  const __m256i zero = _mm256_setzero_si256();
  for (; x + 4 <= l.cw; x += 4) {
    const __m256i upper = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + std::size_t(x) * 8));
    const __m256i lower = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom + std::size_t(x) * 8));
    __m256i result[2];
    for (int k = 0; k < 2; ++k) {
      __m256i sums = zero;
      __m256i alphaSum = zero;
      weightedPairs(k == 0 ? _mm256_unpacklo_epi8(upper, zero) : _mm256_unpackhi_epi8(upper, zero), &sums, &alphaSum);
      weightedPairs(k == 0 ? _mm256_unpacklo_epi8(lower, zero) : _mm256_unpackhi_epi8(lower, zero), &sums, &alphaSum);
      const __m256i mean =
          _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(sums), _mm256_cvtepi32_ps(alphaSum)));
      const __m256i opaque = _mm256_or_si256(_mm256_and_si256(mean, _mm256_setr_epi32(-1, -1, -1, 0, -1, -1, -1, 0)),
                                             _mm256_setr_epi32(0, 0, 0, 255, 0, 0, 0, 255));
      result[k] = _mm256_andnot_si256(_mm256_cmpeq_epi32(alphaSum, zero), opaque);
    }
    // Coarse pixels x, x + 1 in the lower half's first eight bytes, x + 2,
    // x + 3 in the upper half's.
    const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(result[0], result[1]), zero);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + std::size_t(x) * 4),
                     _mm256_castsi256_si128(_mm256_permute4x64_epi64(bytes, _MM_SHUFFLE(3, 1, 2, 0))));
  }
  return x;
}

ORV_END_TARGET

// The reduction of rows [rowBegin, rowEnd) of the level.
void downsampleLevel(const Level& l, int rowBegin, int rowEnd, bool fourAtATime, bool eightLanes) {
  const bool eight = eightLanes && cpuHasAvx2();
  for (int y = rowBegin; y < rowEnd; ++y) {
    int x = 0;
    if (fourAtATime && l.w >= 2) {
      const uchar* top = l.fine + platePixelIndex(0, 2 * y, l.w);
      const uchar* bottom = l.fine + platePixelIndex(0, std::min(2 * y + 1, l.h - 1), l.w);
      uchar* out = l.reduced + platePixelIndex(0, y, l.cw);
      if (eight) {
        x = downsampleRowEight(l, top, bottom, out, x);
      }
      for (; x + 2 <= l.cw; x += 2) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + std::size_t(x) * 4),
                         downsampleTwo(top + std::size_t(x) * 8, bottom + std::size_t(x) * 8));
      }
    }
    for (; x < l.cw; ++x) {
      downsamplePixel(l, x, y);
    }
  }
}

// A hole of the reduction (alpha 0) takes the colour of its first neighbour
// that is none, nearest first: the four direct neighbours, then the
// diagonals; a hole without one sets the row's flag.
void fillLevelHole(const Level& l, int x, int y, uchar* hole) {
  static constexpr int kOffsets[8][2] = {{0, -1}, {-1, 0}, {1, 0}, {0, 1}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
  if (l.reduced[platePixelIndex(x, y, l.cw) + 3] != 0) {
    return;
  }
  for (const auto& o : kOffsets) {
    int nx = x + o[0];
    int ny = y + o[1];
    if (nx < 0 || nx >= l.cw) nx = x;
    if (ny < 0 || ny >= l.ch) ny = y;
    const uchar* candidate = l.reduced + platePixelIndex(nx, ny, l.cw);
    if (candidate[3] > 0) {
      std::memcpy(l.coarse + platePixelIndex(x, y, l.cw), candidate, 4);
      return;
    }
  }
  *hole = 1;
}

void fillLevelHoles(const Level& l, int y, uchar* hole, bool fourAtATime) {
  // Most pixels keep their own colour: the row is copied whole, holes after.
  std::memcpy(l.coarse + platePixelIndex(0, y, l.cw), l.reduced + platePixelIndex(0, y, l.cw), static_cast<std::size_t>(l.cw) * 4);
  int x = 0;
  if (fourAtATime && y > 0 && y + 1 < l.ch) {
    // Away from the level's edges a group of four pixels whose 3 x 3
    // neighbourhoods hold no alpha at all is four holes that nothing fills,
    // as the inside of a subject's hole mostly is; only the other groups with
    // a hole look for neighbours pixel by pixel.
    const uchar* rows[3] = {l.reduced + platePixelIndex(0, y - 1, l.cw), l.reduced + platePixelIndex(0, y, l.cw),
                            l.reduced + platePixelIndex(0, y + 1, l.cw)};
    const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i zero = _mm_setzero_si128();
    fillLevelHole(l, 0, y, hole);
    // Groups whose right neighbours exist.
    for (x = 1; x + 4 < l.cw; x += 4) {
      const __m128i own = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[1] + platePixelIndex(x, 0, l.cw)));
      const __m128i ownHole = _mm_cmpeq_epi32(_mm_and_si128(own, alphaMask), zero);
      if (_mm_movemask_epi8(ownHole) == 0) {
        continue;
      }
      __m128i any = zero;
      for (const uchar* r : rows) {
        for (int k = -1; k <= 1; ++k) {
          any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + platePixelIndex(x + k, 0, l.cw))));
        }
      }
      const __m128i alone = _mm_cmpeq_epi32(_mm_and_si128(any, alphaMask), zero);
      if (_mm_movemask_epi8(_mm_andnot_si128(alone, ownHole)) == 0) {
        *hole = 1;  // every hole of the group is alone
        continue;
      }
      for (int k = 0; k < 4; ++k) {
        fillLevelHole(l, x + k, y, hole);
      }
    }
  }
  for (; x < l.cw; ++x) {
    fillLevelHole(l, x, y, hole);
  }
}

// The four fine pixels of coarse pixel (x, y) that are no seed (alpha below
// 128) take the weighted mean of the four nearest coarse pixels.
void upsamplePixel(const Level& l, int x, int y) {
  auto coarse = [&](int cx, int cy) -> const uchar* {
    cx = std::clamp(cx, 0, l.cw - 1);
    cy = std::clamp(cy, 0, l.ch - 1);
    return l.coarse + platePixelIndex(cx, cy, l.cw);
  };
  for (int j = 0; j < 2; ++j) {
    const int sy = j == 0 ? -1 : 1;
    const int fy = std::min(2 * y + j, l.h - 1);
    for (int i = 0; i < 2; ++i) {
      const int sx = i == 0 ? -1 : 1;
      const int fx = std::min(2 * x + i, l.w - 1);
      uchar* f = l.fine + platePixelIndex(fx, fy, l.w);
      if (f[3] >= 128) {
        continue;
      }
      const uchar* c0 = coarse(x, y);
      const uchar* cx = coarse(x + sx, y);
      const uchar* cy = coarse(x, y + sy);
      const uchar* cd = coarse(x + sx, y + sy);
      for (int ch = 0; ch < 4; ++ch) {
        f[ch] = static_cast<uchar>(
            (kWeightOwn * c0[ch] + kWeightSide * cx[ch] + kWeightSide * cy[ch] + kWeightDiagonal * cd[ch]) /
            kWeightSum);
      }
    }
  }
}

// The sums of upsamplePixel over 16-bit lanes, divided by kWeightSum: a
// weighted sum is at most 20 * 255, and for such n, ((n >> 2) * 13108) >> 16
// is n / 20 exactly (13108 / 65536 exceeds 1/5 by too little to cross an
// integer below 1275 / 5).
__m128i weightedMean16(__m128i own, __m128i side, __m128i ownNext, __m128i sideNext) {
  static_assert(kWeightSum == 20, "the division below is by 20");
  const __m128i sum = _mm_add_epi16(
      _mm_add_epi16(_mm_mullo_epi16(own, _mm_set1_epi16(kWeightOwn)), _mm_mullo_epi16(side, _mm_set1_epi16(kWeightSide))),
      _mm_add_epi16(_mm_mullo_epi16(ownNext, _mm_set1_epi16(kWeightSide)),
                    _mm_mullo_epi16(sideNext, _mm_set1_epi16(kWeightDiagonal))));
  return _mm_mulhi_epu16(_mm_srli_epi16(sum, 2), _mm_set1_epi16(13108));
}

// Fine row 2y + j over coarse pixels [x, x + 2): with w and h at least 2 every
// fine pixel is reached once, so a row can be written four pixels at a time.
// Needs coarse pixels x - 1 and x + 2 of both rows.
void upsampleFour(const Level& l, const uchar* row, const uchar* next, int x, int fy) {
  // Pixels x - 1 .. x + 2 of each coarse row; fine pixels 2x .. 2x + 3 take
  // x, x, x + 1, x + 1 as their own and x - 1, x + 1, x, x + 2 beside.
  const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + platePixelIndex(x - 1, 0, l.cw)));
  const __m128i n = _mm_loadu_si128(reinterpret_cast<const __m128i*>(next + platePixelIndex(x - 1, 0, l.cw)));
  const __m128i own = _mm_shuffle_epi32(r, _MM_SHUFFLE(2, 2, 1, 1));
  const __m128i side = _mm_shuffle_epi32(r, _MM_SHUFFLE(3, 1, 2, 0));
  const __m128i ownNext = _mm_shuffle_epi32(n, _MM_SHUFFLE(2, 2, 1, 1));
  const __m128i sideNext = _mm_shuffle_epi32(n, _MM_SHUFFLE(3, 1, 2, 0));
  const __m128i zero = _mm_setzero_si128();
  const __m128i low = weightedMean16(_mm_unpacklo_epi8(own, zero), _mm_unpacklo_epi8(side, zero),
                                     _mm_unpacklo_epi8(ownNext, zero), _mm_unpacklo_epi8(sideNext, zero));
  const __m128i high = weightedMean16(_mm_unpackhi_epi8(own, zero), _mm_unpackhi_epi8(side, zero),
                                      _mm_unpackhi_epi8(ownNext, zero), _mm_unpackhi_epi8(sideNext, zero));
  const __m128i mean = _mm_packus_epi16(low, high);
  uchar* f = l.fine + platePixelIndex(2 * x, fy, l.w);
  const __m128i fine = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f));
  // Seeds (alpha from 128 on, the pixel's top bit) stay.
  const __m128i seed = _mm_srai_epi32(fine, 31);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(f), _mm_or_si128(_mm_and_si128(seed, fine), _mm_andnot_si128(seed, mean)));
}

// upsampleFour for coarse pixels x .. x + 3 at once, in AVX2 for the
// processors that have it (chosen at run time; the build targets every
// x86-64 processor): each 128-bit half does what upsampleFour does for its
// two coarse pixels. Needs coarse pixels x - 1 and x + 4.
ORV_BEGIN_AVX2

[[gnu::always_inline]] inline __m256i weightedMean16x2(__m256i own, __m256i side, __m256i ownNext, __m256i sideNext) {
  const __m256i sum = _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(own, _mm256_set1_epi16(kWeightOwn)),
                                                        _mm256_mullo_epi16(side, _mm256_set1_epi16(kWeightSide))),
                                       _mm256_add_epi16(_mm256_mullo_epi16(ownNext, _mm256_set1_epi16(kWeightSide)),
                                                        _mm256_mullo_epi16(sideNext, _mm256_set1_epi16(kWeightDiagonal))));
  return _mm256_mulhi_epu16(_mm256_srli_epi16(sum, 2), _mm256_set1_epi16(13108));
}

// Coarse pixels x - 1 .. x + 2 in the lower half, x + 1 .. x + 4 in the upper.
[[gnu::always_inline]] inline __m256i twoWindows(const uchar* coarseRow, int x, int cw) {
  const __m128i lower = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coarseRow + platePixelIndex(x - 1, 0, cw)));
  const __m128i upper = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coarseRow + platePixelIndex(x + 1, 0, cw)));
  return _mm256_inserti128_si256(_mm256_castsi128_si256(lower), upper, 1);
}

// Coarse pixels from x on while four fit before the last one; returns where it stopped.
int upsampleRowEight(const Level& l, const uchar* row, const uchar* next, int x, int fy) {
  const __m256i zero = _mm256_setzero_si256();
  for (; x + 4 < l.cw; x += 4) {
    const __m256i r = twoWindows(row, x, l.cw);
    const __m256i n = twoWindows(next, x, l.cw);
    const __m256i own = _mm256_shuffle_epi32(r, _MM_SHUFFLE(2, 2, 1, 1));
    const __m256i side = _mm256_shuffle_epi32(r, _MM_SHUFFLE(3, 1, 2, 0));
    const __m256i ownNext = _mm256_shuffle_epi32(n, _MM_SHUFFLE(2, 2, 1, 1));
    const __m256i sideNext = _mm256_shuffle_epi32(n, _MM_SHUFFLE(3, 1, 2, 0));
    const __m256i low = weightedMean16x2(_mm256_unpacklo_epi8(own, zero), _mm256_unpacklo_epi8(side, zero),
                                         _mm256_unpacklo_epi8(ownNext, zero), _mm256_unpacklo_epi8(sideNext, zero));
    const __m256i high = weightedMean16x2(_mm256_unpackhi_epi8(own, zero), _mm256_unpackhi_epi8(side, zero),
                                          _mm256_unpackhi_epi8(ownNext, zero), _mm256_unpackhi_epi8(sideNext, zero));
    const __m256i mean = _mm256_packus_epi16(low, high);
    __m256i* f = reinterpret_cast<__m256i*>(l.fine + platePixelIndex(2 * x, fy, l.w));
    const __m256i fine = _mm256_loadu_si256(f);
    const __m256i seed = _mm256_srai_epi32(fine, 31);
    _mm256_storeu_si256(f, _mm256_or_si256(_mm256_and_si256(seed, fine), _mm256_andnot_si256(seed, mean)));
  }
  return x;
}

ORV_END_TARGET

void upsampleLevel(const Level& l, int y, bool fourAtATime, bool eightLanes) {
  int x = 0;
  if (fourAtATime && l.w >= 2 && l.h >= 2 && l.cw >= 4) {
    upsamplePixel(l, 0, y);
    const bool eight = eightLanes && cpuHasAvx2();
    for (int j = 0; j < 2; ++j) {
      const int sy = j == 0 ? -1 : 1;
      const uchar* row = l.coarse + platePixelIndex(0, y, l.cw);
      const uchar* next = l.coarse + platePixelIndex(0, std::clamp(y + sy, 0, l.ch - 1), l.cw);
      // Four coarse pixels at a time, then pairs as far as pairs go: the
      // same pairs either way.
      int cx = eight ? upsampleRowEight(l, row, next, 1, 2 * y + j) : 1;
      for (; cx + 2 < l.cw; cx += 2) {
        upsampleFour(l, row, next, cx, 2 * y + j);
      }
    }
    x = 1 + (l.cw - 2) / 2 * 2;
  }
  for (; x < l.cw; ++x) {
    upsamplePixel(l, x, y);
  }
  // An odd width leaves the last column without a coarse pixel of its own.
  if (2 * l.cw < l.w) {
    for (int j = 0; j < 2; ++j) {
      const int fy = std::min(2 * y + j, l.h - 1);
      uchar* f = l.fine + platePixelIndex(2 * l.cw, fy, l.w);
      if (f[3] == 0) {
        std::memcpy(f, f - 4, 4);
      }
    }
  }
}

}  // namespace

void markCleanBackdropRow(const uchar* source, uchar* matte, int width, int height, int y, bool fourAtATime,
                          bool eightLanes) {
  markCleanBackground(source, matte, width, height, y, fourAtATime, eightLanes);
}

void composeBackdropSeedRow(const uchar* source, uchar* plate, int width, int y, bool fourAtATime) {
  composeBackdropSeeds(source, plate, width, y, fourAtATime);
}

void upsampleBackdropRow(uchar* fine, const int fineSize[2], const uchar* coarse, int y, bool fourAtATime,
                         bool eightLanes) {
  Level l{};
  l.fine = fine;
  l.w = fineSize[0];
  l.h = fineSize[1];
  l.coarse = const_cast<uchar*>(coarse);  // only read
  l.cw = std::max(l.w / 2, 1);
  l.ch = std::max(l.h / 2, 1);
  upsampleLevel(l, y, fourAtATime, eightLanes);
}

uchar* BackdropWorkArea::reserve(std::size_t bytes) {
  if (!memory.data() || memory.size() != bytes) {
    memory = PixelBuffer();
    // Not cleared: zeroing would touch every page on the calling thread alone.
    memory = PixelBuffer(bytes, false);
  }
  return memory.data();
}

std::size_t pushPullWorkBytes(int width, int height) {
  // The first coarse level and its plain reduction lie side by side, a
  // quarter of the buffer each (a pixel at least). Every coarser level's
  // pair fits where that reduction was, which is read no more once the
  // level's holes are filled: a level recurses only above kSmallestLevel
  // pixels, where its pair takes at most half of its own size.
  return 2 * static_cast<std::size_t>(std::max(width / 2, 1)) * static_cast<std::size_t>(std::max(height / 2, 1)) *
         4;
}

void pushPullFill(uchar* pixels, uchar* workArea, const int size[2], unsigned threadCount, bool fourAtATime,
                  bool eightLanes) {
  const int w = size[0];
  const int h = size[1];
  if (pixels == nullptr || workArea == nullptr || w <= 0 || h <= 0) {
    return;
  }
  Level l;
  l.fine = pixels;
  l.w = w;
  l.h = h;
  l.cw = std::max(w / 2, 1);
  l.ch = std::max(h / 2, 1);
  const int n = l.cw * l.ch;
  l.coarse = workArea;
  l.reduced = workArea + static_cast<std::size_t>(n) * 4;

  const int reductionThreads = static_cast<int>(std::min<unsigned>(threadCount, n / kParallelReduction));
  ThreadedForLoop_SE(l.ch, reductionThreads,
                     [&l, fourAtATime, eightLanes](int rowBegin, int rowEnd) {
                       downsampleLevel(l, rowBegin, rowEnd, fourAtATime, eightLanes);
                     });

  // One flag a coarse row, so that workers never share a written byte.
  std::vector<uchar> holes(static_cast<std::size_t>(l.ch), 0);
  ThreadedForLoop(l.ch, threadCount, [&l, &holes, fourAtATime](int y) { fillLevelHoles(l, y, &holes[y], fourAtATime); });
  const bool hole = std::find(holes.begin(), holes.end(), 1) != holes.end();
  if (hole && n > kSmallestLevel) {
    const int coarseSize[2] = {l.cw, l.ch};
    pushPullFill(l.coarse, workArea + static_cast<std::size_t>(n) * 4, coarseSize, threadCount, fourAtATime,
                 eightLanes);
  }

  ThreadedForLoop(l.ch, threadCount,
                  [&l, fourAtATime, eightLanes](int y) { upsampleLevel(l, y, fourAtATime, eightLanes); });
  // An odd height leaves the last row without a coarse row of its own.
  if (2 * l.ch < h) {
    const int y = 2 * l.ch;
    for (int x = 0; x < w; ++x) {
      uchar* f = pixels + platePixelIndex(x, y, w);
      if (f[3] == 0) {
        std::memcpy(f, pixels + platePixelIndex(x, y - 1, w), 4);
      }
    }
  }
}

void buildBackdropPlate(const OvAbstractImage* source, OvAbstractImage* destination, unsigned threadCount,
                        BackdropWorkArea* workArea, const std::function<void(int, int)>& rawMatteRows) {
  if (source == nullptr || destination == nullptr) {
    return;
  }
  const int width = destination->width();
  const int height = destination->height();
  if (width <= 0 || height <= 0 || source->width() != width || source->height() != height) {
    return;
  }
  const uchar* src = pixelData(*source);
  uchar* dst = pixelData(*destination);
  const int size[2] = {width, height};

  // A row's matte made just before its step is still in the cache when the
  // step reads it, and the picture is crossed once less.
  ThreadedForLoop(height, threadCount, [=, &rawMatteRows](int y) {
    if (rawMatteRows) rawMatteRows(y, y + 1);
    markCleanBackground(src, dst, width, height, y, true, true);
  });
  // The seeds take the selection from byte 1, as the passes before the
  // last leave it, and write over byte 2: the last pass would go unread.
  shrinkGrowMatte(dst, kSeedErosion, size, threadCount, true);
  ThreadedForLoop(height, threadCount, [=](int y) { composeBackdropSeeds(src, dst, width, y, true); });

  BackdropWorkArea ownArea;
  BackdropWorkArea& area = workArea != nullptr ? *workArea : ownArea;
  pushPullFill(dst, area.reserve(pushPullWorkBytes(width, height)), size, threadCount);
}

}  // namespace orv::image
