#include "app/render/downsampleimagethread.h"

#include <cstddef>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "imaging/core/chaindata.h"

namespace mtr::app::helper::transform {
namespace {

using uchar = unsigned char;

inline const uchar* pixelAt(const uchar* pixels, const ImageView& view, int x, int y) {
  return pixels + (std::ptrdiff_t(y) * view.stride + x) * 4;
}

// Output pixels [0, count) of a row pair, every one with its right and
// lower neighbours: each channel the truncated mean of the 2 x 2 block.
inline void boxPairs(const uchar* top, const uchar* bottom, uchar* out, int count) {
  int x = 0;
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128();
  // Two output pixels from 16 bytes of each row: the 16-bit sums of the
  // vertical pairs, then of the horizontal pairs, shifted and packed.
  const auto two = [zero](const uchar* t, const uchar* b) {
    const __m128i upper = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t));
    const __m128i lower = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    const __m128i left = _mm_add_epi16(_mm_unpacklo_epi8(upper, zero), _mm_unpacklo_epi8(lower, zero));
    const __m128i right = _mm_add_epi16(_mm_unpackhi_epi8(upper, zero), _mm_unpackhi_epi8(lower, zero));
    const __m128i sums = _mm_add_epi16(_mm_unpacklo_epi64(left, right), _mm_unpackhi_epi64(left, right));
    return _mm_srli_epi16(sums, 2);
  };
  for (; x + 4 <= count; x += 4) {
    const __m128i first = two(top + x * 8, bottom + x * 8);
    const __m128i second = two(top + x * 8 + 16, bottom + x * 8 + 16);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x * 4), _mm_packus_epi16(first, second));
  }
#endif
  for (; x < count; ++x) {
    const uchar* t = top + x * 8;
    const uchar* b = bottom + x * 8;
    for (int k = 0; k < 4; ++k) {
      out[x * 4 + k] = uchar((unsigned(t[k]) + t[k + 4] + b[k] + b[k + 4]) >> 2);
    }
  }
}

}  // namespace

void DownsampleImageThread::run() {
  if (box) {
    boxRows();
  } else {
    blendRows();
  }
}

void DownsampleImageThread::boxRows() const {
  const ImageView& in = *inputView;
  const ImageView& out = *outputView;
  for (int y = begin; y < end; ++y) {
    const int oy = (y - out.y) * factorY;
    const bool below = oy + 1 < in.height;
    const uchar* top = pixelAt(inputPixels, in, in.x, in.y + oy);
    const uchar* bottom = below ? top + std::ptrdiff_t(in.stride) * 4 : top;
    uchar* o = outputPixels + (std::ptrdiff_t(y) * out.stride + out.x) * 4;
    // Columns whose right neighbour exists; only an odd input width leaves
    // a last column without one.
    const int full = in.width / factorX < out.width ? in.width / factorX : out.width;
    if (below) {
      boxPairs(top, bottom, o, full);
      o += full * 4;
      top += full * 8;
      bottom += full * 8;
    } else {
      // Last row of an odd height: the missing lower pair repeats the right pixel.
      for (int x = 0; x < full; ++x, o += 4, top += 8, bottom += 8) {
        for (int k = 0; k < 4; ++k) {
          o[k] = uchar((unsigned(top[k]) + 3u * top[k + 4]) >> 2);
        }
      }
    }
    for (int x = full; x < out.width; ++x, o += 4) {
      const int ox = x * factorX;
      const uchar* p = top + std::ptrdiff_t(ox - full * factorX) * 4;
      const bool right = ox + 1 < in.width;
      const uchar* r = right ? p + 4 : p;
      const uchar* b = below ? bottom + std::ptrdiff_t(ox - full * factorX) * 4 : r;
      const uchar* dg = right && below ? b + 4 : b;
      for (int k = 0; k < 4; ++k) {
        o[k] = uchar((unsigned(p[k]) + r[k] + b[k] + dg[k]) >> 2);
      }
    }
  }
}

void DownsampleImageThread::blendRows() const {
  const ImageView& finer = *inputView;
  const ImageView& coarser = *outputView;
  const float rest = 1.0f - weight;
  // Both products come from byte values, so two tables of 256 hold every
  // product the scalar loop needs.
  float finerPart[256];
  float coarserPart[256];
  for (int i = 0; i < 256; ++i) {
    finerPart[i] = float(i) * weight;
    coarserPart[i] = float(i) * rest;
  }
  for (int y = begin; y < end; ++y) {
    const uchar* f = pixelAt(inputPixels, finer, finer.x, y);
    const uchar* cRow = pixelAt(outputPixels, coarser, coarser.x, (y - finer.y) / factorY + coarser.y);
    uchar* t = blendTarget + std::ptrdiff_t(y) * finer.stride * 4;
    int x = 0;
#ifdef __SSE2__
    // Four finer pixels and the two coarser ones beneath them at a time; the
    // same single-precision products and sum per channel as below, and
    // truncation toward zero (the sum is never negative nor above 255.x).
    const __m128i zero = _mm_setzero_si128();
    const __m128 w = _mm_set1_ps(weight);
    const __m128 r = _mm_set1_ps(rest);
    const auto mix = [&](__m128i fine16, __m128i coarse16, bool high) {
      const __m128i fine32 = high ? _mm_unpackhi_epi16(fine16, zero) : _mm_unpacklo_epi16(fine16, zero);
      const __m128i coarse32 = high ? _mm_unpackhi_epi16(coarse16, zero) : _mm_unpacklo_epi16(coarse16, zero);
      return _mm_cvttps_epi32(
          _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(fine32), w), _mm_mul_ps(_mm_cvtepi32_ps(coarse32), r)));
    };
    for (; x + 4 <= finer.width; x += 4) {
      const __m128i fine = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f + x * 4));
      const __m128i pair = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cRow + (x / 2) * 4));
      const __m128i coarse = _mm_unpacklo_epi32(pair, pair);  // each coarser pixel twice
      const __m128i fineLow = _mm_unpacklo_epi8(fine, zero);
      const __m128i fineHigh = _mm_unpackhi_epi8(fine, zero);
      const __m128i coarseLow = _mm_unpacklo_epi8(coarse, zero);
      const __m128i coarseHigh = _mm_unpackhi_epi8(coarse, zero);
      const __m128i low = _mm_packs_epi32(mix(fineLow, coarseLow, false), mix(fineLow, coarseLow, true));
      const __m128i high = _mm_packs_epi32(mix(fineHigh, coarseHigh, false), mix(fineHigh, coarseHigh, true));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(t + x * 4), _mm_packus_epi16(low, high));
    }
#endif
    for (; x < finer.width; ++x) {
      const uchar* c = cRow + std::ptrdiff_t(x / factorX) * 4;
      for (int k = 0; k < 4; ++k) {
        // weight is in [0, 1): the sum stays within 0..255 before truncation.
        t[x * 4 + k] = uchar(orv::image::clampToInt(finerPart[f[x * 4 + k]] + coarserPart[c[k]], 0, 255));
      }
    }
  }
}

}  // namespace mtr::app::helper::transform
