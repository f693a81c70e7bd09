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

// Thread base of both passes: a pixel range of the source.
class ThreadAutoContrast : public Thread {
public:
  const uchar* source = nullptr;
};

// Brightness histogram (weights blue 0.33, green 0.56, red 0.11) of the
// pixels with alpha above 0.
class AutoContrastHistogramThread : public ThreadAutoContrast {
public:
  void run() override {
    for (int i = begin; i < end; ++i) {
      const uchar* p = source + std::size_t(i) * 4;
      if (p[3] != 0) {
        const float level = (p[0] * kByteToUnit * 0.33f + p[1] * kByteToUnit * 0.56f + p[2] * kByteToUnit * 0.11f) *
                            255.0f;
        ++histogram[clampToInt(level, 0, 255)];
        ++counted;
      }
    }
  }

  int histogram[256] = {};
  int counted = 0;
};

// Scales each pixel as a whole so that its brightness (weights blue 0.3,
// green 0.59, red 0.11: not the histogram's) is stretched.
class AutoContrastThread : public ThreadAutoContrast {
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
    const auto mix = [blend](float value, float c) {
      return static_cast<uchar>(clampToInt((1.0f - blend) * std::min(value, 255.0f) + blend * c, 0, 255));
    };
    for (int i = begin; i < last; ++i) {
      const uchar* p = in + std::size_t(i) * 4;
      uchar* o = out + std::size_t(i) * 4;
      const float b = p[0];
      const float g = p[1];
      const float r = p[2];
      const uchar alpha = p[3];
      const float l = (0.3f * b + 0.59f * g + 0.11f * r) * kByteToUnit;
      float m = 1.0f;
      if (l != 0.0f) {
        m = (l - low) * stretch / l;
        if (!(m > 0.0f)) {
          m = 0.0f;
        }
      }
      o[0] = mix(b * m, b);
      o[1] = mix(g * m, g);
      o[2] = mix(r * m, r);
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

AutoContrastRenderer::AutoContrastRenderer(const AutoAdjustSettings& settings) : settings_(settings) {}

void AutoContrastRenderer::render(OvAbstractImage* source, OvAbstractImage* destination) {
  using namespace AutoContrast;
  if (source == nullptr || destination == nullptr || destination->width() != source->width() ||
      destination->height() != source->height()) {
    return;
  }
  const int pixels = source->width() * source->height();
  if (pixels <= 0) {
    return;
  }
  const int workers = workerCount();
  const float t = static_cast<float>(settings_.threshold) * kPercent;
  const float w = static_cast<float>(settings_.blendWithOriginal) * kPercent;

  std::vector<AutoContrastHistogramThread> counters(workers);
  for (int k = 0; k < workers; ++k) {
    workerRange(pixels, workers, k, counters[k].begin, counters[k].end);
    counters[k].source = pixelData(*source);
  }
  runThreads(counters, false);

  int histogram[256] = {};
  int counted = 0;
  for (const AutoContrastHistogramThread& c : counters) {
    for (int i = 0; i < 256; ++i) {
      histogram[i] += c.histogram[i];
    }
    counted += c.counted;
  }
  const ClipPoints points = clipPoints(histogram, t * static_cast<float>(counted));

  std::vector<AutoContrastThread> appliers(workers);
  for (int k = 0; k < workers; ++k) {
    AutoContrastThread& a = appliers[k];
    workerRange(pixels, workers, k, a.begin, a.end);
    a.source = pixelData(*source);
    a.destination = pixelData(*destination);
    a.low = points.low;
    a.high = points.high;
    a.blend = w;
    a.stretch = stretchOf(points);
  }
  runThreads(appliers, false);
}

int OvImageProcessor::addAutoContrast(double threshold, double blendWithOriginal) {
  const AutoAdjustSettings settings{threshold, AutoAdjust::limitBlend(blendWithOriginal)};
  return d->add([&] { return std::make_shared<AutoContrastRenderer>(settings); });
}

}  // namespace orv::image
