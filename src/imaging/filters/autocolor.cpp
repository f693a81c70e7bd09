#include "imaging/filters/autocolor.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/core/chaindata.h"
#include "imaging/core/ovimageprocessor.h"
#include "imaging/core/thread.h"

namespace orv::image {

namespace AutoColor {

using namespace AutoAdjust;

// A channel average below this would divide by zero in the balance.
constexpr float kMinAverage = 0.001f;

// Brightness histogram (weights blue 0.33, green 0.56, red 0.11) of the
// pixels with alpha above 0, and how often each byte occurs per channel.
//
// The channel sums are taken from those counts after the merge, in one fixed
// order, rather than added up pixel by pixel: a double sum of millions of
// fractions rounds differently for every way of cutting the image into
// worker ranges, and the balance must not depend on the processor count.
class AutoColorHistogramThread : public PixelRangeThread {
public:
  void run() override {
    for (int i = begin; i < end; ++i) {
      const uchar* p = source + std::size_t(i) * 4;
      if (p[3] != 0) {
        ++histogram[brightnessBin(p)];
        ++blueCount[p[0]];
        ++greenCount[p[1]];
        ++redCount[p[2]];
        ++counted;
      }
    }
  }

  int histogram[256] = {};
  int blueCount[256] = {};
  int greenCount[256] = {};
  int redCount[256] = {};
  int counted = 0;
};

class AutoColorThread : public PixelRangeThread {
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
    const float gainBlue = this->gainBlue;
    const float gainGreen = this->gainGreen;
    const float gainRed = this->gainRed;
    for (int i = begin; i < last; ++i) {
      const uchar* p = in + std::size_t(i) * 4;
      uchar* o = out + std::size_t(i) * 4;
      const float b = p[0];
      const float g = p[1];
      const float r = p[2];
      const uchar alpha = p[3];
      const float m = stretchFactor(b, g, r, low, stretch);
      const float stretchedBlue = b * m;
      const float stretchedGreen = g * m;
      const float stretchedRed = r * m;
      float balancedBlue = stretchedBlue / gainBlue;
      float balancedGreen = stretchedGreen / gainGreen;
      float balancedRed = stretchedRed / gainRed;
      // The balance keeps the brightness of the auto contrast result.
      const float l1 = 0.33f * stretchedBlue + 0.56f * stretchedGreen + 0.11f * stretchedRed;
      const float l2 = 0.33f * balancedBlue + 0.56f * balancedGreen + 0.11f * balancedRed;
      if (l2 != 0.0f) {
        const float ratio = l1 / l2;
        balancedBlue *= ratio;
        balancedGreen *= ratio;
        balancedRed *= ratio;
      }
      o[0] = mixWithOriginal(balancedBlue, b, blend);
      o[1] = mixWithOriginal(balancedGreen, g, blend);
      o[2] = mixWithOriginal(balancedRed, r, blend);
      o[3] = alpha;
    }
  }

  uchar* destination = nullptr;
  float low = 0.0f;
  float high = 1.0f;
  float blend = 0.0f;
  float gainBlue = 1.0f;
  float gainGreen = 1.0f;
  float gainRed = 1.0f;
  float stretch = 1.0f;  // 1 / max(high - low, 0.0001)
};

// The sum of the fractions v x k over the counted bytes v, in double.
double sumOfFractions(const std::int64_t* count) {
  double sum = 0.0;
  for (int v = 0; v < 256; ++v) {
    sum += double(count[v]) * double(v * kByteToUnit);
  }
  return sum;
}

}  // namespace AutoColor

AutoColorRenderer::AutoColorRenderer(const AutoAdjustSettings& settings) : AutoAdjustRenderer(settings) {}

void AutoColorRenderer::render(OvAbstractImage* source, OvAbstractImage* destination) {
  using namespace AutoColor;
  const int pixels = pixelsToRender(source, destination);
  if (pixels == 0) {
    return;
  }
  const int workers = workerCount();
  const float t = static_cast<float>(settings_.threshold) * kPercent;
  const float w = static_cast<float>(settings_.blendWithOriginal) * kPercent;

  const std::vector<AutoColorHistogramThread> counters =
      runPass<AutoColorHistogramThread>(*source, pixels, workers, [](AutoColorHistogramThread&) {});

  int histogram[256] = {};
  std::int64_t blue[256] = {};
  std::int64_t green[256] = {};
  std::int64_t red[256] = {};
  double counted = 0.0;
  for (const AutoColorHistogramThread& c : counters) {
    for (int i = 0; i < 256; ++i) {
      histogram[i] += c.histogram[i];
      blue[i] += c.blueCount[i];
      green[i] += c.greenCount[i];
      red[i] += c.redCount[i];
    }
    counted += c.counted;
  }

  float averageBlue = 1.0f;
  float averageGreen = 1.0f;
  float averageRed = 1.0f;
  if (counted != 0.0) {
    averageBlue = static_cast<float>(sumOfFractions(blue) / counted);
    averageGreen = static_cast<float>(sumOfFractions(green) / counted);
    averageRed = static_cast<float>(sumOfFractions(red) / counted);
  }
  averageBlue = std::max(averageBlue, kMinAverage);
  averageGreen = std::max(averageGreen, kMinAverage);
  averageRed = std::max(averageRed, kMinAverage);
  const float largest = std::max(averageBlue, std::max(averageGreen, averageRed));

  const ClipPoints points = clipPoints(histogram, double(t) * counted);

  runPass<AutoColorThread>(*source, pixels, workers, [&](AutoColorThread& a) {
    a.destination = pixelData(*destination);
    a.low = points.low;
    a.high = points.high;
    a.blend = w;
    a.gainBlue = averageBlue / largest;
    a.gainGreen = averageGreen / largest;
    a.gainRed = averageRed / largest;
    a.stretch = stretchOf(points);
  });
}

int OvImageProcessor::addAutoColor(double threshold, double blendWithOriginal) {
  const AutoAdjustSettings settings{threshold, AutoAdjust::limitBlend(blendWithOriginal)};
  return d->add([&] { return std::make_shared<AutoColorRenderer>(settings); });
}

}  // namespace orv::image
