#include "imaging/filters/autolevels.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/core/chaindata.h"
#include "imaging/core/ovimageprocessor.h"
#include "imaging/core/thread.h"

namespace orv::image {

namespace AutoLevels {

using namespace AutoAdjust;

// Thread base of both passes: a pixel range of the source.
class ThreadAutoLevels : public Thread {
public:
  const uchar* source = nullptr;
};

// Counts the raw bytes of each channel over the pixels with alpha above 0.
class AutoLevelsHistogramThread : public ThreadAutoLevels {
public:
  void run() override {
    for (int i = begin; i < end; ++i) {
      const uchar* p = source + std::size_t(i) * 4;
      if (p[3] != 0) {
        ++blueHistogram[p[0]];
        ++greenHistogram[p[1]];
        ++redHistogram[p[2]];
        ++counted;
      }
    }
  }

  int blueHistogram[256] = {};
  int greenHistogram[256] = {};
  int redHistogram[256] = {};
  int counted = 0;
};

// Every result depends on one byte and its channel only, so the apply pass
// looks it up: per channel, 256 entries computed with the pixel formula.
using LevelTable = std::array<std::array<uchar, 256>, 3>;

class AutoLevelsThread : public ThreadAutoLevels {
public:
  void run() override {
    const LevelTable& t = *table;
    for (int i = begin; i < end; ++i) {
      const uchar* p = source + std::size_t(i) * 4;
      uchar* o = destination + std::size_t(i) * 4;
      const uchar alpha = p[3];
      o[0] = t[0][p[0]];
      o[1] = t[1][p[1]];
      o[2] = t[2][p[2]];
      o[3] = alpha;
    }
  }

  uchar* destination = nullptr;
  const LevelTable* table = nullptr;
};

// ((1 - w) x y + w x x) x 255 for the stretched value y of x = c x k.
uchar levelOf(int c, float low, float stretch, float w) {
  const float x = c * kByteToUnit;
  float y = (x - low) * stretch;
  if (y > 1.0f) {
    y = 1.0f;
  }
  if (!(y > 0.0f)) {
    y = 0.0f;
  }
  return static_cast<uchar>(clampToInt(((1.0f - w) * y + w * x) * 255.0f, 0, 255));
}

}  // namespace AutoLevels

AutoLevelsRenderer::AutoLevelsRenderer(const AutoAdjustSettings& settings) : settings_(settings) {}

void AutoLevelsRenderer::render(OvAbstractImage* source, OvAbstractImage* destination) {
  using namespace AutoLevels;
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

  std::vector<AutoLevelsHistogramThread> counters(workers);
  for (int k = 0; k < workers; ++k) {
    workerRange(pixels, workers, k, counters[k].begin, counters[k].end);
    counters[k].source = pixelData(*source);
  }
  runThreads(counters, false);

  int blue[256] = {};
  int green[256] = {};
  int red[256] = {};
  int counted = 0;
  for (const AutoLevelsHistogramThread& c : counters) {
    for (int i = 0; i < 256; ++i) {
      blue[i] += c.blueHistogram[i];
      green[i] += c.greenHistogram[i];
      red[i] += c.redHistogram[i];
    }
    counted += c.counted;
  }
  const float clipped = t * static_cast<float>(counted);
  const ClipPoints points[3] = {clipPoints(blue, clipped), clipPoints(green, clipped), clipPoints(red, clipped)};

  LevelTable table;
  for (int ch = 0; ch < 3; ++ch) {
    const float stretch = stretchOf(points[ch]);
    for (int c = 0; c < 256; ++c) {
      table[ch][c] = levelOf(c, points[ch].low, stretch, w);
    }
  }

  std::vector<AutoLevelsThread> appliers(workers);
  for (int k = 0; k < workers; ++k) {
    workerRange(pixels, workers, k, appliers[k].begin, appliers[k].end);
    appliers[k].source = pixelData(*source);
    appliers[k].destination = pixelData(*destination);
    appliers[k].table = &table;
  }
  runThreads(appliers, false);
}

int OvImageProcessor::addAutoLevels(double threshold, double blendWithOriginal) {
  const AutoAdjustSettings settings{threshold, AutoAdjust::limitBlend(blendWithOriginal)};
  return d->add([&] { return std::make_shared<AutoLevelsRenderer>(settings); });
}

}  // namespace orv::image
