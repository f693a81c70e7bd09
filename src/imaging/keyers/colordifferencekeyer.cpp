#include "imaging/keyers/colordifferencekeyer.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "imaging/core/blendtable.h"
#include "imaging/core/chaindata.h"
#include "imaging/core/ovimagekeyer.h"
#include "imaging/core/thread.h"
#include "imaging/keyers/autochromakeycolorselector.h"

namespace orv::image {

namespace {

constexpr int kDetectBackdrop = 0;

// Pixels of a library image; 0 for an empty image or one without pixel memory.
std::int64_t differencePixelCount(const OvAbstractImage* image) {
  if (image == nullptr || image->width() <= 0 || image->height() <= 0 || pixelData(*image) == nullptr) {
    return 0;
  }
  return std::int64_t(image->width()) * image->height();
}

// Band `index` of `count` over n pixels: ceil(n / count) pixels each, computed
// in double like every per-pixel band of the library.
void differencePixelBand(std::int64_t n, int index, int count, std::int64_t& first, std::int64_t& last) {
  const auto share = static_cast<std::uint64_t>(std::ceil(double(n) / double(count)));
  const std::uint64_t begin = std::uint64_t(index) * share;
  first = static_cast<std::int64_t>(std::min<std::uint64_t>(begin, std::uint64_t(n)));
  last = static_cast<std::int64_t>(std::min<std::uint64_t>(std::uint64_t(n), begin + share));
}

class DifferenceThreadData : public Thread {
public:
  int threadIndex = 0;
  const OvAbstractImage* source = nullptr;
  std::shared_ptr<uchar[]> differenceBuffer;
  std::shared_ptr<ColorDifferenceKeyer::MatteInfo[]> statistics;
  int backdrop = 0;
  double greyDetail = 0.0;
  double greyThreshold = 0.0;
  uchar threadCount = 1;

  void run() override { computeDifferences(); }

private:
  void computeDifferences() {
    std::int64_t first = 0;
    std::int64_t last = 0;
    differencePixelBand(differencePixelCount(source), threadIndex, threadCount, first, last);
    const int greyLevel = clampToInt(greyDetail * 255.0, 0, 255);
    ColorDifferenceKeyer::measureDifferences(pixelData(*source), differenceBuffer.get(), first, last, backdrop,
                                             greyLevel, greyThreshold, statistics[threadIndex]);
  }
};

void measureOne(const uchar* p, uchar* out, int backdrop, int greyLevel, double greyThreshold,
                ColorDifferenceKeyer::MatteInfo& info) {
  const int b = p[0];
  const int g = p[1];
  const int r = p[2];
  const int chroma = std::max({r, g, b}) - std::min({r, g, b});
  int d = 0;
  if (backdrop == 1) {
    d = g - std::max(r, b);
  } else if (backdrop == 2) {
    d = b - std::max(r, g);
  }
  // The statistics see the difference before grey protection.
  if (d > 0) {
    ++info.count;
    info.sum += d;
    info.min = std::min(info.min, d);
    info.max = std::max(info.max, d);
  }
  d = ColorDifferenceKeyer::attenuate(d, chroma, greyLevel, greyThreshold);
  *out = static_cast<uchar>(std::clamp(d, 0, 255));
}

// One channel of four BGRA pixels as 32-bit lanes.
[[gnu::always_inline]] inline __m128i channel(__m128i pixels, int shift) {
  return _mm_and_si128(_mm_srli_epi32(pixels, shift), _mm_set1_epi32(0xFF));
}

// Eight lanes of 16 bits hold every value here: channels, their differences
// (-255..255) and chroma. Sums and counts go to 32-bit lanes, folded into the
// 64-bit totals before they could pass the 32-bit range.
void measureEight(const uchar* pixels, uchar* out, std::int64_t first, std::int64_t last, int backdrop,
                  int greyLevel, double greyThreshold, ColorDifferenceKeyer::MatteInfo& info) {
  // 2^20 groups add at most 2^20 x 510 per 32-bit lane, below 2^31.
  constexpr std::int64_t kGroupsPerFold = std::int64_t(1) << 20;
  const __m128i ones = _mm_set1_epi16(1);
  const __m128i zero = _mm_setzero_si128();
  const __m128i grey = _mm_set1_epi16(static_cast<short>(greyLevel));
  __m128i minimum = _mm_set1_epi16(static_cast<short>(info.min));
  __m128i maximum = _mm_set1_epi16(static_cast<short>(info.max));
  std::int64_t i = first;
  while (last - i >= 8) {
    __m128i sums = zero;
    __m128i counts = zero;
    const std::int64_t groups = std::min((last - i) / 8, kGroupsPerFold);
    for (std::int64_t k = 0; k < groups; ++k, i += 8) {
      const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 4 * i));
      const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 4 * i + 16));
      const __m128i b = _mm_packs_epi32(channel(low, 0), channel(high, 0));
      const __m128i g = _mm_packs_epi32(channel(low, 8), channel(high, 8));
      const __m128i r = _mm_packs_epi32(channel(low, 16), channel(high, 16));
      const __m128i chroma = _mm_sub_epi16(_mm_max_epi16(_mm_max_epi16(r, g), b), _mm_min_epi16(_mm_min_epi16(r, g), b));
      __m128i d = zero;
      if (backdrop == 1) {
        d = _mm_sub_epi16(g, _mm_max_epi16(r, b));
      } else if (backdrop == 2) {
        d = _mm_sub_epi16(b, _mm_max_epi16(r, g));
      }
      const __m128i positive = _mm_cmpgt_epi16(d, zero);
      const __m128i counted = _mm_and_si128(positive, d);  // d where positive, else 0
      sums = _mm_add_epi32(sums, _mm_madd_epi16(counted, ones));
      counts = _mm_add_epi32(counts, _mm_madd_epi16(_mm_srli_epi16(positive, 15), ones));
      maximum = _mm_max_epi16(maximum, counted);
      minimum = _mm_min_epi16(minimum, _mm_or_si128(counted, _mm_andnot_si128(positive, _mm_set1_epi16(255))));
      // Saturation to bytes is the clamp to 0..255.
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(d, d));
      // Grey protection changes only positive differences (a difference of 0
      // or below ends as 0 either way); those few lanes take the scalar form.
      const int protectedLanes = _mm_movemask_epi8(_mm_and_si128(positive, _mm_cmplt_epi16(chroma, grey)));
      if (protectedLanes != 0) {
        alignas(16) std::int16_t dl[8];
        alignas(16) std::int16_t cl[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(dl), d);
        _mm_store_si128(reinterpret_cast<__m128i*>(cl), chroma);
        for (int lane = 0; lane < 8; ++lane) {
          if ((protectedLanes >> (2 * lane)) & 1) {
            const int a = ColorDifferenceKeyer::attenuate(dl[lane], cl[lane], greyLevel, greyThreshold);
            out[i + lane] = static_cast<uchar>(std::clamp(a, 0, 255));
          }
        }
      }
    }
    alignas(16) std::int32_t sumLanes[4];
    alignas(16) std::int32_t countLanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(sumLanes), sums);
    _mm_store_si128(reinterpret_cast<__m128i*>(countLanes), counts);
    for (int lane = 0; lane < 4; ++lane) {
      info.sum += sumLanes[lane];
      info.count += countLanes[lane];
    }
  }
  alignas(16) std::int16_t minLanes[8];
  alignas(16) std::int16_t maxLanes[8];
  _mm_store_si128(reinterpret_cast<__m128i*>(minLanes), minimum);
  _mm_store_si128(reinterpret_cast<__m128i*>(maxLanes), maximum);
  for (int lane = 0; lane < 8; ++lane) {
    info.min = std::min<int>(info.min, minLanes[lane]);
    info.max = std::max<int>(info.max, maxLanes[lane]);
  }
  for (; i < last; ++i) {
    measureOne(pixels + 4 * i, out + i, backdrop, greyLevel, greyThreshold, info);
  }
}

bool inUnitRange(double v) { return v >= 0.0 && v <= 1.0; }  // false for NaN

}  // namespace

ColorDifferenceKeyer::ColorDifferenceKeyer(int backdrop, double keyDetail, double greyDetail,
                                           double greyThreshold, const BlendTable* tables)
    : backdrop(backdrop),
      keyDetail(keyDetail),
      greyDetail(greyDetail),
      greyThreshold(greyThreshold),
      tables(tables) {}

int ColorDifferenceKeyer::attenuate(int difference, int chroma, int greyLevel, double greyThreshold) {
  if (chroma >= greyLevel) {
    return difference;
  }
  const double floor = greyLevel * greyThreshold;
  if (chroma < floor) {
    return 0;
  }
  // chroma lies in [floor, greyLevel) here, so the divisor is positive and
  // u in 0..1; d - |u - 1| x d is d x u, kept in this order for its rounding.
  const double u = (chroma - floor) * (1.0 / ((1.0 - greyThreshold) * greyLevel));
  const double d = difference;
  return clampToInt(std::trunc(d - std::fabs(u - 1.0) * d), -255, 255);
}

void ColorDifferenceKeyer::measureDifferences(const uchar* pixels, uchar* out, std::int64_t first, std::int64_t last,
                                              int backdrop, int greyLevel, double greyThreshold, MatteInfo& info,
                                              bool eightAtATime) {
  if (eightAtATime) {
    measureEight(pixels, out, first, last, backdrop, greyLevel, greyThreshold, info);
    return;
  }
  for (std::int64_t i = first; i < last; ++i) {
    measureOne(pixels + 4 * i, out + i, backdrop, greyLevel, greyThreshold, info);
  }
}

uchar ColorDifferenceKeyer::differenceAt(std::int64_t pixel) const {
  if (!differenceBuffer || pixel < 0 || pixel >= differencePixels) {
    return 0;
  }
  return differenceBuffer[pixel];
}

void ColorDifferenceKeyer::prepare(OvAbstractImage* source) {
  const int workers = workerCount();
  const std::int64_t n = differencePixelCount(source);
  if (backdrop != kDetectBackdrop) {
    activeBackdrop = backdrop;
  } else if (n > 0) {
    AutoChromaKeyColorSelector::detectBackdrop(*source, workers, &activeBackdrop);
  } else {
    activeBackdrop = AutoChromaKeyColorSelector::kGreenBackdrop;
  }

  std::shared_ptr<MatteInfo[]> infos(new MatteInfo[static_cast<std::size_t>(workers)]);
  // The previous run's buffer is reused when the size matches and nothing
  // else holds it: every byte is rewritten below, and fresh pages would cost
  // a fault each on every run.
  std::shared_ptr<uchar[]> buffer;
  if (differenceBuffer && differencePixels == n && differenceBuffer.use_count() == 1) {
    buffer = std::move(differenceBuffer);
    differencePixels = 0;
  } else {
    buffer.reset(new uchar[static_cast<std::size_t>(n)]);
  }
  if (n > 0) {
    std::vector<DifferenceThreadData> threads(static_cast<std::size_t>(workers));
    for (int i = 0; i < workers; ++i) {
      DifferenceThreadData& t = threads[i];
      t.threadIndex = i;
      t.source = source;
      t.differenceBuffer = buffer;
      t.statistics = infos;
      t.backdrop = activeBackdrop;
      t.greyDetail = greyDetail;
      t.greyThreshold = greyThreshold;
      t.threadCount = static_cast<uchar>(workers);
    }
    runThreads(threads, false);
  }

  MatteInfo total;
  for (int i = 0; i < workers; ++i) {
    total.min = std::min(total.min, infos[i].min);
    total.max = std::max(total.max, infos[i].max);
    total.sum += infos[i].sum;
    total.count += infos[i].count;
  }
  const double mid = double(total.min + total.max) * 0.5;
  // Without any positive difference every pixel is at or below the minimum
  // (255) and the threshold is never read; 0 / 0 is avoided.
  const double mean = total.count > 0 ? double(total.sum) / double(total.count) : mid;
  differenceBuffer = std::move(buffer);
  differencePixels = n;
  statistics = std::move(infos);
  threshold = (mean - mid) * keyDetail + mid;
  minDifference = total.min;
  // The matte depends on the stored difference alone, so it is worked out
  // once for each of the 256 values.
  for (int t = 0; t < 256; ++t) {
    int m;
    if (t <= minDifference) {
      m = 0;
    } else if (t >= threshold) {
      m = 255;
    } else {
      m = clampToInt((t - minDifference) / (threshold - minDifference) * 255.0, 0, 255);
    }
    keepByDifference[t] = static_cast<uchar>(255 - m);
  }
}

void ColorDifferenceKeyer::renderSlice(OvAbstractImage* source, OvAbstractImage* destination,
                                       uchar threadIndex, uchar threadCount) {
  if (source == nullptr || destination == nullptr || source->pixelType() != kPixelType8 || threadCount == 0) {
    return;
  }
  const std::int64_t n = differencePixelCount(source);
  std::int64_t first = 0;
  std::int64_t last = 0;
  differencePixelBand(n, threadIndex, threadCount, first, last);
  // Never past the end of the destination or of what prepare measured.
  last = std::min({last, differencePixelCount(destination), differencePixels});
  const uchar* in = pixelData(*source);
  uchar* out = pixelData(*destination);
  const uchar* differences = differenceBuffer.get();
  // Four pixels keep their colour bytes in one move; alpha is still looked
  // up pixel by pixel, so every byte is the one-pixel form's.
  const uchar* product = tables != nullptr ? tables->byteTable(BlendTable::MultiplyAlpha) : nullptr;
  std::int64_t i = first;
  for (; last - i >= 4; i += 4) {
    const uchar* s = in + 4 * i;
    std::uint32_t alpha[4];
    for (int k = 0; k < 4; ++k) {
      const uchar keep = keepByDifference[differences[i + k]];
      const uchar a = s[4 * k + 3];
      alpha[k] = product != nullptr ? product[a * 256 + keep] : static_cast<uchar>(a * keep / 255);
    }
    const __m128i colour = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)), _mm_set1_epi32(0x00FFFFFF));
    const __m128i alphas = _mm_slli_epi32(_mm_setr_epi32(int(alpha[0]), int(alpha[1]), int(alpha[2]), int(alpha[3])), 24);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i), _mm_or_si128(colour, alphas));
  }
  for (; i < last; ++i) {
    const uchar* s = in + 4 * i;
    uchar* d = out + 4 * i;
    const uchar keep = keepByDifference[differences[i]];
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
    // Without tables the same product is taken directly: floor(a x keep / 255).
    d[3] = tables != nullptr ? tables->multiplyAlpha(s[3], keep) : static_cast<uchar>(s[3] * keep / 255);
  }
}

int OvImageKeyer::addColorDifferenceKeyer(int backdrop, double keyDetail, double greyDetail,
                                          double greyThreshold) {
  if (!inUnitRange(keyDetail) || !inUnitRange(greyDetail) || !inUnitRange(greyThreshold)) {
    return kOvOutOfRange;
  }
  return signIfAdded(d->add([&] {
    return std::make_shared<ColorDifferenceKeyer>(backdrop, keyDetail, greyDetail, greyThreshold, d->tables);
  }), 'd', backdrop, keyDetail, greyDetail, greyThreshold);
}

}  // namespace orv::image
