#include "imaging/filters/yuvblur.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "imaging/core/chaindata.h"
#include "imaging/core/ovimagekeyer.h"
#include "imaging/core/thread.h"

namespace orv::image {

namespace {

// Byte offsets of a work pixel.
constexpr int kCr = 0;
constexpr int kCb = 1;
constexpr int kY = 2;
constexpr int kAlpha = 3;
// Chroma is stored offset by 128 so that it fits a byte.
constexpr int kChromaOffset = 128;

// Luma weights (ITU-R BT.601) and the chroma scales. Each product is
// truncated before the sum, so white comes out as Y 254 and returns as 254.
constexpr double kLumaRed = 0.299;
constexpr double kLumaGreen = 0.587;
constexpr double kLumaBlue = 0.114;
constexpr double kCrScale = 0.713;
constexpr double kCbScale = 0.565;
constexpr double kBlueFromCb = 1.77;
constexpr double kGreenFromCb = 0.344;
constexpr double kGreenFromCr = 0.714;
constexpr double kRedFromCr = 1.403;

struct ForwardTables {
  int red[256], green[256], blue[256];
  ForwardTables() {
    for (int i = 0; i < 256; ++i) {
      red[i] = static_cast<int>(kLumaRed * i);
      green[i] = static_cast<int>(kLumaGreen * i);
      blue[i] = static_cast<int>(kLumaBlue * i);
    }
  }
};

// Indexed by a chroma byte c, holding trunc(scale x (c - 128)).
struct BackTables {
  int blue[256], greenCb[256], greenCr[256], red[256];
  BackTables() {
    for (int c = 0; c < 256; ++c) {
      const int v = c - kChromaOffset;
      blue[c] = static_cast<int>(kBlueFromCb * v);
      greenCb[c] = static_cast<int>(kGreenFromCb * v);
      greenCr[c] = static_cast<int>(kGreenFromCr * v);
      red[c] = static_cast<int>(kRedFromCr * v);
    }
  }
};

inline uchar clampByte(int v) { return static_cast<uchar>(std::min(std::max(v, 0), 255)); }

const ForwardTables& forwardTables() {
  static const ForwardTables tables;
  return tables;
}

const BackTables& backTables() {
  static const BackTables tables;
  return tables;
}

// Luma of a BGRA pixel; each product truncated before the sum.
inline int lumaOf(const ForwardTables& t, const uchar* s) {
  return t.red[s[2]] + t.green[s[1]] + t.blue[s[0]];
}

// Chroma bytes (Cr, Cb) of a BGRA pixel of luma y. The products stay within
// -127 .. 127; the byte is taken modulo 256.
inline void chromaOf(const uchar* s, int y, uchar* cr, uchar* cb) {
  *cr = static_cast<uchar>(static_cast<int>(kCrScale * (s[2] - y)) + kChromaOffset);
  *cb = static_cast<uchar>(static_cast<int>(kCbScale * (s[0] - y)) + kChromaOffset);
}

inline void toBgra(const BackTables& t, int y, int cr, int cb, uchar alpha, uchar* o) {
  o[0] = clampByte(y + t.blue[cb]);
  o[1] = clampByte(y - t.greenCr[cr] - t.greenCb[cb]);
  o[2] = clampByte(y + t.red[cr]);
  o[3] = alpha;
}

inline std::int64_t ceilDiv(std::int64_t count, int parts) {
  return static_cast<std::int64_t>(std::ceil(double(count) / double(std::max(parts, 1))));
}

template <class Body>
class BandThread : public Thread {
public:
  void run() override { (*static_cast<const Body*>(payload))(index, begin, end); }
  int index = 0;
};

// Cuts [0, count) into threadCount bands of ceil(count / threadCount) and
// runs body(band, begin, end) for each on a thread of its own; the caller
// waits. The body must not throw: whatever it needs is allocated before.
template <class Body>
void runBands(int count, int threadCount, const Body& body) {
  const std::int64_t length = ceilDiv(count, threadCount);
  std::vector<BandThread<Body>> threads(static_cast<std::size_t>(threadCount));
  for (int k = 0; k < threadCount; ++k) {
    BandThread<Body>& t = threads[std::size_t(k)];
    t.index = k;
    t.begin = static_cast<int>(std::min<std::int64_t>(count, k * length));
    t.end = static_cast<int>(std::min<std::int64_t>(count, (k + 1) * length));
    t.payload = const_cast<Body*>(&body);
  }
  runThreads(threads, false);
}

// Window means of the two chroma bytes of one line of n work pixels, in
// place: output x is the truncated mean of the inputs at
// max(0, x - r) .. min(n - 1, x + r). `original` (2n bytes) keeps the inputs.
void boxLine(uchar* line, std::ptrdiff_t step, int n, int r, uchar* original) {
  for (int x = 0; x < n; ++x) {
    original[2 * x] = line[x * step + kCr];
    original[2 * x + 1] = line[x * step + kCb];
  }
  std::int64_t sumCr = 0, sumCb = 0;
  for (int x = 0; x <= std::min(r, n - 1); ++x) {
    sumCr += original[2 * x];
    sumCb += original[2 * x + 1];
  }
  for (int x = 0; x < n; ++x) {
    const std::int64_t count = std::int64_t(std::min(n - 1, x + r)) - std::max(0, x - r) + 1;
    line[x * step + kCr] = static_cast<uchar>(sumCr / count);
    line[x * step + kCb] = static_cast<uchar>(sumCb / count);
    if (x + r + 1 < n) {
      sumCr += original[2 * (x + r + 1)];
      sumCb += original[2 * (x + r + 1) + 1];
    }
    if (x - r >= 0) {
      sumCr -= original[2 * (x - r)];
      sumCb -= original[2 * (x - r) + 1];
    }
  }
}

// The vertical box pass over columns [first, last), walking memory row by
// row. The inputs of the last r + 1 rows, already overwritten, wait in a
// delay line (`delay`, (r + 1) x band x 2 bytes) until they leave the window.
void boxColumns(uchar* work, int width, int height, int first, int last, int r, uchar* delay,
                std::int64_t* sums) {
  const int band = last - first;
  const std::ptrdiff_t rowBytes = std::ptrdiff_t(width) * 4;
  auto row = [&](int y) { return work + y * rowBytes + std::ptrdiff_t(first) * 4; };
  std::fill(sums, sums + 2 * band, 0);
  for (int y = 0; y <= std::min(r, height - 1); ++y) {
    const uchar* p = row(y);
    for (int c = 0; c < band; ++c) {
      sums[2 * c] += p[4 * c + kCr];
      sums[2 * c + 1] += p[4 * c + kCb];
    }
  }
  const int delayRows = r + 1;
  for (int y = 0; y < height; ++y) {
    uchar* p = row(y);
    uchar* saved = delay + std::ptrdiff_t(y % delayRows) * band * 2;
    const std::int64_t count = std::int64_t(std::min(height - 1, y + r)) - std::max(0, y - r) + 1;
    const uchar* entering = y + r + 1 < height ? row(y + r + 1) : nullptr;
    const uchar* leaving = y - r >= 0 ? delay + std::ptrdiff_t((y - r) % delayRows) * band * 2 : nullptr;
    for (int c = 0; c < band; ++c) {
      saved[2 * c] = p[4 * c + kCr];
      saved[2 * c + 1] = p[4 * c + kCb];
      p[4 * c + kCr] = static_cast<uchar>(sums[2 * c] / count);
      p[4 * c + kCb] = static_cast<uchar>(sums[2 * c + 1] / count);
      if (entering != nullptr) {
        sums[2 * c] += entering[4 * c + kCr];
        sums[2 * c + 1] += entering[4 * c + kCb];
      }
      if (leaving != nullptr) {
        sums[2 * c] -= leaving[2 * c];
        sums[2 * c + 1] -= leaving[2 * c + 1];
      }
    }
  }
}

}  // namespace

YUVBlurRenderer::YUVBlurRenderer(int radius, int blurType)
    : radius_(std::max(radius, 0)), blurType_(blurType) {
  if (blurType_ == Stack) {
    radius_ = std::min(radius_, kMaxStackBlurRadius);
  }
}

YUVBlurRenderer::~YUVBlurRenderer() = default;

void YUVBlurRenderer::prepare(OvAbstractImage* source) {
  work_ = PixelBuffer();
  width_ = 0;
  height_ = 0;
  if (source == nullptr || source->pixelType() != kPixelType8) {
    return;
  }
  const int width = source->width();
  const int height = source->height();
  if (width <= 0 || height <= 0) {
    return;
  }
  const std::int64_t pixels = std::int64_t(width) * height;
  const int threadCount = workerCount();
  const auto& image = static_cast<const OvImage8&>(*source);

  const uchar* in = image.data();
  chromaPlanes_ = blurType_ == Stack;
  if (chromaPlanes_) {
    prepareStack(in, width, height, threadCount);
    width_ = width;
    height_ = height;
    return;
  }
  // Not cleared: the conversion below writes all four bytes of every pixel.
  work_ = PixelBuffer(std::size_t(pixels) * 4, false);

  // 1. Luma and chroma, in bands of pixels (rows are packed).
  {
    const ForwardTables& tables = forwardTables();
    uchar* out = work_.data();
    const std::int64_t bandPixels = ceilDiv(pixels, threadCount);
    // One index per band, since a pixel count may exceed an int.
    runBands(threadCount, threadCount, [&](int band, int, int) {
      const std::int64_t first = std::min(pixels, band * bandPixels);
      const std::int64_t last = std::min(pixels, (band + 1) * bandPixels);
      for (std::int64_t i = first; i < last; ++i) {
        const uchar* s = in + i * 4;
        const int y = lumaOf(tables, s);
        uchar* w = out + i * 4;
        chromaOf(s, y, &w[kCr], &w[kCb]);
        w[kY] = static_cast<uchar>(y);
        w[kAlpha] = s[3];
      }
    });
  }

  const int r = radius_;
  uchar* work = work_.data();
  const std::ptrdiff_t rowBytes = std::ptrdiff_t(width) * 4;

  auto horizontalBox = [&] {
    const int reach = std::min(r, width - 1);
    std::vector<std::vector<uchar>> scratch(static_cast<std::size_t>(threadCount),
                                            std::vector<uchar>(std::size_t(width) * 2));
    runBands(height, threadCount, [&](int band, int begin, int end) {
      for (int y = begin; y < end; ++y) {
        boxLine(work + y * rowBytes, 4, width, reach, scratch[std::size_t(band)].data());
      }
    });
  };
  auto verticalBox = [&] {
    const int reach = std::min(r, height - 1);
    const std::int64_t bandWidth = ceilDiv(width, threadCount);
    std::vector<std::vector<uchar>> delay(static_cast<std::size_t>(threadCount));
    std::vector<std::vector<std::int64_t>> sums(static_cast<std::size_t>(threadCount));
    for (int k = 0; k < threadCount; ++k) {
      const std::int64_t columns = std::max<std::int64_t>(
          0, std::min<std::int64_t>(width, (k + 1) * bandWidth) - std::min<std::int64_t>(width, k * bandWidth));
      delay[std::size_t(k)].resize(std::size_t(reach + 1) * std::size_t(columns) * 2);
      sums[std::size_t(k)].resize(std::size_t(columns) * 2);
    }
    runBands(width, threadCount, [&](int band, int begin, int end) {
      if (begin < end) {
        boxColumns(work, width, height, begin, end, reach, delay[std::size_t(band)].data(),
                   sums[std::size_t(band)].data());
      }
    });
  };
  // 2. The chroma blur; every stage is joined before the next starts.
  switch (blurType_) {
    case HorizontalBox:
      horizontalBox();
      break;
    case VerticalBox:
      verticalBox();
      break;
    case Box:
      horizontalBox();
      verticalBox();
      break;
    default:
      break;
  }
  width_ = width;
  height_ = height;
}

void YUVBlurRenderer::prepareStack(const uchar* in, int width, int height, int threadCount) {
  // One buffer, two chroma planes (Cr, Cb): the rows' blur, then the
  // columns'. Luma and alpha are taken from the source again when the
  // picture is converted back, so they are never stored. Both planes are
  // written whole before they are read, so they are not cleared.
  const std::ptrdiff_t planeBytes = std::ptrdiff_t(width) * height * 2;
  work_ = PixelBuffer(std::size_t(planeBytes) * 2, false);
  uchar* rowsPlane = work_.data();
  uchar* columnsPlane = rowsPlane + planeBytes;
  const int r = radius_;
  stackblur::LinePlan rowPlan;
  rowPlan.buildClamped(width, r);
  stackblur::LinePlan columnPlan;
  columnPlan.buildClamped(height, r);

  // Each row is converted into a line of the band's own and blurred while
  // that line is still in cache.
  const ForwardTables& tables = forwardTables();
  std::vector<uchar> lines(std::size_t(threadCount) * std::size_t(width) * 2);
  runBands(height, threadCount, [&](int band, int begin, int end) {
    uchar* line = lines.data() + std::size_t(band) * std::size_t(width) * 2;
    for (int y = begin; y < end; ++y) {
      const uchar* s = in + std::ptrdiff_t(y) * width * 4;
      for (int x = 0; x < width; ++x, s += 4) {
        chromaOf(s, lumaOf(tables, s), &line[2 * x], &line[2 * x + 1]);
      }
      stackblur::blurLine(rowPlan, line, 2, rowsPlane + std::ptrdiff_t(y) * width * 2, 2, 2,
                          stackblur::Rounding::Truncate);
    }
  });

  const std::int64_t bandWidth = ceilDiv(width, threadCount);
  std::vector<stackblur::ColumnPass> passes;
  passes.reserve(static_cast<std::size_t>(threadCount));
  for (int k = 0; k < threadCount; ++k) {
    const std::int64_t columns = std::max<std::int64_t>(
        0, std::min<std::int64_t>(width, (k + 1) * bandWidth) - std::min<std::int64_t>(width, k * bandWidth));
    passes.emplace_back(static_cast<int>(columns) * 2);
  }
  runBands(width, threadCount, [&](int band, int begin, int end) {
    if (begin < end) {
      passes[std::size_t(band)].run(columnPlan, rowsPlane + std::ptrdiff_t(begin) * 2, std::ptrdiff_t(width) * 2,
                                    columnsPlane + std::ptrdiff_t(begin) * 2, std::ptrdiff_t(width) * 2,
                                    stackblur::Rounding::Truncate);
    }
  });
}

void YUVBlurRenderer::renderSlice(OvAbstractImage* source, OvAbstractImage* destination, uchar threadIndex,
                                  uchar threadCount) {
  if (source == nullptr || destination == nullptr || source->pixelType() != kPixelType8) {
    return;
  }
  const int width = destination->width();
  const int height = destination->height();
  if (width <= 0 || height <= 0 || threadCount == 0) {
    return;
  }
  if (width != width_ || height != height_) {
    throw std::logic_error("YUV blur: image differs from the prepared one");
  }
  const std::int64_t pixels = std::int64_t(width) * height;
  const std::int64_t band = ceilDiv(pixels, threadCount);
  const std::int64_t first = std::min(pixels, threadIndex * band);
  const std::int64_t last = std::min(pixels, (threadIndex + 1) * band);
  uchar* d = pixelData(*destination);
  const BackTables& back = backTables();
  if (chromaPlanes_) {
    const ForwardTables& forward = forwardTables();
    // Each pixel reads only its own source pixel before it writes, so the
    // source may be the destination.
    const uchar* in = pixelData(*source);
    const uchar* chroma = work_.data() + pixels * 2;
    for (std::int64_t i = first; i < last; ++i) {
      const uchar* s = in + i * 4;
      const uchar* c = chroma + i * 2;
      toBgra(back, lumaOf(forward, s), c[0], c[1], s[3], d + i * 4);
    }
    return;
  }
  const uchar* w = work_.data();
  for (std::int64_t i = first; i < last; ++i) {
    const uchar* p = w + i * 4;
    toBgra(back, p[kY], p[kCr], p[kCb], p[kAlpha], d + i * 4);
  }
}

int OvImageKeyer::addYUVBlur(unsigned radius, int blurType) {
  const int scaled = d->scaleLength(double(radius));
  return signIfAdded(d->add([&] { return std::make_shared<YUVBlurRenderer>(scaled, blurType); }), 'y', scaled,
                     blurType);
}

void YUVBlurRenderer::releaseScratch() {
  work_ = PixelBuffer();
}

}  // namespace orv::image
