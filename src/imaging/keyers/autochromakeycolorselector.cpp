#include "imaging/keyers/autochromakeycolorselector.h"

#include "imaging/core/unitmath.h"

#include <emmintrin.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <vector>

#include "imaging/core/chaindata.h"
#include "imaging/core/colorspace.h"
#include "imaging/core/cpufeatures.h"
#include "imaging/core/floatlanes.h"
#include "imaging/core/glsl.h"

namespace orv::image {

namespace {

// 1/255, rounded so that byte -> float -> byte is the identity.
// Pixels this grey or this dark have no reliable hue and stay out of the histograms.
constexpr int kMinSaturation = 25;
constexpr int kMinLightness = 25;
// Half width of the hue window around the peak; the window does not wrap.
constexpr int kHueWindow = 9;
constexpr float kOneThird = 0.33333334f;
constexpr float kTenPercent = 0.1f;
// Worker records carry index and count as bytes elsewhere in the library;
// the detection results do not depend on the count, so limiting it is free.
constexpr int kMaxThreads = 255;

using Selector = AutoChromaKeyColorSelector;

int limitThreadCount(int threadCount) { return std::clamp(threadCount, 1, kMaxThreads); }

// Pixels of a library image; 0 for an empty image or one without pixel memory.
std::int64_t selectorPixelCount(const OvAbstractImage& image) {
  if (image.width() <= 0 || image.height() <= 0 || pixelData(image) == nullptr) {
    return 0;
  }
  return std::int64_t(image.width()) * image.height();
}

// trunc(unit x 255) in single precision, held to a byte so that it always
// indexes a 256-bin histogram.
int byteScale(float unit) { return clampToInt(unit * 255.0f, 0, 255); }

class BackdropCountThread : public Thread {
public:
  int threadIndex = 0;
  int threadCount = 1;
  const OvAbstractImage* image = nullptr;
  std::int64_t otherCount = 0;
  std::int64_t greenCount = 0;
  std::int64_t blueCount = 0;

  void run() override {
    const std::int64_t n = selectorPixelCount(*image);
    // ceil(N / threads) in double, as every per-pixel band of the library.
    const auto share = static_cast<std::uint64_t>(std::ceil(double(n) / double(threadCount)));
    const std::uint64_t first = std::uint64_t(threadIndex) * share;
    const std::uint64_t last = std::min<std::uint64_t>(std::uint64_t(n), first + share);
    AutoChromaKeyColorSelector::countBackdropPixels(pixelData(*image), std::int64_t(first), std::int64_t(last),
                                                    &greenCount, &blueCount);
    otherCount = std::int64_t(last > first ? last - first : 0) - greenCount - blueCount;
  }
};

namespace hslFour {
using L = lanes::SseLanes;
#include "imaging/keyers/hsllanes.inc"
}  // namespace hslFour

ORV_BEGIN_AVX2
namespace hslEight {
using L = lanes::Avx2Lanes;
#include "imaging/keyers/hsllanes.inc"
}  // namespace hslEight
ORV_END_TARGET

ORV_BEGIN_AVX512F
namespace hslSixteen {
using L = lanes::Avx512Lanes;
#include "imaging/keyers/hsllanes.inc"
}  // namespace hslSixteen
ORV_END_TARGET

// Bins of the per-hue saturation and lightness histograms: one 256-bin
// histogram for every hue byte.
constexpr std::size_t kHueBins = 256 * 256;

// The per-hue histograms of `count` pixels added to hue, saturation and
// lightness (kHueBins each for the last two).
void countHues(const uchar* in, int count, int* hue, int* saturation, int* lightness) {
  constexpr int kRun = 1024;
  uchar hues[kRun];
  uchar saturations[kRun];
  uchar lightnesses[kRun];
  for (int i = 0; i < count; i += kRun) {
    const int run = std::min(kRun, count - i);
    AutoChromaKeyColorSelector::hslBytes(in + std::int64_t(4) * i, run, hues, saturations, lightnesses);
    for (int k = 0; k < run; ++k) {
      const int s = saturations[k];
      const int l = lightnesses[k];
      if (s > kMinSaturation && l > kMinLightness) {
        const int h = hues[k];
        ++hue[h];
        ++saturation[h * 256 + s];
        ++lightness[h * 256 + l];
      }
    }
  }
}

// One pass gives everything the selection needs: the hue histogram, and for
// every hue the saturation and lightness histograms of the pixels counted
// there. Once the peak hue is known, the histograms of the hues within its
// window are summed, which counts exactly the pixels a second look at the
// hue, saturation and lightness of each pixel would count, without keeping
// those three bytes for the whole image.
class AutoKeyGenHueHistogramThread : public Selector::ThreadAutoChromaKey {
public:
  int hueHistogram[256] = {};
  // kHueBins each, allocated before the thread starts (so nothing can throw
  // on it) and cleared here, so that each worker first touches its own pages.
  int* saturationByHue = nullptr;
  int* lightnessByHue = nullptr;

  void run() override {
    if (begin >= end) {
      return;
    }
    std::fill(saturationByHue, saturationByHue + kHueBins, 0);
    std::fill(lightnessByHue, lightnessByHue + kHueBins, 0);
    countHues(input() + std::int64_t(4) * begin, end - begin, hueHistogram, saturationByHue, lightnessByHue);
  }
};

// Lowest index among the bins with the largest value (0 for all zeros).
int peakIndex(const int histogram[256]) {
  int peak = 0;
  for (int i = 1; i < 256; ++i) {
    if (histogram[i] > histogram[peak]) {
      peak = i;
    }
  }
  return peak;
}

// Slices of the histogram pass: N / threads pixels each, the remainder to
// the last one (so with more threads than pixels the last does everything).
template <class T>
std::vector<T> makeSlices(std::int64_t n, int threadCount, const uchar* input) {
  std::vector<T> threads(static_cast<std::size_t>(threadCount));
  const std::int64_t share = n / threadCount;
  for (int i = 0; i < threadCount; ++i) {
    threads[i].begin = static_cast<int>(i * share);
    threads[i].end = static_cast<int>(i + 1 == threadCount ? n : (i + 1) * share);
    threads[i].payload = const_cast<uchar*>(input);
  }
  return threads;
}

// The key colour of the saturation and lightness histograms summed over the
// hue window around the peak (all zero when no pixel counted).
void keyColorOf(int huePeak, int lightness[256], int saturation[256], uchar* rgb) {
  for (int pass = 0; pass < 3; ++pass) {
    Selector::smoothHistogram(lightness);
    Selector::smoothHistogram(saturation);
  }
  const int l = std::max(Selector::descendFromPeak(lightness), kMinLightness);
  const int s = std::max(Selector::descendFromPeak(saturation), kMinSaturation);
  // The hue scale has red and blue exchanged, so the conversion's first byte
  // is blue and its third red.
  const Rgb8 swapped = hsl255ToRgb(huePeak, s, l);
  rgb[0] = swapped.blue;
  rgb[1] = swapped.green;
  rgb[2] = swapped.red;
}

}  // namespace

void AutoChromaKeyColorSelector::countBackdropPixels(const uchar* pixels, std::int64_t first, std::int64_t last,
                                                     std::int64_t* green, std::int64_t* blue, bool eightAtATime) {
  std::int64_t i = first;
  if (eightAtATime) {
    // 16-bit lanes count at most 2^15 - 1 groups before they are added up.
    constexpr std::int64_t kGroupsPerFold = 32767;
    const __m128i byte = _mm_set1_epi32(0xFF);
    const auto channel = [&](__m128i low, __m128i high, int shift) {
      return _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(low, shift), byte),
                             _mm_and_si128(_mm_srli_epi32(high, shift), byte));
    };
    while (last - i >= 8) {
      __m128i greens = _mm_setzero_si128();
      __m128i blues = _mm_setzero_si128();
      const std::int64_t groups = std::min((last - i) / 8, kGroupsPerFold);
      for (std::int64_t k = 0; k < groups; ++k, i += 8) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 4 * i));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 4 * i + 16));
        const __m128i b = channel(low, high, 0);
        const __m128i g = channel(low, high, 8);
        const __m128i r = channel(low, high, 16);
        // g >= max(r, b) is not max(r, b) > g; blue only where green is not.
        const __m128i isGreen = _mm_andnot_si128(_mm_cmpgt_epi16(_mm_max_epi16(r, b), g), _mm_set1_epi16(-1));
        const __m128i isBlue = _mm_andnot_si128(isGreen, _mm_cmpgt_epi16(b, _mm_max_epi16(r, g)));
        greens = _mm_sub_epi16(greens, isGreen);
        blues = _mm_sub_epi16(blues, isBlue);
      }
      alignas(16) std::uint16_t greenLanes[8];
      alignas(16) std::uint16_t blueLanes[8];
      _mm_store_si128(reinterpret_cast<__m128i*>(greenLanes), greens);
      _mm_store_si128(reinterpret_cast<__m128i*>(blueLanes), blues);
      for (int lane = 0; lane < 8; ++lane) {
        *green += greenLanes[lane];
        *blue += blueLanes[lane];
      }
    }
  }
  for (; i < last; ++i) {
    const uchar b = pixels[4 * i];
    const uchar g = pixels[4 * i + 1];
    const uchar r = pixels[4 * i + 2];
    // Ties go to green: a grey pixel and one with G = B > R count as green.
    if (g >= std::max(r, b)) {
      ++*green;
    } else if (b > std::max(r, g)) {
      ++*blue;
    }
  }
}

void AutoChromaKeyColorSelector::detectBackdrop(const OvAbstractImage& image, int threadCount, int* backdrop) {
  if (backdrop == nullptr) {
    return;
  }
  // An empty image has as many green as blue pixels: none.
  if (selectorPixelCount(image) == 0) {
    *backdrop = kGreenBackdrop;
    return;
  }
  const int threads = limitThreadCount(threadCount);
  std::vector<BackdropCountThread> records(static_cast<std::size_t>(threads));
  for (int i = 0; i < threads; ++i) {
    records[i].threadIndex = i;
    records[i].threadCount = threads;
    records[i].image = &image;
  }
  runThreads(records, false);
  std::int64_t green = 0;
  std::int64_t blue = 0;
  for (const BackdropCountThread& record : records) {
    green += record.greenCount;
    blue += record.blueCount;
  }
  *backdrop = green < blue ? kBlueBackdrop : kGreenBackdrop;
}

void AutoChromaKeyColorSelector::selectKeyColor(const OvAbstractImage& image, int threadCount, uchar* rgb) {
  if (rgb == nullptr) {
    return;
  }
  int huePeak = 0;
  int lightness[256] = {};
  int saturation[256] = {};
  const std::int64_t n = selectorPixelCount(image);
  // An empty image finds no qualifying pixel and ends with the floor colour.
  if (n > 0) {
    const int threads = limitThreadCount(threadCount);
    auto huePass = makeSlices<AutoKeyGenHueHistogramThread>(n, threads, pixelData(image));
    // Not value-initialised: the pages of a slice without pixels are never touched.
    const std::unique_ptr<int[]> histograms(new int[std::size_t(threads) * 2 * kHueBins]);
    for (std::size_t k = 0; k < huePass.size(); ++k) {
      huePass[k].saturationByHue = histograms.get() + k * 2 * kHueBins;
      huePass[k].lightnessByHue = huePass[k].saturationByHue + kHueBins;
    }
    runThreads(huePass, false);
    int hue[256] = {};
    for (const auto& t : huePass) {
      for (int b = 0; b < 256; ++b) {
        hue[b] += t.hueHistogram[b];
      }
    }
    huePeak = peakIndex(hue);

    // The hue window around the peak, which does not wrap.
    const int firstHue = std::max(huePeak - kHueWindow, 0);
    const int lastHue = std::min(huePeak + kHueWindow, 255);
    for (const auto& t : huePass) {
      if (t.begin >= t.end) {
        continue;
      }
      for (int h = firstHue; h <= lastHue; ++h) {
        for (int b = 0; b < 256; ++b) {
          lightness[b] += t.lightnessByHue[std::size_t(h) * 256 + b];
          saturation[b] += t.saturationByHue[std::size_t(h) * 256 + b];
        }
      }
    }
  }
  keyColorOf(huePeak, lightness, saturation, rgb);
}

KeyColorTally::KeyColorTally()
    : saturationByHue_(new int[kHueBins]()), lightnessByHue_(new int[kHueBins]()) {}

void KeyColorTally::add(const uchar* pixels, std::int64_t count) {
  if (pixels == nullptr || count <= 0) return;
  AutoChromaKeyColorSelector::countBackdropPixels(pixels, 0, count, &green_, &blue_);
  // In runs an int can count.
  constexpr std::int64_t kPart = std::int64_t(1) << 30;
  for (std::int64_t done = 0; done < count; done += kPart) {
    countHues(pixels + 4 * done, int(std::min(kPart, count - done)), hue_, saturationByHue_.get(),
              lightnessByHue_.get());
  }
}

void KeyColorTally::add(const KeyColorTally& other) {
  green_ += other.green_;
  blue_ += other.blue_;
  for (int h = 0; h < 256; ++h) hue_[h] += other.hue_[h];
  for (std::size_t b = 0; b < kHueBins; ++b) {
    saturationByHue_[b] += other.saturationByHue_[b];
    lightnessByHue_[b] += other.lightnessByHue_[b];
  }
}

int KeyColorTally::backdrop() const {
  return green_ < blue_ ? AutoChromaKeyColorSelector::kBlueBackdrop : AutoChromaKeyColorSelector::kGreenBackdrop;
}

void KeyColorTally::keyColor(uchar* rgb) const {
  if (rgb == nullptr) return;
  const int huePeak = peakIndex(hue_);
  int lightness[256] = {};
  int saturation[256] = {};
  const int firstHue = std::max(huePeak - kHueWindow, 0);
  const int lastHue = std::min(huePeak + kHueWindow, 255);
  for (int h = firstHue; h <= lastHue; ++h) {
    for (int b = 0; b < 256; ++b) {
      lightness[b] += lightnessByHue_[std::size_t(h) * 256 + b];
      saturation[b] += saturationByHue_[std::size_t(h) * 256 + b];
    }
  }
  keyColorOf(huePeak, lightness, saturation, rgb);
}

void AutoChromaKeyColorSelector::hslBytes(const uchar* pixels, int count, uchar* hue, uchar* saturation,
                                          uchar* lightness, int widest) {
  int i = 0;
  if (widest >= 16 && cpuHasAvx512()) {
    i = hslSixteen::hslLanes(pixels, count, hue, saturation, lightness);
  } else if (widest >= 8 && cpuHasAvx2()) {
    i = hslEight::hslLanes(pixels, count, hue, saturation, lightness);
  }
  if (widest >= 4) {
    i += hslFour::hslLanes(pixels + std::int64_t(4) * i, count - i, hue + i, saturation + i, lightness + i);
  }
  for (; i < count; ++i) {
    const uchar* p = pixels + std::int64_t(4) * i;
    // Blue goes in the red position and red in the blue one, so on this
    // hue scale 0 is blue, 85 green and 170 red.
    const GLSL::vec3 hsl = rgbToHsl({p[0] * kByteToUnit, p[1] * kByteToUnit, p[2] * kByteToUnit});
    hue[i] = static_cast<uchar>(byteScale(hsl.x));
    saturation[i] = static_cast<uchar>(byteScale(hsl.y));
    lightness[i] = static_cast<uchar>(byteScale(hsl.z));
  }
}

void AutoChromaKeyColorSelector::smoothHistogram(int histogram[256]) {
  std::deque<int> window(3, histogram[0]);
  float running = static_cast<float>(histogram[0] * 3.0 * kOneThird);
  for (int i = 1; i <= 256; ++i) {
    // Bin i is read before bin i - 1 is overwritten, so the average uses the
    // values from before this call; bin 256 replicates bin 255.
    const int v = histogram[std::min(i, 255)];
    running = running + static_cast<float>(v - window.front()) * kOneThird;
    window.pop_front();
    window.push_back(v);
    histogram[i - 1] = clampToInt(running, INT_MIN, INT_MAX);
  }
}

int AutoChromaKeyColorSelector::descendFromPeak(const int histogram[256]) {
  const int peak = peakIndex(histogram);
  int i = peak;
  while (i > 1) {
    const int prev = histogram[i - 1];
    if (prev <= 0) {
      break;
    }
    const int cur = histogram[i];
    // An empty current bin makes any positive neighbour an unbounded rise.
    if (prev > cur && (cur <= 0 || static_cast<float>(prev - cur) / static_cast<float>(cur) >= kTenPercent)) {
      break;
    }
    if (static_cast<float>(prev) / static_cast<float>(histogram[peak]) < kTenPercent) {
      break;
    }
    --i;
  }
  return i;
}

}  // namespace orv::image
