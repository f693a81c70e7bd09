#include "imaging/keyers/autochromakeyer.h"

#include "imaging/core/unitmath.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

#include "imaging/core/chaindata.h"
#include "imaging/core/colorspace.h"
#include "imaging/core/ovimagekeyer.h"
#include "imaging/keyers/backdropplate.h"
#include "imaging/keyers/matterefinement.h"

namespace orv::image {

namespace {


// Hue of pure blue on the 0..1 scale of rgbToHsl: the matrix carries the key there.
constexpr float kBlueHue = 0.6666667f;

// The smallest gain; below it the key saturation would grow without bound.
constexpr double kMinGain = 0.1;

// Width of the hard matte's ramp when the foreground clip is at or below the background clip.
constexpr float kMinClipSpan = 0.001f;

// Power table of the matte pass: 2,000 entries over 0..1.
constexpr int kPowerTableSize = 2000;
constexpr float kPowerTableStep = 0.00050025014f;  // 1/1999
// cos/sin table of the adaptive pass: 2,048 entries over one turn.
constexpr int kTurnTableSize = 2048;
constexpr float kTurnTableStep = 0.00048851978f;  // 1/2047

struct Matrix {
  float m[3][3];
};

// Weights of value, rotated chroma u and rotated chroma w in each entry of
// the colour matrix. A negative weight is the subtraction of its product:
// x - a * y and x + (-a) * y are the same float.
constexpr float kMatrixWeights[3][3][3] = {
    {{0.299f, 0.701f, 0.168f}, {0.587f, -0.587f, 0.330f}, {0.114f, -0.114f, -0.497f}},
    {{0.299f, -0.299f, -0.328f}, {0.587f, 0.413f, 0.035f}, {0.114f, -0.114f, 0.292f}},
    {{0.299f, -0.300f, 1.250f}, {0.587f, -0.588f, -1.050f}, {0.114f, 0.886f, -0.203f}},
};

Matrix colorMatrix(float cosTheta, float sinTheta, float saturationScale, float valueScale) {
  const float v = valueScale;
  const float u = valueScale * saturationScale * cosTheta;
  const float w = valueScale * saturationScale * sinTheta;
  Matrix r;
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      const float* k = kMatrixWeights[row][column];
      r.m[row][column] = k[0] * v + k[1] * u + k[2] * w;
    }
  }
  return r;
}

float turnsToAngle(float turns) { return turns * -kPi * 2.0f; }

GLSL::vec3 apply(const Matrix& m, float r, float g, float b) {
  GLSL::vec3 out;
  out.x = m.m[0][0] * r + m.m[0][1] * g + m.m[0][2] * b;
  out.y = m.m[1][0] * r + m.m[1][1] * g + m.m[1][2] * b;
  out.z = m.m[2][0] * r + m.m[2][1] * g + m.m[2][2] * b;
  return out;
}

// How much more blue than red and green a transformed colour has: the
// amount of backdrop it shows.
float blueExcess(const GLSL::vec3& t, float balance) {
  const float high = std::max(t.x, t.y);
  const float low = std::min(t.x, t.y);
  return t.z - ((1.0f - balance) * high + balance * low);
}

uchar clampToByte(float v) { return static_cast<uchar>(clampToInt(v, 0, 255)); }

// Soft matte clipped at the background level, hard matte at both levels.
struct Clip {
  float low;
  float softScale;
  float hardScale;
};

Clip makeClip(float low, float high) {
  return {low, low < 1.0f ? 1.0f / (1.0f - low) : 1.0f, low < high ? 1.0f / (high - low) : 1.0f};
}

// The raw matte (hard in bytes 0..2, soft in byte 3) or, with resultView,
// the result view straight away: the source colours under the hard matte.
void writeMatte(const uchar* s, uchar* d, float soft, float hard, bool resultView) {
  const float alpha = static_cast<float>(s[3]) * kByteToUnit;
  const uchar h = clampToByte(alpha * hard * 255.0f);
  if (resultView) {
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
    d[3] = h;
    return;
  }
  d[0] = h;
  d[1] = h;
  d[2] = h;
  d[3] = clampToByte(alpha * soft * 255.0f);
}

// One pixel keyed through the colour matrix `m` with the clip levels `clip`:
// the scalar form that both matte passes share.
void keyPixel(const uchar* s, uchar* d, const Matrix& m, float balance, const Clip& clip, bool curved, float power,
              bool resultView) {
  const GLSL::vec3 t = apply(m, static_cast<float>(s[2]) * kByteToUnit, static_cast<float>(s[1]) * kByteToUnit,
                             static_cast<float>(s[0]) * kByteToUnit);
  const float v = 1.0f - blueExcess(t, balance) - clip.low;
  const float soft = unitOrZero(v * clip.softScale);
  float hard = unitOrZero(v * clip.hardScale);
  if (curved) {
    hard = std::pow(hard, power);
  }
  writeMatte(s, d, soft, hard, resultView);
}

// Four-lane forms of the scalar helpers, always inlined so that their
// registers never pass through memory. Each lane does the scalar float
// operations in the scalar order (no fused multiply-add), so both paths give
// the same bytes; the operand order of max/min matches std::max/std::min,
// which return their first argument when a NaN is involved.
[[gnu::always_inline]] inline __m128 maxLikeStd(__m128 a, __m128 b) { return _mm_max_ps(b, a); }
[[gnu::always_inline]] inline __m128 minLikeStd(__m128 a, __m128 b) { return _mm_min_ps(b, a); }

[[gnu::always_inline]] inline __m128 clampUnit4(__m128 v) {
  const __m128 positive = _mm_and_ps(_mm_cmpgt_ps(v, _mm_setzero_ps()), v);  // NaN and <= 0 become +0
  return _mm_min_ps(positive, _mm_set1_ps(1.0f));
}

// clampToByte for values that are never negative: NaN gives 0, 255 and above 255.
[[gnu::always_inline]] inline __m128i toByte4(__m128 v) {
  const __m128 held = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(255.0f));
  return _mm_cvttps_epi32(held);
}

[[gnu::always_inline]] inline __m128 channel4(__m128i pixels, int shift) {
  const __m128i bytes = _mm_and_si128(_mm_srli_epi32(pixels, shift), _mm_set1_epi32(0xFF));
  return _mm_mul_ps(_mm_cvtepi32_ps(bytes), _mm_set1_ps(kByteToUnit));
}

// Lanes where mask is set take a, the others b.
[[gnu::always_inline]] inline __m128 select4(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }

// Four colours (red, green, blue in 0..1) side by side.
struct Vec4 {
  __m128 x, y, z;
};

[[gnu::always_inline]] inline Vec4 colour4(__m128i pixels) { return {channel4(pixels, 16), channel4(pixels, 8), channel4(pixels, 0)}; }

struct Matrix4 {
  __m128 m[3][3];
};

[[gnu::always_inline]] inline Matrix4 broadcast(const Matrix& m) {
  Matrix4 r;
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      r.m[row][column] = _mm_set1_ps(m.m[row][column]);
    }
  }
  return r;
}

// colorMatrix per lane (lanes outside `keep` get the zero matrix) applied to
// two colours at once, a row of the matrix at a time, so that the nine
// entries never need registers of their own; each entry and each product is
// the float colorMatrix and apply give.
[[gnu::always_inline]] inline void applyColorMatrix4(__m128 cosTheta, __m128 sinTheta, __m128 saturationScale,
                                                    __m128 valueScale, __m128 keep, const Vec4& first,
                                                    const Vec4& second, Vec4* firstOut, Vec4* secondOut) {
  const __m128 v = valueScale;
  const __m128 u = _mm_mul_ps(_mm_mul_ps(valueScale, saturationScale), cosTheta);
  const __m128 w = _mm_mul_ps(_mm_mul_ps(valueScale, saturationScale), sinTheta);
  __m128* const firstRows[3] = {&firstOut->x, &firstOut->y, &firstOut->z};
  __m128* const secondRows[3] = {&secondOut->x, &secondOut->y, &secondOut->z};
#pragma GCC unroll 3
  for (int row = 0; row < 3; ++row) {
    __m128 m[3];
#pragma GCC unroll 3
    for (int column = 0; column < 3; ++column) {
      const float* k = kMatrixWeights[row][column];
      const __m128 entry = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(k[0]), v), _mm_mul_ps(_mm_set1_ps(k[1]), u)),
                                      _mm_mul_ps(_mm_set1_ps(k[2]), w));
      m[column] = _mm_and_ps(keep, entry);
    }
    *firstRows[row] =
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(m[0], first.x), _mm_mul_ps(m[1], first.y)), _mm_mul_ps(m[2], first.z));
    *secondRows[row] =
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(m[0], second.x), _mm_mul_ps(m[1], second.y)), _mm_mul_ps(m[2], second.z));
  }
}

[[gnu::always_inline]] inline Vec4 apply4(const Matrix4& m, const Vec4& c) {
  Vec4 out;
  out.x = _mm_add_ps(_mm_add_ps(_mm_mul_ps(m.m[0][0], c.x), _mm_mul_ps(m.m[0][1], c.y)), _mm_mul_ps(m.m[0][2], c.z));
  out.y = _mm_add_ps(_mm_add_ps(_mm_mul_ps(m.m[1][0], c.x), _mm_mul_ps(m.m[1][1], c.y)), _mm_mul_ps(m.m[1][2], c.z));
  out.z = _mm_add_ps(_mm_add_ps(_mm_mul_ps(m.m[2][0], c.x), _mm_mul_ps(m.m[2][1], c.y)), _mm_mul_ps(m.m[2][2], c.z));
  return out;
}

// blueExcess with highWeight = 1 - balance and lowWeight = balance.
[[gnu::always_inline]] inline __m128 blueExcess4(const Vec4& t, __m128 highWeight, __m128 lowWeight) {
  return _mm_sub_ps(t.z, _mm_add_ps(_mm_mul_ps(highWeight, maxLikeStd(t.x, t.y)),
                                    _mm_mul_ps(lowWeight, minLikeStd(t.x, t.y))));
}

// writeMatte for four pixels.
[[gnu::always_inline]] inline __m128i matteBytes4(__m128i pixels, __m128 soft, __m128 hard, bool resultView) {
  const __m128 byteScale = _mm_set1_ps(255.0f);
  const __m128 alpha = channel4(pixels, 24);
  const __m128i h = toByte4(_mm_mul_ps(_mm_mul_ps(alpha, hard), byteScale));
  if (resultView) {
    return _mm_or_si128(_mm_and_si128(pixels, _mm_set1_epi32(0x00FFFFFF)), _mm_slli_epi32(h, 24));
  }
  const __m128i a = toByte4(_mm_mul_ps(_mm_mul_ps(alpha, soft), byteScale));
  return _mm_or_si128(_mm_or_si128(h, _mm_slli_epi32(h, 8)), _mm_or_si128(_mm_slli_epi32(h, 16), _mm_slli_epi32(a, 24)));
}

// Wraps a turn once into 0..1 from either side, as the scalar pass does.
[[gnu::always_inline]] inline __m128 wrapTurn4(__m128 turns) {
  const __m128 one = _mm_set1_ps(1.0f);
  return select4(_mm_cmplt_ps(turns, _mm_setzero_ps()), _mm_add_ps(turns, one),
                 select4(_mm_cmpgt_ps(turns, one), _mm_sub_ps(turns, one), turns));
}

// Hue and saturation of rgbToHsl for four colours, in its operation order.
[[gnu::always_inline]] inline void hueSaturation4(const Vec4& rgb, __m128* hue, __m128* saturation) {
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 half = _mm_set1_ps(0.5f);
  const __m128 maxC = maxLikeStd(maxLikeStd(rgb.x, rgb.y), rgb.z);
  const __m128 minC = minLikeStd(minLikeStd(rgb.x, rgb.y), rgb.z);
  const __m128 sum = _mm_add_ps(maxC, minC);
  const __m128 l = _mm_mul_ps(sum, half);
  const __m128 delta = _mm_sub_ps(maxC, minC);
  const __m128 s = _mm_div_ps(delta, select4(_mm_cmplt_ps(l, half), sum, _mm_sub_ps(_mm_sub_ps(_mm_set1_ps(2.0f), maxC), minC)));
  const __m128 inverse = _mm_div_ps(one, delta);
  const __m128 halfDelta = _mm_mul_ps(delta, half);
  const auto share = [&](__m128 c) {
    return _mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(maxC, c), _mm_set1_ps(0.16666667f)), halfDelta), inverse);
  };
  const __m128 dr = share(rgb.x);
  const __m128 dg = share(rgb.y);
  const __m128 db = share(rgb.z);
  __m128 h = select4(_mm_cmpeq_ps(rgb.x, maxC), _mm_sub_ps(db, dg),
                     select4(_mm_cmpeq_ps(rgb.y, maxC), _mm_sub_ps(_mm_add_ps(_mm_set1_ps(0.33333334f), dr), db),
                             _mm_sub_ps(_mm_add_ps(_mm_set1_ps(0.6666667f), dg), dr)));
  h = wrapTurn4(h);
  // Near-grey colours have hue and saturation 0.
  const __m128 chromatic = _mm_cmpnle_ps(delta, _mm_set1_ps(0.001f));
  *hue = _mm_and_ps(chromatic, h);
  *saturation = _mm_and_ps(chromatic, s);
}

// primaryHue per lane; the later selections take precedence, as the earlier
// returns of the scalar form do.
[[gnu::always_inline]] inline __m128 primaryHue4(__m128 h) {
  __m128 p = _mm_set1_ps(0.6666667f);
  p = select4(_mm_cmplt_ps(h, _mm_set1_ps(0.5f)), _mm_set1_ps(0.33333334f), p);
  p = select4(_mm_cmplt_ps(h, _mm_set1_ps(0.16666667f)), _mm_setzero_ps(), p);
  return select4(_mm_cmpgt_ps(h, _mm_set1_ps(0.8333333f)), _mm_set1_ps(1.0f), p);
}

// Settings arrive as doubles of any size: one beyond the float range becomes
// an infinity of its sign (the conversion itself would be undefined).
float narrow(double v) {
  constexpr double kMax = std::numeric_limits<float>::max();
  if (v > kMax) return std::numeric_limits<float>::infinity();
  if (v < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(v);
}

const uchar* keyBytes(const AutoChromaKeySettings& s) { return s.isAutoKey ? s.autoKeyColor : s.keyColor; }

}  // namespace

GLSL::vec3 hsvTransform(const GLSL::vec3& rgb, float hueTurns, float saturationScale, float valueScale) {
  const float theta = turnsToAngle(hueTurns);
  return apply(colorMatrix(std::cos(theta), std::sin(theta), saturationScale, valueScale), rgb.x, rgb.y, rgb.z);
}

float primaryHue(float h) {
  if (h > 0.8333333f) return 1.0f;
  if (h < 0.16666667f) return 0.0f;
  if (h < 0.5f) return 0.33333334f;
  return 0.6666667f;
}

AutoChromaKeyAnalysis analyzeKey(const AutoChromaKeySettings& settings) {
  AutoChromaKeyAnalysis k{};
  const uchar* key = keyBytes(settings);
  k.key.x = static_cast<float>(key[0]) * kByteToUnit;
  k.key.y = static_cast<float>(key[1]) * kByteToUnit;
  k.key.z = static_cast<float>(key[2]) * kByteToUnit;

  const GLSL::vec3 hsl = rgbToHsl(k.key);
  const float h = hsl.x;
  const float s = hsl.y;
  k.hueBalance = narrow(settings.hueBalance) * kPercent;
  k.keyHue = (1.0f - k.hueBalance) * primaryHue(h) + k.hueBalance * h;
  k.balance = narrow(settings.balance) * kPercent;
  // A NaN gain is treated like any other gain too small to use.
  const float gainFactor =
      settings.gain >= kMinGain ? narrow(settings.gain) * kPercent : 0.1f * kPercent;
  k.power = narrow(1.0 / settings.gamma);

  k.reference = 0.0f;
  if (s > 0.0f) {
    const GLSL::vec3 t = hsvTransform(k.key, kBlueHue - k.keyHue, 1.0f / s, 1.0f);
    k.reference = 1.0f - blueExcess(t, k.balance);
  }
  const float a = k.reference;
  k.lowLevel = narrow(settings.clipBackground) * kPercent * (1.0f - a) + a;
  k.highLevel = narrow(settings.clipForeground) * kPercent * (1.0f - a) + a;
  if (k.lowLevel >= k.highLevel) {
    k.highLevel = k.lowLevel + kMinClipSpan;
  }

  k.keySaturation = s / gainFactor;
  if (k.keySaturation > 0.0f) {
    k.hueTurns = kBlueHue - k.keyHue;
    k.saturationScale = 1.0f / k.keySaturation;
    k.valueScale = 1.0f;
  } else {
    k.hueTurns = 0.0f;
    k.saturationScale = 0.0f;
    k.valueScale = 0.0f;
  }
  return k;
}

// ---------------------------------------------------------------------------
// Matte pass

void GenerateMatteThread::setKey(const AutoChromaKeyAnalysis& k) {
  keyHue = k.keyHue;
  keySaturation = k.keySaturation;
  hueTurns = k.hueTurns;
  saturationScale = k.saturationScale;
  valueScale = k.valueScale;
  balance = k.balance;
  hueBalance = k.hueBalance;
}

void GenerateMatteThread::run() {
  if (!(keySaturation > 0.0f)) {
    // A grey key has no hue to key against: the matte is the source alpha.
    if (resultView) {
      // The result view of that matte is the source itself.
      std::memcpy(destination + static_cast<std::size_t>(begin) * 4, source + static_cast<std::size_t>(begin) * 4,
                  static_cast<std::size_t>(end - begin) * 4);
      return;
    }
    for (int i = begin; i < end; ++i) {
      const uchar a = source[static_cast<std::size_t>(i) * 4 + 3];
      uchar* d = destination + static_cast<std::size_t>(i) * 4;
      d[0] = a;
      d[1] = a;
      d[2] = a;
      d[3] = a;
    }
    return;
  }
  if (adaptive) {
    generateAdaptiveMatte();
  } else {
    generateMatte();
  }
}

void GenerateMatteThread::generateMatte() {
  const float theta = turnsToAngle(hueTurns);
  const Matrix m = colorMatrix(std::cos(theta), std::sin(theta), saturationScale, valueScale);
  const Clip clip = makeClip(clipLow, clipHigh);
  const bool curved = power != 1.0f;

  std::array<float, kPowerTableSize> powerTable;
  if (curved) {
    for (int i = 0; i < kPowerTableSize; ++i) {
      powerTable[i] = std::pow(static_cast<float>(i) * kPowerTableStep, power);
    }
  }


  const Matrix4 m4 = broadcast(m);
  // blueExcess forms 1 - balance anew for every pixel; it is the same float each time.
  const __m128 highWeight = _mm_set1_ps(1.0f - balance);
  const __m128 lowWeight = _mm_set1_ps(balance);
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 low = _mm_set1_ps(clip.low);
  const __m128 softScale = _mm_set1_ps(clip.softScale);
  const __m128 hardScale = _mm_set1_ps(clip.hardScale);
  const __m128 tableScale = _mm_set1_ps(static_cast<float>(kPowerTableSize - 1));

  // Groups of four take the curve from the table, the rest of the band
  // computes it: where bands are cut therefore changes bytes when gamma != 1.
  int i = begin;
  for (; end - i >= 4; i += 4) {
    const uchar* s = source + static_cast<std::size_t>(i) * 4;
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128 excess = blueExcess4(apply4(m4, colour4(pixels)), highWeight, lowWeight);
    const __m128 v = _mm_sub_ps(_mm_sub_ps(one, excess), low);
    const __m128 soft = clampUnit4(_mm_mul_ps(v, softScale));
    __m128 hard = clampUnit4(_mm_mul_ps(v, hardScale));
    if (curved) {
      // hard is within 0..1, so the index is within the table.
      alignas(16) std::int32_t index[4];
      alignas(16) float curve[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(index), _mm_cvttps_epi32(_mm_mul_ps(hard, tableScale)));
      for (int k = 0; k < 4; ++k) {
        curve[k] = powerTable[index[k]];
      }
      hard = _mm_load_ps(curve);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + static_cast<std::size_t>(i) * 4),
                     matteBytes4(pixels, soft, hard, resultView));
  }
  for (; i < end; ++i) {
    keyPixel(source + static_cast<std::size_t>(i) * 4, destination + static_cast<std::size_t>(i) * 4, m, balance,
             clip, curved, power, resultView);
  }
}

void GenerateMatteThread::generateAdaptiveMatte() {
  std::array<float, kTurnTableSize> cosTable;
  std::array<float, kTurnTableSize> sinTable;
  for (int j = 0; j < kTurnTableSize; ++j) {
    const float theta = turnsToAngle(static_cast<float>(j) * kTurnTableStep);
    cosTable[j] = std::cos(theta);
    sinTable[j] = std::sin(theta);
  }
  const bool curved = power != 1.0f;

  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 highWeight = _mm_set1_ps(1.0f - balance);
  const __m128 lowWeight = _mm_set1_ps(balance);
  const __m128 primaryWeight = _mm_set1_ps(1.0f - hueBalance);
  const __m128 hueWeight = _mm_set1_ps(hueBalance);
  const __m128 greyHue = _mm_set1_ps(keyHue);
  const __m128 greySaturation = _mm_set1_ps(keySaturation);
  const __m128 low = _mm_set1_ps(clipLow);
  const __m128 high = _mm_set1_ps(clipHigh);
  const __m128 tableLast = _mm_set1_ps(static_cast<float>(kTurnTableSize - 1));

  // Four pixels at a time with the float operations of the scalar loop below,
  // lane by lane in its order, so that where a band ends changes no byte.
  int i = begin;
  for (; end - i >= 4; i += 4) {
    uchar* d = destination + static_cast<std::size_t>(i) * 4;
    const Vec4 plate = colour4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d)));
    __m128 h;
    __m128 sat;
    hueSaturation4(plate, &h, &sat);
    const __m128 grey = _mm_cmpeq_ps(sat, _mm_setzero_ps());
    h = select4(grey, greyHue, h);
    sat = select4(grey, greySaturation, sat);
    const __m128 hue = _mm_add_ps(_mm_mul_ps(primaryWeight, primaryHue4(h)), _mm_mul_ps(hueWeight, h));
    const __m128 turns = wrapTurn4(_mm_sub_ps(_mm_set1_ps(kBlueHue), hue));
    // clampToInt to the table: NaN and below 0 give 0.
    alignas(16) std::int32_t index[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(index),
                    _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(_mm_mul_ps(turns, tableLast), _mm_setzero_ps()), tableLast)));
    alignas(16) float cosines[4];
    alignas(16) float sines[4];
    for (int k = 0; k < 4; ++k) {
      cosines[k] = cosTable[index[k]];
      sines[k] = sinTable[index[k]];
    }
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + static_cast<std::size_t>(i) * 4));
    Vec4 platePrime;
    Vec4 sourcePrime;
    applyColorMatrix4(_mm_load_ps(cosines), _mm_load_ps(sines), _mm_div_ps(one, sat), one,
                      _mm_cmpgt_ps(sat, _mm_setzero_ps()), plate, colour4(pixels), &platePrime, &sourcePrime);

    const __m128 ap = _mm_sub_ps(one, blueExcess4(platePrime, highWeight, lowWeight));
    const __m128 rest = _mm_sub_ps(one, ap);
    const __m128 lo = _mm_add_ps(_mm_mul_ps(rest, low), ap);
    __m128 hi = _mm_add_ps(_mm_mul_ps(rest, high), ap);
    hi = select4(_mm_cmpge_ps(lo, hi), _mm_add_ps(lo, _mm_set1_ps(kMinClipSpan)), hi);
    const __m128 softScale = select4(_mm_cmplt_ps(lo, one), _mm_div_ps(one, _mm_sub_ps(one, lo)), one);
    const __m128 hardScale = select4(_mm_cmplt_ps(lo, hi), _mm_div_ps(one, _mm_sub_ps(hi, lo)), one);

    const __m128 v = _mm_sub_ps(_mm_sub_ps(one, blueExcess4(sourcePrime, highWeight, lowWeight)), lo);
    const __m128 soft = clampUnit4(_mm_mul_ps(v, softScale));
    __m128 hard = clampUnit4(_mm_mul_ps(v, hardScale));
    if (curved) {
      alignas(16) float curve[4];
      _mm_store_ps(curve, hard);
      for (float& c : curve) {
        c = std::pow(c, power);
      }
      hard = _mm_load_ps(curve);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), matteBytes4(pixels, soft, hard, resultView));
  }

  for (; i < end; ++i) {
    const uchar* s = source + static_cast<std::size_t>(i) * 4;
    uchar* d = destination + static_cast<std::size_t>(i) * 4;
    // The backdrop plate colour at this pixel, read before it is overwritten.
    GLSL::vec3 plate;
    plate.x = static_cast<float>(d[2]) * kByteToUnit;
    plate.y = static_cast<float>(d[1]) * kByteToUnit;
    plate.z = static_cast<float>(d[0]) * kByteToUnit;
    const GLSL::vec3 hsl = rgbToHsl(plate);
    float h = hsl.x;
    float sat = hsl.y;
    if (sat == 0.0f) {
      h = keyHue;
      sat = keySaturation;
    }
    const float hue = (1.0f - hueBalance) * primaryHue(h) + hueBalance * h;

    Matrix mp{};
    if (sat > 0.0f) {
      float turns = kBlueHue - hue;
      if (turns < 0.0f) {
        turns += 1.0f;
      } else if (turns > 1.0f) {
        turns -= 1.0f;
      }
      // A hue balance beyond 0..100 % can push the turn outside one wrap.
      const int j = clampToInt(turns * static_cast<float>(kTurnTableSize - 1), 0, kTurnTableSize - 1);
      mp = colorMatrix(cosTable[j], sinTable[j], 1.0f / sat, 1.0f);
    }

    const float ap = 1.0f - blueExcess(apply(mp, plate.x, plate.y, plate.z), balance);
    const float lo = (1.0f - ap) * clipLow + ap;
    float hi = (1.0f - ap) * clipHigh + ap;
    if (lo >= hi) {
      hi = lo + kMinClipSpan;
    }
    keyPixel(s, d, mp, balance, makeClip(lo, hi), curved, power, resultView);
  }
}

// ---------------------------------------------------------------------------
// The keyer

AutoChromaKeyer::AutoChromaKeyer(const AutoChromaKeySettings& keySettings, OvDownsampleFactor keyLevel)
    : settings(std::make_unique<AutoChromaKeySettings>(keySettings)), level(keyLevel) {}

AutoChromaKeyer::~AutoChromaKeyer() = default;

namespace {

void runMattePass(const GenerateMatteThread& prototype, int pixelCount, unsigned threadCount) {
  std::vector<GenerateMatteThread> workers(threadCount, prototype);
  const int n = static_cast<int>(threadCount);
  const int band = pixelCount / n;
  for (int i = 0; i < n; ++i) {
    workers[i].begin = i * band;
    workers[i].end = (i + 1 == n) ? pixelCount : (i + 1) * band;
  }
  runThreads(workers, false);
}

}  // namespace

void AutoChromaKeyer::render(OvAbstractImage* source, OvAbstractImage* destination) {
  if (source == nullptr || destination == nullptr) {
    throw std::invalid_argument("Missing image");
  }
  // Every pass indexes both images with the source's size.
  if (source->width() != destination->width() || source->height() != destination->height()) {
    throw std::invalid_argument("Image sizes differ");
  }
  const int width = source->width();
  const int height = source->height();
  if (width <= 0 || height <= 0) {
    return;
  }
  const AutoChromaKeySettings& s = *settings;
  const unsigned n = static_cast<unsigned>(workerCount());
  const int pixelCount = width * height;
  const double scale = downsampleScale(static_cast<OvDownsampleFactor>(level));
  const int size[2] = {width, height};
  uchar* dst = pixelData(*destination);

  const AutoChromaKeyAnalysis key = analyzeKey(s);

  GenerateMatteThread pass;
  pass.setKey(key);
  pass.source = pixelData(*source);
  pass.destination = dst;
  pass.adaptive = false;
  pass.resultView = false;

  // Distances are set at full resolution; the products are formed in double.
  const float erodeExpand = narrow(scale * s.erodeExpand);
  const float subtract = narrow(s.subtract * 0.01);
  // When nothing changes the matte after the last matte pass and the result
  // view only moves the hard matte into alpha, that pass writes the view
  // itself and the image is crossed once less. Not in place: the view reads
  // source colours the matte would have overwritten.
  const bool viewInMattePass = s.keyView == 2 && !(subtract > 0.0f) && !(s.clipRollback > 0.0) &&
                               (erodeExpand == 0.0f || std::isnan(erodeExpand)) && pass.source != dst;
  if (s.isAdaptiveColor) {
    // A raw matte, unclipped above the key and without curve, to find the backdrop.
    pass.clipLow = key.reference;
    pass.clipHigh = 1.0f;
    pass.power = 1.0f;
  } else {
    pass.clipLow = key.lowLevel;
    pass.clipHigh = key.highLevel;
    pass.power = key.power;
    pass.resultView = viewInMattePass;
  }
  runMattePass(pass, pixelCount, n);

  if (s.isAdaptiveColor) {
    buildBackdropPlate(source, destination, n, &plateWorkArea);
    // The clip levels are mapped per pixel into the span from the plate's own
    // reference to 1.
    pass.adaptive = true;
    pass.clipLow = narrow(s.clipBackground) * kPercent;
    pass.clipHigh = narrow(s.clipForeground) * kPercent;
    pass.power = key.power;
    pass.resultView = viewInMattePass;
    runMattePass(pass, pixelCount, n);
  }

  if (!viewInMattePass) {
    if (s.clipRollback > 0.0) {
      applyClipRollback(dst, narrow(scale * s.clipRollback), size, n);
    }
    shrinkGrowMatte(dst, erodeExpand, size, n);
    generateKeyView(source, destination, s.keyView, subtract, key.key, n);
  }
  if (s.keyView == 2) {
    runEdgeColorRecovery(dst, narrow(scale * s.recover), size, n);
  }
}

int OvImageKeyer::addAutoChromaKeyer(const AutoChromaKeySettings& settings) {
  // A field added to the settings must join the signature below, or a kept
  // matte could stand in for a different one.
  static_assert(sizeof(AutoChromaKeySettings) == 96, "every setting must be in the signature");
  const AutoChromaKeySettings& s = settings;
  return signIfAdded(d->add([&] { return std::make_shared<AutoChromaKeyer>(settings, d->level); }), 'c', s.keyView,
                     s.keyColor, s.autoKeyColor, s.isAutoKey, s.isAdaptiveColor, s.gain, s.balance, s.hueBalance,
                     s.clipBackground, s.clipForeground, s.clipRollback, s.gamma, s.erodeExpand, s.subtract,
                     s.recover);
}

}  // namespace orv::image
