#include "imaging/filters/boundedstackblur.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "imaging/core/chaindata.h"
#include "imaging/core/ovimageprocessor.h"
#include "imaging/core/thread.h"

namespace orv::image {

namespace {

// Scales above these widen the edge band: the vertical threshold is lower,
// so a scale between them gives a vertical band but no horizontal one.
constexpr double kRowBandThreshold = 0.5;
constexpr double kColumnBandThreshold = 0.3;

// Width of the band along each end of a line that is never read.
int edgeBand(double scale, double threshold) {
  if (!(scale > threshold)) {
    return 0;
  }
  // Any band wider than the line reads the same positions, so the limit
  // only keeps the arithmetic in range.
  return clampToInt(std::trunc(scale + 0.5), 0, ChainData::kMaxLength) + 1;
}

// The sampling rule of a line lo .. hi (relative position p from lo): clamp
// into the line, then move positions in the band at either end to the first
// position inside it. The first test wins when the line is too short for
// both bands.
struct BandedSample {
  std::int64_t length;  // hi - lo
  std::int64_t band;

  int operator()(int p) const {
    std::int64_t q = std::min<std::int64_t>(std::max<std::int64_t>(p, 0), length);
    if (q <= band) {
      q = std::min<std::int64_t>(band + 1, length);
    } else if (q >= length - band) {
      q = std::max<std::int64_t>(length - band - 1, 0);
    }
    return static_cast<int>(q);
  }
};

void buildPlan(stackblur::LinePlan& plan, int lo, int hi, int radius, int band) {
  const std::int64_t length = std::int64_t(hi) - lo;
  plan.build(hi - lo + 1, radius, BandedSample{length, std::min<std::int64_t>(band, length)});
}

class BoundedRowThread : public Thread {
public:
  void run() override {
    for (int y = begin; y < end; ++y) {
      stackblur::blurLine(*plan, source + std::ptrdiff_t(y) * sourceStride, 4,
                          rows + std::ptrdiff_t(y - firstRow) * rowStride, 4, 4, stackblur::Rounding::Nearest);
    }
  }

  const stackblur::LinePlan* plan = nullptr;
  const uchar* source = nullptr;  // column x1 of row 0
  std::ptrdiff_t sourceStride = 0;
  uchar* rows = nullptr;
  std::ptrdiff_t rowStride = 0;
  int firstRow = 0;
};

}  // namespace

BoundedStackBlurRenderer::BoundedStackBlurRenderer(int radius, const QRect& bounds, double scale)
    : radius_(std::clamp(radius, 0, kMaxStackBlurRadius)), bounds_(bounds), scale_(scale) {}

BoundedStackBlurRenderer::~BoundedStackBlurRenderer() = default;

void BoundedStackBlurRenderer::prepare(OvAbstractImage* source) {
  rows_ = PixelBuffer();
  active_ = false;
  imageWidth_ = 0;
  imageHeight_ = 0;
  if (source == nullptr || source->pixelType() != kPixelType8) {
    return;
  }
  const int width = source->width();
  const int height = source->height();
  if (width <= 0 || height <= 0) {
    return;
  }
  imageWidth_ = width;
  imageHeight_ = height;
  const int x1 = std::min(std::max(bounds_.left(), 0), width - 1);
  const int x2 = std::min(std::max(bounds_.right(), 0), width - 1);
  const int y1 = std::min(std::max(bounds_.top(), 0), height - 1);
  const int y2 = std::min(std::max(bounds_.bottom(), 0), height - 1);
  bounds_ = QRect(QPoint(x1, y1), QPoint(x2, y2));
  // A rectangle one pixel wide or high (or turned inside out) has no inner
  // line to sample: nothing is blurred.
  if (x1 >= x2 || y1 >= y2) {
    return;
  }
  const int rectWidth = x2 - x1 + 1;
  const int rectHeight = y2 - y1 + 1;
  rows_ = PixelBuffer(std::size_t(rectWidth) * std::size_t(rectHeight) * 4, true);
  stackblur::LinePlan rowPlan;
  buildPlan(rowPlan, x1, x2, radius_, edgeBand(scale_, kRowBandThreshold));
  buildPlan(columnPlan_, y1, y2, radius_, edgeBand(scale_, kColumnBandThreshold));

  const int threadCount = workerCount();
  const int chunk = rectHeight / threadCount;
  std::vector<BoundedRowThread> threads(static_cast<std::size_t>(threadCount));
  const auto& image = static_cast<const OvImage8&>(*source);
  for (int k = 0; k < threadCount; ++k) {
    BoundedRowThread& t = threads[std::size_t(k)];
    t.begin = y1 + k * chunk;
    t.end = k + 1 == threadCount ? y2 + 1 : y1 + (k + 1) * chunk;
    t.plan = &rowPlan;
    t.source = image.data() + std::ptrdiff_t(x1) * 4;
    t.sourceStride = image.stride();
    t.rows = rows_.data();
    t.rowStride = std::ptrdiff_t(rectWidth) * 4;
    t.firstRow = y1;
  }
  runThreads(threads, false);
  active_ = true;
}

void BoundedStackBlurRenderer::renderSlice(OvAbstractImage* source, OvAbstractImage* destination,
                                           uchar threadIndex, uchar threadCount) {
  if (source == nullptr || destination == nullptr || source->pixelType() != kPixelType8) {
    return;
  }
  if (destination->width() <= 0 || destination->height() <= 0) {
    return;
  }
  // The vertical pass writes where prepare() clamped the rectangle to.
  if (destination->width() != imageWidth_ || destination->height() != imageHeight_) {
    throw std::logic_error("Bounded stack blur: image differs from the prepared one");
  }
  if (!active_ || threadCount == 0) {
    return;
  }
  const int x1 = bounds_.left();
  const int y1 = bounds_.top();
  const int rectWidth = bounds_.right() - x1 + 1;
  const std::int64_t columns =
      static_cast<std::int64_t>(std::ceil(double(rectWidth) / double(threadCount)));
  const int first = static_cast<int>(std::min<std::int64_t>(rectWidth, threadIndex * columns));
  const int last = static_cast<int>(std::min<std::int64_t>(rectWidth, (threadIndex + 1) * columns));
  if (first >= last) {
    return;
  }
  const auto& out = static_cast<const OvImage8&>(*destination);
  stackblur::ColumnPass pass((last - first) * 4);
  pass.run(columnPlan_, rows_.data() + std::ptrdiff_t(first) * 4, std::ptrdiff_t(rectWidth) * 4,
           out.data() + std::ptrdiff_t(y1) * out.stride() + std::ptrdiff_t(x1 + first) * 4, out.stride(),
           stackblur::Rounding::Nearest);
}

int OvImageProcessor::addBoundedStackBlur(unsigned radius, const QRect& bounds, double scale) {
  return d->add([&] {
    const int scaled = std::min(d->scaleLength(double(radius)), kMaxStackBlurRadius);
    return std::make_shared<BoundedStackBlurRenderer>(scaled, d->scaleRect(bounds), scale);
  });
}

void BoundedStackBlurRenderer::releaseScratch() {
  rows_ = PixelBuffer();
}

}  // namespace orv::image
