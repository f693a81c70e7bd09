#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "imaging/core/abstractrenderer.h"
#include "imaging/core/chaindata.h"
#include "imaging/core/ovimage8.h"
#include "imaging/core/thread.h"
#include "imaging/core/unitmath.h"

namespace orv::image {

// The parameters shared by auto colour, auto contrast and auto levels.
struct AutoAdjustSettings {
  double threshold = 0.5;          // percent of the counted pixels clipped at each end
  double blendWithOriginal = 0.0;  // percent of the source mixed into the result
};

// The common shape of the three automatic renderers: two whole-image passes
// (count, then apply) on threads of their own, so everything is in render().
class AutoAdjustRenderer : public AbstractRenderer {
public:
  explicit AutoAdjustRenderer(const AutoAdjustSettings& settings) : settings_(settings) {}

  int mode() const override { return 2; }
  void prepare(OvAbstractImage* /*source*/) override {}
  void renderSlice(OvAbstractImage* /*source*/, OvAbstractImage* /*destination*/, uchar /*threadIndex*/,
                   uchar /*threadCount*/) override {}

  const AutoAdjustSettings& settings() const { return settings_; }

protected:
  AutoAdjustSettings settings_;
};

// Arithmetic the three automatic renderers share.
namespace AutoAdjust {

// The clipping points step by this, a little below 1/255: bin 255 maps to
// 0.9999978, not 1, which is what lets threshold 0 leave bytes unchanged.
constexpr float kBinToUnit = 0.00392156f;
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

// The pixel count a render works on, or 0 when there is nothing to do (no
// image, a destination of another size, an empty image).
inline int pixelsToRender(const OvAbstractImage* source, const OvAbstractImage* destination) {
  if (source == nullptr || destination == nullptr || destination->width() != source->width() ||
      destination->height() != source->height()) {
    return 0;
  }
  const int pixels = source->width() * source->height();
  return pixels > 0 ? pixels : 0;
}

// Thread base of both passes: a pixel range of the source.
class PixelRangeThread : public Thread {
public:
  const uchar* source = nullptr;
};

// Runs one pass: `workers` threads of type T (a PixelRangeThread), each on
// its workerRange of the source's pixels after `setUp(thread)`; returns the
// threads so that a counting pass can merge their results.
template <class T, class SetUp>
std::vector<T> runPass(const OvAbstractImage& source, int pixels, int workers, SetUp setUp) {
  std::vector<T> threads(workers);
  for (int k = 0; k < workers; ++k) {
    workerRange(pixels, workers, k, threads[k].begin, threads[k].end);
    threads[k].source = pixelData(source);
    setUp(threads[k]);
  }
  runThreads(threads, false);
  return threads;
}

// The histogram bin of a pixel's brightness (weights blue 0.33, green 0.56,
// red 0.11), as auto colour and auto contrast count it.
inline int brightnessBin(const uchar* p) {
  const float b = p[0] * kByteToUnit;
  const float g = p[1] * kByteToUnit;
  const float r = p[2] * kByteToUnit;
  return clampToInt((b * 0.33f + g * 0.56f + r * 0.11f) * 255.0f, 0, 255);
}

// The factor that stretches a pixel as a whole, so that its hue stays: its
// brightness (weights blue 0.3, green 0.59, red 0.11: not the histogram's)
// moved from `low` by `stretch`, never negative; 1 for black.
inline float stretchFactor(float b, float g, float r, float low, float stretch) {
  const float l = (0.3f * b + 0.59f * g + 0.11f * r) * kByteToUnit;
  float m = 1.0f;
  if (l != 0.0f) {
    m = (l - low) * stretch / l;
    if (!(m > 0.0f)) {
      m = 0.0f;
    }
  }
  return m;
}

// A result byte: `value` (at most 255) mixed with the original byte `c` by
// the blend weight.
inline uchar mixWithOriginal(float value, float c, float blend) {
  return static_cast<uchar>(clampToInt((1.0f - blend) * std::min(value, 255.0f) + blend * c, 0, 255));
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
