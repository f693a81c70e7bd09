#pragma once

#include <algorithm>
#include <cmath>

#include "imaging/core/ovimage8.h"

namespace orv::image {

// The parameters shared by auto colour, auto contrast and auto levels.
struct AutoAdjustSettings {
  double threshold = 0.5;          // percent of the counted pixels clipped at each end
  double blendWithOriginal = 0.0;  // percent of the source mixed into the result
};

// Arithmetic the three automatic renderers share.
namespace AutoAdjust {

// 1/255 rounded to single precision, so that byte -> fraction -> byte is exact.
constexpr float kByteToUnit = 0.003921569f;
// The clipping points step by this, a little below 1/255: bin 255 maps to
// 0.9999978, not 1, which is what lets threshold 0 leave bytes unchanged.
constexpr float kBinToUnit = 0.00392156f;
constexpr float kPercent = 0.01f;
// The smallest stretch span: a flat histogram would divide by zero.
constexpr float kMinSpan = 0.0001f;

struct ClipPoints {
  float low;
  float high;
};

// The dark and bright clipping points of a 256-bin histogram: the first
// bins, from either end, at which at least `clipped` pixels lie at or beyond.
// Real is the precision of the running totals.
template <class Real>
ClipPoints clipPoints(const int* histogram, Real clipped) {
  ClipPoints points{0.0f, 1.0f};
  Real total = 0;
  for (int i = 255; i >= 0; --i) {
    total += histogram[i];
    if (total >= clipped) {
      points.high = i * kBinToUnit;
      break;
    }
  }
  total = 0;
  for (int j = 0; j < 256; ++j) {
    total += histogram[j];
    if (total >= clipped) {
      points.low = j * kBinToUnit;
      break;
    }
  }
  return points;
}

// 1 / the span of the clipping points, never dividing by zero.
inline float stretchOf(const ClipPoints& points) {
  return 1.0f / std::max(points.high - points.low, kMinSpan);
}

// Pixel range of worker `index` of `workers`: N / n each, the last taking the rest.
inline void workerRange(int pixels, int workers, int index, int& begin, int& end) {
  const unsigned share = static_cast<unsigned>(pixels) / static_cast<unsigned>(workers);
  begin = static_cast<int>(share * static_cast<unsigned>(index));
  end = (index + 1 == workers) ? pixels : static_cast<int>(share * static_cast<unsigned>(index + 1));
}

// The blend percentage as the add operations pass it on: a weight outside
// 0..100 would push bytes out of range (and wrap them), NaN would reach the
// byte conversion.
inline double limitBlend(double blendWithOriginal) {
  if (!(blendWithOriginal >= 0.0)) {
    return 0.0;
  }
  return std::min(blendWithOriginal, 100.0);
}

}  // namespace AutoAdjust

}  // namespace orv::image
