#include "imaging/filters/autolevels.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/core/chaindata.h"
#include "imaging/core/ovimageprocessor.h"
#include "imaging/core/thread.h"

namespace orv::image {

namespace AutoLevels {

using namespace AutoAdjust;

// A pixel as one word, B in the low byte: whole-word loads and stores keep
// the compiler from re-reading the source after every byte written (the
// destination may be the source).
// Little-endian memory order, as every pixel word of the library.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "pixel words are read little-endian");
inline std::uint32_t loadPixel(const uchar* p) {
  std::uint32_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

inline void storePixel(uchar* p, std::uint32_t word) { std::memcpy(p, &word, sizeof word); }

// Counts the raw bytes of each channel over the pixels with alpha above 0.
//
// Neighbouring pixels of a photo often share a byte, and incrementing the
// same counter back to back waits for the previous store: even and odd
// pixels count into separate tables, added together at the end.
class AutoLevelsHistogramThread : public PixelRangeThread {
public:
  void run() override {
    int counts[2][3][256] = {};
    int alive = 0;
    const uchar* in = source;
    const int last = end;
    for (int i = begin; i < last; ++i) {
      const std::uint32_t word = loadPixel(in + std::size_t(i) * 4);
      if ((word >> 24) != 0) {
        int (*c)[256] = counts[i & 1];
        ++c[0][word & 0xff];
        ++c[1][(word >> 8) & 0xff];
        ++c[2][(word >> 16) & 0xff];
        ++alive;
      }
    }
    for (int v = 0; v < 256; ++v) {
      blueHistogram[v] = counts[0][0][v] + counts[1][0][v];
      greenHistogram[v] = counts[0][1][v] + counts[1][1][v];
      redHistogram[v] = counts[0][2][v] + counts[1][2][v];
    }
    counted = alive;
  }

  int blueHistogram[256] = {};
  int greenHistogram[256] = {};
  int redHistogram[256] = {};
  int counted = 0;
};

// Every result depends on one byte and its channel only, so the apply pass
// looks it up: per channel, 256 entries computed with the pixel formula.
using LevelTable = std::array<std::array<uchar, 256>, 3>;

class AutoLevelsThread : public PixelRangeThread {
public:
  void run() override {
    const LevelTable& t = *table;
    const uchar* in = source;
    uchar* out = destination;
    const int last = end;
    for (int i = begin; i < last; ++i) {
      const std::uint32_t word = loadPixel(in + std::size_t(i) * 4);
      const std::uint32_t result = std::uint32_t(t[0][word & 0xff]) | std::uint32_t(t[1][(word >> 8) & 0xff]) << 8 |
                                   std::uint32_t(t[2][(word >> 16) & 0xff]) << 16 | (word & 0xff000000u);
      storePixel(out + std::size_t(i) * 4, result);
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

AutoLevelsRenderer::AutoLevelsRenderer(const AutoAdjustSettings& settings) : AutoAdjustRenderer(settings) {}

void AutoLevelsRenderer::render(OvAbstractImage* source, OvAbstractImage* destination) {
  using namespace AutoLevels;
  const int pixels = pixelsToRender(source, destination);
  if (pixels == 0) {
    return;
  }
  const int workers = workerCount();
  const float t = static_cast<float>(settings_.threshold) * kPercent;
  const float w = static_cast<float>(settings_.blendWithOriginal) * kPercent;

  const std::vector<AutoLevelsHistogramThread> counters =
      runPass<AutoLevelsHistogramThread>(*source, pixels, workers, [](AutoLevelsHistogramThread&) {});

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

  runPass<AutoLevelsThread>(*source, pixels, workers, [&](AutoLevelsThread& a) {
    a.destination = pixelData(*destination);
    a.table = &table;
  });
}

int OvImageProcessor::addAutoLevels(double threshold, double blendWithOriginal) {
  const AutoAdjustSettings settings{threshold, AutoAdjust::limitBlend(blendWithOriginal)};
  return d->add([&] { return std::make_shared<AutoLevelsRenderer>(settings); });
}

}  // namespace orv::image
