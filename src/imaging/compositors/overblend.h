#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "imaging/core/ovimage8.h"

namespace orv::image::overblend {

// The colour step of every layer compositor's straight-alpha "over": for
// blue, green and red, c' = trunc((float(c) x E + float(w x f)) x k) limited
// to 0..255, in single precision and in this order, where c is the target's
// byte, f the colour laid on (packed as f0 | f1 << 8 | f2 << 16), E the
// target's share and k = 1 / union alpha. The alpha byte is left alone.
//
// The vector form runs the same IEEE single-precision operations lane by
// lane (no fused multiply-add), truncates like a cast and saturates like the
// limit, so both forms give the same bytes.
inline void colour(uchar* target, std::uint32_t f, int w, float E, float k) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  std::uint32_t word;
  std::memcpy(&word, target, 4);
  const __m128i c = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(word)), zero), zero);
  // w x f is at most 255 x 255: the low 16 bits of the product, read as
  // unsigned, are the product itself.
  const __m128i f16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(f)), zero);
  const __m128i wf = _mm_unpacklo_epi16(_mm_mullo_epi16(f16, _mm_set1_epi16(static_cast<short>(w))), zero);
  const __m128 sum = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(c), _mm_set1_ps(E)), _mm_cvtepi32_ps(wf));
  const __m128i v = _mm_cvttps_epi32(_mm_mul_ps(sum, _mm_set1_ps(k)));
  const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(v, zero), zero);
  const auto result = static_cast<std::uint32_t>(_mm_cvtsi128_si32(bytes));
  word = (result & 0x00ffffffu) | (word & 0xff000000u);
  std::memcpy(target, &word, 4);
#else
  for (int ch = 0; ch < 3; ++ch) {
    const int fc = static_cast<int>((f >> (8 * ch)) & 0xffu);
    const float v = (float(target[ch]) * E + float(w * fc)) * k;
    target[ch] = static_cast<uchar>(v >= 255.0f ? 255 : static_cast<int>(v));
  }
#endif
}

inline std::uint32_t pack(int f0, int f1, int f2) {
  return std::uint32_t(f0) | (std::uint32_t(f1) << 8) | (std::uint32_t(f2) << 16);
}

}  // namespace orv::image::overblend
