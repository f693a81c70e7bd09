#include "imaging/keyers/colordifferencekeyer.h"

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
std::int64_t pixelCount(const OvAbstractImage* image) {
  if (image == nullptr || image->width() <= 0 || image->height() <= 0 || pixelData(*image) == nullptr) {
    return 0;
  }
  return std::int64_t(image->width()) * image->height();
}

// Band `index` of `count` over n pixels: ceil(n / count) pixels each, computed
// in double like every per-pixel band of the library.
void pixelBand(std::int64_t n, int index, int count, std::int64_t& first, std::int64_t& last) {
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
    pixelBand(pixelCount(source), threadIndex, threadCount, first, last);
    ColorDifferenceKeyer::MatteInfo& info = statistics[threadIndex];
    const int greyLevel = clampToInt(greyDetail * 255.0, 0, 255);
    const uchar* pixels = pixelData(*source);
    uchar* out = differenceBuffer.get();
    for (std::int64_t i = first; i < last; ++i) {
      const uchar* p = pixels + 4 * i;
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
      out[i] = static_cast<uchar>(std::clamp(d, 0, 255));
    }
  }
};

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

uchar ColorDifferenceKeyer::differenceAt(std::int64_t pixel) const {
  if (!differenceBuffer || pixel < 0 || pixel >= differencePixels) {
    return 0;
  }
  return differenceBuffer[pixel];
}

void ColorDifferenceKeyer::prepare(OvAbstractImage* source) {
  const int workers = workerCount();
  const std::int64_t n = pixelCount(source);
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
  const std::int64_t n = pixelCount(source);
  std::int64_t first = 0;
  std::int64_t last = 0;
  pixelBand(n, threadIndex, threadCount, first, last);
  // Never past the end of the destination or of what prepare measured.
  last = std::min({last, pixelCount(destination), differencePixels});
  const uchar* in = pixelData(*source);
  uchar* out = pixelData(*destination);
  const uchar* differences = differenceBuffer.get();
  for (std::int64_t i = first; i < last; ++i) {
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
  return d->add([&] {
    return std::make_shared<ColorDifferenceKeyer>(backdrop, keyDetail, greyDetail, greyThreshold, d->tables);
  });
}

}  // namespace orv::image
