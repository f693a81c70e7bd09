/*
 * Stretches the brightness of an image in two threaded passes. The first counts a brightness
 * histogram per worker; render merges these and derives the clipping points, from which the second
 * pass scales every pixel and mixes in the original. The points depend on all workers' counts, so
 * the passes cannot overlap; runPass returns only once its slices have finished, which keeps that
 * order.
 */
#include "imaging/filters/autocontrast.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/core/chaindata.h"
#include "imaging/core/ovimageprocessor.h"
#include "imaging/core/thread.h"

namespace orv::image {

namespace AutoContrast {

using namespace AutoAdjust;

// Brightness histogram (weights blue 0.33, green 0.56, red 0.11) of the
// pixels with alpha above 0.
class AutoContrastHistogramThread : public PixelRangeThread {
public:
  void run() override {
    for (int i = begin; i < end; ++i) {
      const uchar* p = source + std::size_t(i) * 4;
      // Fully transparent pixels stay out of the count, so colours nobody sees cannot move the
      // clipping points.
      if (p[3] != 0) {
        ++histogram[brightnessBin(p)];
        ++counted;
      }
    }
  }

  // Each worker fills its own counts, so no locking is needed; render adds them up afterwards.
  int histogram[256] = {};
  int counted = 0;
};

// Scales each pixel as a whole so that its brightness is stretched.
class AutoContrastThread : public PixelRangeThread {
public:
  void run() override {
    // Locals, not members: a byte written through `destination` could
    // otherwise alias every member and force it to be re-read.
    const uchar* in = source;
    uchar* out = destination;
    const int last = end;
    const float low = this->low;
    const float stretch = this->stretch;
    const float blend = this->blend;
    for (int i = begin; i < last; ++i) {
      const uchar* p = in + std::size_t(i) * 4;
      uchar* o = out + std::size_t(i) * 4;
      const float b = p[0];
      const float g = p[1];
      const float r = p[2];
      const uchar alpha = p[3];
      // One factor for all three channels keeps their ratios until a value is capped at 255. With
      // low 0.1 and stretch 2, a grey of 102 has brightness 0.4, so the factor is 0.3 x 2 / 0.4 =
      // 1.5 and the result 153.
      const float m = stretchFactor(b, g, r, low, stretch);
      o[0] = mixWithOriginal(b * m, b, blend);
      o[1] = mixWithOriginal(g * m, g, blend);
      o[2] = mixWithOriginal(r * m, r, blend);
      o[3] = alpha;
    }
  }

  uchar* destination = nullptr;
  float low = 0.0f;
  float high = 1.0f;
  float blend = 0.0f;
  float stretch = 1.0f;  // 1 / max(high - low, 0.0001)
};

}  // namespace AutoContrast

AutoContrastRenderer::AutoContrastRenderer(const AutoAdjustSettings& settings) : AutoAdjustRenderer(settings) {}

void AutoContrastRenderer::render(OvAbstractImage* source, OvAbstractImage* destination) {
  using namespace AutoContrast;
  const int pixels = pixelsToRender(source, destination);
  if (pixels == 0) {
    return;
  }
  const int workers = workerCount();
  const float t = static_cast<float>(settings_.threshold) * kPercent;
  const float w = static_cast<float>(settings_.blendWithOriginal) * kPercent;

  const std::vector<AutoContrastHistogramThread> counters =
      runPass<AutoContrastHistogramThread>(*source, pixels, workers, [](AutoContrastHistogramThread&) {});

  int histogram[256] = {};
  int counted = 0;
  for (const AutoContrastHistogramThread& c : counters) {
    for (int i = 0; i < 256; ++i) {
      histogram[i] += c.histogram[i];
    }
    counted += c.counted;
  }
  // A threshold of 0.5 with 100000 counted pixels clips about 500 at each end. If nothing was
  // counted the limit is 0, which the outermost bins meet at once, so the full range stays.
  const ClipPoints points = clipPoints(histogram, t * static_cast<float>(counted));

  // The set-up runs on the calling thread before any slice starts, so it can read render's locals
  // by reference.
  runPass<AutoContrastThread>(*source, pixels, workers, [&](AutoContrastThread& a) {
    a.destination = pixelData(*destination);
    a.low = points.low;
    a.high = points.high;
    a.blend = w;
    a.stretch = stretchOf(points);
  });
}

int OvImageProcessor::addAutoContrast(double threshold, double blendWithOriginal) {
  // Limiting the blend here keeps the weight in render within 0..1: 150 becomes 100, and NaN
  // becomes 0.
  const AutoAdjustSettings settings{threshold, AutoAdjust::limitBlend(blendWithOriginal)};
  return d->add([&] { return std::make_shared<AutoContrastRenderer>(settings); });
}

}  // namespace orv::image
