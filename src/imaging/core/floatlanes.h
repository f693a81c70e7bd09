#pragma once

// The float and integer lane operations the wide pixel loops are written
// with, for four lanes of SSE2 (every x86-64 processor), eight of AVX2 and
// sixteen of AVX-512's foundation. A loop written once over `L` is included
// once for each width, each time inside a namespace of its own that names
// the width's operations `L`, under that width's instruction set (see
// cpufeatures.h); which width runs is chosen at run time. Each operation is
// the same IEEE operation at every width, so every width gives the bytes of
// the scalar form when the loop does the scalar operations in their order.

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "imaging/core/cpufeatures.h"

namespace orv::image::lanes {

using uchar = unsigned char;

// Four lanes of SSE2, which every x86-64 processor has. Always inlined, so
// that registers never pass through memory.
struct SseLanes {
  using F = __m128;
  using I = __m128i;
  static constexpr int kWidth = 4;
  [[gnu::always_inline]] static F set1(float v) { return _mm_set1_ps(v); }
  [[gnu::always_inline]] static F zero() { return _mm_setzero_ps(); }
  [[gnu::always_inline]] static F add(F a, F b) { return _mm_add_ps(a, b); }
  [[gnu::always_inline]] static F sub(F a, F b) { return _mm_sub_ps(a, b); }
  [[gnu::always_inline]] static F mul(F a, F b) { return _mm_mul_ps(a, b); }
  [[gnu::always_inline]] static F div(F a, F b) { return _mm_div_ps(a, b); }
  [[gnu::always_inline]] static F min(F a, F b) { return _mm_min_ps(a, b); }
  [[gnu::always_inline]] static F max(F a, F b) { return _mm_max_ps(a, b); }
  [[gnu::always_inline]] static F andF(F a, F b) { return _mm_and_ps(a, b); }
  [[gnu::always_inline]] static F orF(F a, F b) { return _mm_or_ps(a, b); }
  [[gnu::always_inline]] static F andNotF(F a, F b) { return _mm_andnot_ps(a, b); }
  [[gnu::always_inline]] static F cmpgt(F a, F b) { return _mm_cmpgt_ps(a, b); }
  [[gnu::always_inline]] static F cmplt(F a, F b) { return _mm_cmplt_ps(a, b); }
  [[gnu::always_inline]] static F cmpge(F a, F b) { return _mm_cmpge_ps(a, b); }
  [[gnu::always_inline]] static F cmpeq(F a, F b) { return _mm_cmpeq_ps(a, b); }
  [[gnu::always_inline]] static F cmpnle(F a, F b) { return _mm_cmpnle_ps(a, b); }
  [[gnu::always_inline]] static I truncate(F v) { return _mm_cvttps_epi32(v); }
  [[gnu::always_inline]] static F toFloat(I v) { return _mm_cvtepi32_ps(v); }
  [[gnu::always_inline]] static I set1i(int v) { return _mm_set1_epi32(v); }
  [[gnu::always_inline]] static I andI(I a, I b) { return _mm_and_si128(a, b); }
  [[gnu::always_inline]] static I orI(I a, I b) { return _mm_or_si128(a, b); }
  // Whether every lane of a equals that of b.
  [[gnu::always_inline]] static bool same(I a, I b) { return _mm_movemask_epi8(_mm_cmpeq_epi32(a, b)) == 0xFFFF; }
  // The lanes' values, each within 0..255, as kWidth bytes at p.
  [[gnu::always_inline]] static void storeBytes(uchar* p, I v) {
    const std::int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(v, v), v));
    std::memcpy(p, &bytes, sizeof bytes);
  }
  [[gnu::always_inline]] static I shiftRight(I v, int bits) { return _mm_srli_epi32(v, bits); }
  [[gnu::always_inline]] static I shiftLeft(I v, int bits) { return _mm_slli_epi32(v, bits); }
  [[gnu::always_inline]] static I load(const uchar* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  [[gnu::always_inline]] static void store(uchar* p, I v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  [[gnu::always_inline]] static void storeFloats(float* p, F v) { _mm_store_ps(p, v); }
  [[gnu::always_inline]] static F loadFloats(const float* p) { return _mm_load_ps(p); }
  [[gnu::always_inline]] static F lookUp(const float* table, I index) {
    alignas(16) std::int32_t at[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(at), index);
    return _mm_setr_ps(table[at[0]], table[at[1]], table[at[2]], table[at[3]]);
  }
};

// Eight lanes of AVX2, for the processors that have it, chosen at run time:
// the build itself targets every x86-64 processor. AVX2 alone, never FMA, so
// that no multiply and add fuse and the bytes stay those of the scalar form.
ORV_BEGIN_AVX2

struct Avx2Lanes {
  using F = __m256;
  using I = __m256i;
  static constexpr int kWidth = 8;
  [[gnu::always_inline]] static F set1(float v) { return _mm256_set1_ps(v); }
  [[gnu::always_inline]] static F zero() { return _mm256_setzero_ps(); }
  [[gnu::always_inline]] static F add(F a, F b) { return _mm256_add_ps(a, b); }
  [[gnu::always_inline]] static F sub(F a, F b) { return _mm256_sub_ps(a, b); }
  [[gnu::always_inline]] static F mul(F a, F b) { return _mm256_mul_ps(a, b); }
  [[gnu::always_inline]] static F div(F a, F b) { return _mm256_div_ps(a, b); }
  [[gnu::always_inline]] static F min(F a, F b) { return _mm256_min_ps(a, b); }
  [[gnu::always_inline]] static F max(F a, F b) { return _mm256_max_ps(a, b); }
  [[gnu::always_inline]] static F andF(F a, F b) { return _mm256_and_ps(a, b); }
  [[gnu::always_inline]] static F orF(F a, F b) { return _mm256_or_ps(a, b); }
  [[gnu::always_inline]] static F andNotF(F a, F b) { return _mm256_andnot_ps(a, b); }
  // The predicates of the SSE comparisons above, NaN included.
  [[gnu::always_inline]] static F cmpgt(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_GT_OS); }
  [[gnu::always_inline]] static F cmplt(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_LT_OS); }
  [[gnu::always_inline]] static F cmpge(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_GE_OS); }
  [[gnu::always_inline]] static F cmpeq(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_EQ_OQ); }
  [[gnu::always_inline]] static F cmpnle(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_NLE_US); }
  [[gnu::always_inline]] static I truncate(F v) { return _mm256_cvttps_epi32(v); }
  [[gnu::always_inline]] static F toFloat(I v) { return _mm256_cvtepi32_ps(v); }
  [[gnu::always_inline]] static I set1i(int v) { return _mm256_set1_epi32(v); }
  [[gnu::always_inline]] static I andI(I a, I b) { return _mm256_and_si256(a, b); }
  [[gnu::always_inline]] static I orI(I a, I b) { return _mm256_or_si256(a, b); }
  [[gnu::always_inline]] static bool same(I a, I b) { return _mm256_movemask_epi8(_mm256_cmpeq_epi32(a, b)) == -1; }
  [[gnu::always_inline]] static void storeBytes(uchar* p, I v) {
    // Each half's four low bytes to its bottom.
    const __m256i picked = _mm256_shuffle_epi8(
        v, _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 4, 8, 12, -1, -1, -1, -1,
                            -1, -1, -1, -1, -1, -1, -1, -1));
    const std::int32_t bytes[2] = {_mm256_cvtsi256_si32(picked), _mm256_extract_epi32(picked, 4)};
    std::memcpy(p, bytes, sizeof bytes);
  }
  [[gnu::always_inline]] static I shiftRight(I v, int bits) { return _mm256_srli_epi32(v, bits); }
  [[gnu::always_inline]] static I shiftLeft(I v, int bits) { return _mm256_slli_epi32(v, bits); }
  [[gnu::always_inline]] static I load(const uchar* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  [[gnu::always_inline]] static void store(uchar* p, I v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  [[gnu::always_inline]] static void storeFloats(float* p, F v) { _mm256_store_ps(p, v); }
  [[gnu::always_inline]] static F loadFloats(const float* p) { return _mm256_load_ps(p); }
  // Eight loads rather than a gather instruction, which is no faster here and
  // far slower on processors whose microcode guards gathers against leaks.
  [[gnu::always_inline]] static F lookUp(const float* table, I index) {
    alignas(32) std::int32_t at[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), index);
    return _mm256_setr_ps(table[at[0]], table[at[1]], table[at[2]], table[at[3]], table[at[4]], table[at[5]],
                          table[at[6]], table[at[7]]);
  }
};

ORV_END_TARGET

// Sixteen lanes of AVX-512's foundation, chosen at run time as the eight are.
// Its comparisons give bit masks; here they become lanes of all ones or all
// zeros, as the narrower forms' do, and the bitwise operations work on the
// integer form (the float form of those is another extension). The build
// contracts no multiply and add, which these instructions could fuse.
ORV_BEGIN_AVX512F

struct Avx512Lanes {
  using F = __m512;
  using I = __m512i;
  static constexpr int kWidth = 16;
  // Every lane. The operations GCC 12 defines over an undefined vector
  // (which it then warns of) take their zero-masked forms under it.
  static constexpr __mmask16 kAll = 0xFFFF;
  [[gnu::always_inline]] static F bits(I v) { return _mm512_castsi512_ps(v); }
  [[gnu::always_inline]] static I bits(F v) { return _mm512_castps_si512(v); }
  [[gnu::always_inline]] static F lanes(__mmask16 m) { return bits(_mm512_maskz_mov_epi32(m, _mm512_set1_epi32(-1))); }
  [[gnu::always_inline]] static F set1(float v) { return _mm512_set1_ps(v); }
  [[gnu::always_inline]] static F zero() { return _mm512_setzero_ps(); }
  [[gnu::always_inline]] static F add(F a, F b) { return _mm512_add_ps(a, b); }
  [[gnu::always_inline]] static F sub(F a, F b) { return _mm512_sub_ps(a, b); }
  [[gnu::always_inline]] static F mul(F a, F b) { return _mm512_mul_ps(a, b); }
  [[gnu::always_inline]] static F div(F a, F b) { return _mm512_div_ps(a, b); }
  [[gnu::always_inline]] static F min(F a, F b) { return _mm512_maskz_min_ps(kAll, a, b); }
  [[gnu::always_inline]] static F max(F a, F b) { return _mm512_maskz_max_ps(kAll, a, b); }
  [[gnu::always_inline]] static F andF(F a, F b) { return bits(_mm512_and_si512(bits(a), bits(b))); }
  [[gnu::always_inline]] static F orF(F a, F b) { return bits(_mm512_or_si512(bits(a), bits(b))); }
  [[gnu::always_inline]] static F andNotF(F a, F b) { return bits(_mm512_maskz_andnot_epi32(kAll, bits(a), bits(b))); }
  // The predicates of the SSE comparisons, NaN included.
  [[gnu::always_inline]] static F cmpgt(F a, F b) { return lanes(_mm512_cmp_ps_mask(a, b, _CMP_GT_OS)); }
  [[gnu::always_inline]] static F cmplt(F a, F b) { return lanes(_mm512_cmp_ps_mask(a, b, _CMP_LT_OS)); }
  [[gnu::always_inline]] static F cmpge(F a, F b) { return lanes(_mm512_cmp_ps_mask(a, b, _CMP_GE_OS)); }
  [[gnu::always_inline]] static F cmpeq(F a, F b) { return lanes(_mm512_cmp_ps_mask(a, b, _CMP_EQ_OQ)); }
  [[gnu::always_inline]] static F cmpnle(F a, F b) { return lanes(_mm512_cmp_ps_mask(a, b, _CMP_NLE_US)); }
  [[gnu::always_inline]] static I truncate(F v) { return _mm512_maskz_cvttps_epi32(kAll, v); }
  [[gnu::always_inline]] static F toFloat(I v) { return _mm512_maskz_cvtepi32_ps(kAll, v); }
  [[gnu::always_inline]] static I set1i(int v) { return _mm512_set1_epi32(v); }
  [[gnu::always_inline]] static I andI(I a, I b) { return _mm512_and_si512(a, b); }
  [[gnu::always_inline]] static I orI(I a, I b) { return _mm512_or_si512(a, b); }
  [[gnu::always_inline]] static bool same(I a, I b) { return _mm512_cmpeq_epi32_mask(a, b) == kAll; }
  [[gnu::always_inline]] static void storeBytes(uchar* p, I v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm512_maskz_cvtepi32_epi8(kAll, v));
  }
  [[gnu::always_inline]] static I shiftRight(I v, int bits) { return _mm512_maskz_srli_epi32(kAll, v, unsigned(bits)); }
  [[gnu::always_inline]] static I shiftLeft(I v, int bits) { return _mm512_maskz_slli_epi32(kAll, v, unsigned(bits)); }
  [[gnu::always_inline]] static I load(const uchar* p) { return _mm512_loadu_si512(p); }
  [[gnu::always_inline]] static void store(uchar* p, I v) { _mm512_storeu_si512(p, v); }
  [[gnu::always_inline]] static void storeFloats(float* p, F v) { _mm512_store_ps(p, v); }
  [[gnu::always_inline]] static F loadFloats(const float* p) { return _mm512_load_ps(p); }
  // Loads rather than a gather, as the eight lanes do.
  [[gnu::always_inline]] static F lookUp(const float* table, I index) {
    alignas(64) std::int32_t at[16];
    alignas(64) float found[16];
    _mm512_store_si512(at, index);
    for (int k = 0; k < 16; ++k) found[k] = table[at[k]];
    return _mm512_load_ps(found);
  }
};

ORV_END_TARGET

}  // namespace orv::image::lanes
