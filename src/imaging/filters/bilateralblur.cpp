#include "imaging/filters/bilateralblur.h"

#include "imaging/core/unitmath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "imaging/core/chaindata.h"
#include "imaging/core/ovimageprocessor.h"
#include "imaging/core/thread.h"

namespace orv::image {

namespace BilateralBlur {

namespace {

// 1/255 rounded to the nearest float, so that byte -> float -> byte is the identity.
constexpr double kPercentOfOne = 0.01;
// A threshold of 0 would divide by zero: the smallest one stops almost every step.
constexpr float kMinThreshold = 0.001f;

enum PassKind { Horizontal = 0, Vertical = 1 };

// Columns a vertical pass walks together. Each line only needs its own
// forward sums, so a thread keeps them for one row or one block of columns
// at a time instead of for the whole image: 16 bytes a pixel of a 24-megapixel
// photo would be 384 MB to clear and fault in at every render.
constexpr int kColumnBlock = 16;

// What every step of every pass shares.
struct Factors {
  float blur;       // 0 .. 1
  float threshold;  // 0.001 .. 1
  float inverseThresholdPower;
  int power;
};

// One pixel premultiplied: blue, green, red times alpha, and alpha.
struct Sample {
  float v[4];
};

inline Sample premultiply(const uchar* p) {
  const float alpha = float(p[3]) * kByteToUnit;
  const float m = alpha * kByteToUnit;
  return {{float(p[0]) * m, float(p[1]) * m, float(p[2]) * m, alpha}};
}

inline float power(float v, int p) {
  float result = v;
  for (int i = 1; i < p; ++i) {
    result *= v;
  }
  return result;
}

// The decay from one pixel to its neighbour: the blur strength, reduced by
// the colour distance relative to the threshold.
inline float stepFactor(const Sample& a, const Sample& b, const Factors& f) {
  const float db = a.v[0] - b.v[0];
  const float dg = a.v[1] - b.v[1];
  const float dr = a.v[2] - b.v[2];
  const float distance = std::sqrt(db * db + dg * dg + dr * dr);
  const float range = power(std::min(distance, f.threshold), f.power) * f.inverseThresholdPower;
  return (1.0f - range) * f.blur;
}

// Forward sums F (the buffer entry), backward sums U and the pixel itself,
// each side weighted by the other side's alpha sum when both carry any.
inline void writeResult(const float* forward, const float* backward, const Sample& x, const uchar* in, uchar* out) {
  const float af = forward[3];
  const float ab = backward[3];
  const float total = af + ab + x.v[3];
  float wf = 1.0f, wb = 1.0f, ws = 0.0f;
  if (af > 0.0f && ab > 0.0f) {
    wf = ab / total;
    wb = af / total;
  } else if (total > 0.0f) {
    wf = af / total;
    wb = ab / total;
  }
  if (total > 0.0f) {
    ws = x.v[3] / total;
  }
  const float den = wf * af + wb * ab + ws * x.v[3];
  const uchar alpha = in[3];
  if (den > 0.0f) {
    const float scale = 1.0f / den;
    for (int c = 0; c < 3; ++c) {
      const float num = wf * forward[c] + wb * backward[c] + ws * x.v[c];
      // A weighted mean of colours premultiplied by at most 1: 0 .. 255.
      out[c] = static_cast<uchar>(clampToInt(scale * num * 255.0f, 0, 255));
    }
  } else {
    // The pixel and one whole side are transparent: no colour to take.
    out[0] = out[1] = out[2] = 0;
  }
  out[3] = alpha;
}

struct View {
  uchar* data = nullptr;
  std::ptrdiff_t stride = 0;
  uchar* pixel(int x, int y) const { return data + std::ptrdiff_t(y) * stride + std::ptrdiff_t(x) * 4; }
};

// One pass over a share of the image: rows [firstRow, endRow) of a
// horizontal pass, columns [firstColumn, endColumn) of a vertical one. A
// vertical pass walks its columns together row by row; each column's
// arithmetic is the same as alone. Output may be the input (in place): a
// pixel is written only after every read of it and of the pixels before it.
class BilateralBlurThread : public Thread {
public:
  void run() override {
    if (kind == Horizontal) {
      for (int y = firstRow; y < endRow; ++y) {
        row(y);
      }
    } else if (firstColumn < endColumn) {
      columns();
    }
  }

  int firstRow = 0, endRow = 0, firstColumn = 0, endColumn = 0;
  View input, output;
  // The forward sums of the lines in progress, four floats each: one row
  // (width entries) or one block of columns (height x kColumnBlock entries).
  float* work = nullptr;
  int width = 0, height = 0;
  PassKind kind = Horizontal;
  Factors factors{};
  // Vertical pass: the running sums of the columns of one block.
  std::vector<float>* sums = nullptr;

private:
  void row(int y) {
    float* buffer = work;
    float s[4] = {0, 0, 0, 0};
    Sample x = premultiply(input.pixel(0, y));
    for (int j = 0; j < width; ++j) {
      std::copy(s, s + 4, buffer + std::ptrdiff_t(j) * 4);
      float f = 0.0f;
      Sample next{};
      if (j + 1 < width) {
        next = premultiply(input.pixel(j + 1, y));
        f = stepFactor(x, next, factors);
      }
      for (int c = 0; c < 4; ++c) s[c] = (s[c] + x.v[c]) * f;
      x = next;
    }
    float u[4] = {0, 0, 0, 0};
    x = premultiply(input.pixel(width - 1, y));
    for (int j = width - 1; j >= 0; --j) {
      const uchar* in = input.pixel(j, y);
      float f = 0.0f;
      Sample previous{};
      if (j > 0) {
        previous = premultiply(input.pixel(j - 1, y));
        f = stepFactor(x, previous, factors);
      }
      uchar result[4];
      writeResult(buffer + std::ptrdiff_t(j) * 4, u, x, in, result);
      std::copy(result, result + 4, output.pixel(j, y));
      for (int c = 0; c < 4; ++c) u[c] = (u[c] + x.v[c]) * f;
      x = previous;
    }
  }

  void columns() {
    for (int first = firstColumn; first < endColumn; first += kColumnBlock) {
      columnBlock(first, std::min(endColumn, first + kColumnBlock));
    }
  }

  void columnBlock(int first, int end) {
    const int count = end - first;
    float* s = sums->data();
    std::fill(s, s + std::ptrdiff_t(count) * 4, 0.0f);
    for (int y = 0; y < height; ++y) {
      float* buffer = work + std::ptrdiff_t(y) * kColumnBlock * 4;
      for (int k = 0; k < count; ++k) {
        const int x = first + k;
        float* sk = s + std::ptrdiff_t(k) * 4;
        std::copy(sk, sk + 4, buffer + std::ptrdiff_t(k) * 4);
        const Sample here = premultiply(input.pixel(x, y));
        const float f = y + 1 < height ? stepFactor(here, premultiply(input.pixel(x, y + 1)), factors) : 0.0f;
        for (int c = 0; c < 4; ++c) sk[c] = (sk[c] + here.v[c]) * f;
      }
    }
    std::fill(s, s + std::ptrdiff_t(count) * 4, 0.0f);
    for (int y = height - 1; y >= 0; --y) {
      const float* buffer = work + std::ptrdiff_t(y) * kColumnBlock * 4;
      for (int k = 0; k < count; ++k) {
        const int x = first + k;
        float* uk = s + std::ptrdiff_t(k) * 4;
        const uchar* in = input.pixel(x, y);
        const Sample here = premultiply(in);
        const float f = y > 0 ? stepFactor(here, premultiply(input.pixel(x, y - 1)), factors) : 0.0f;
        uchar result[4];
        writeResult(buffer + std::ptrdiff_t(k) * 4, uk, here, in, result);
        std::copy(result, result + 4, output.pixel(x, y));
        for (int c = 0; c < 4; ++c) uk[c] = (uk[c] + here.v[c]) * f;
      }
    }
  }
};

// Per thread: the forward sums of a row or of a block of columns, and the
// running sums of a block. Allocated before any thread starts.
struct Scratch {
  std::vector<float> lines;
  std::vector<float> sums;
};

void runPass(PassKind kind, const View& input, const View& output, std::vector<Scratch>& scratch, int width,
             int height, const Factors& factors, int threadCount) {
  std::vector<BilateralBlurThread> threads(static_cast<std::size_t>(threadCount));
  const int rowsEach = height / threadCount;
  const int columnsEach = width / threadCount;
  for (int k = 0; k < threadCount; ++k) {
    BilateralBlurThread& t = threads[std::size_t(k)];
    const bool last = k + 1 == threadCount;
    t.firstRow = k * rowsEach;
    t.endRow = last ? height : (k + 1) * rowsEach;
    t.firstColumn = k * columnsEach;
    t.endColumn = last ? width : (k + 1) * columnsEach;
    t.input = input;
    t.output = output;
    t.work = scratch[std::size_t(k)].lines.data();
    t.sums = &scratch[std::size_t(k)].sums;
    t.width = width;
    t.height = height;
    t.kind = kind;
    t.factors = factors;
  }
  runThreads(threads, false);
}

}  // namespace

}  // namespace BilateralBlur

BilateralBlurRenderer::BilateralBlurRenderer(const BilateralBlurSettings& settings)
    : settings_(std::make_unique<BilateralBlurSettings>(settings)) {}

BilateralBlurRenderer::~BilateralBlurRenderer() = default;

void BilateralBlurRenderer::render(OvAbstractImage* source, OvAbstractImage* destination) {
  using namespace BilateralBlur;
  if (source == nullptr || destination == nullptr || source->pixelType() != kPixelType8) {
    return;
  }
  const int width = source->width();
  const int height = source->height();
  if (destination->width() != width || destination->height() != height) {
    throw std::logic_error("Bilateral blur: destination size differs from the source");
  }
  if (width <= 0 || height <= 0) {
    return;
  }
  const BilateralBlurSettings& s = *settings_;
  const bool known = s.direction >= 0 && s.direction <= 3;
  if (!known || s.iterations <= 0) {
    if (source != destination) {
      std::copy(pixelData(*source), pixelData(*source) + source->byteSize(), pixelData(*destination));
    }
    return;
  }

  Factors factors{};
  const float blur = static_cast<float>(s.blur * kPercentOfOne);
  factors.blur = std::isnan(blur) ? 0.0f : std::clamp(blur, 0.0f, 1.0f);
  const float threshold = static_cast<float>(s.threshold * kPercentOfOne);
  factors.threshold = std::isnan(threshold) ? kMinThreshold : std::clamp(threshold, kMinThreshold, 1.0f);
  switch (s.level) {
    case OvDownsampleHalf:
      factors.power = 2;
      break;
    case OvDownsampleThird:
      factors.power = 3;
      break;
    case OvDownsampleQuarter:
      factors.power = 4;
      break;
    default:
      factors.power = 1;
      break;
  }
  factors.inverseThresholdPower = 1.0f / power(factors.threshold, factors.power);

  const int threadCount = workerCount();
  std::vector<Scratch> scratch(static_cast<std::size_t>(threadCount));
  for (Scratch& each : scratch) {
    each.lines.resize(std::max(std::size_t(width), std::size_t(height) * kColumnBlock) * 4);
    each.sums.resize(std::size_t(kColumnBlock) * 4);
  }
  const auto& in = static_cast<const OvImage8&>(*source);
  const auto& out = static_cast<const OvImage8&>(*destination);
  const View sourceView{in.data(), in.stride()};
  const View destinationView{out.data(), out.stride()};
  for (int i = 0; i < s.iterations; ++i) {
    const View& input = i == 0 ? sourceView : destinationView;
    auto pass = [&](PassKind kind, const View& from) {
      runPass(kind, from, destinationView, scratch, width, height, factors, threadCount);
    };
    switch (s.direction) {
      case 0:
        pass(Horizontal, input);
        break;
      case 1:
        pass(Vertical, input);
        break;
      case 2:
        pass(Horizontal, input);
        pass(Vertical, destinationView);
        break;
      default:
        pass(Vertical, input);
        pass(Horizontal, destinationView);
        break;
    }
  }
}

int OvImageProcessor::addBilateralBlur(int direction, int iterations, double blur, double threshold) {
  return d->add([&] {
    BilateralBlurSettings settings;
    settings.direction = direction;
    settings.iterations = std::min(iterations, ChainData::kMaxIterations);
    settings.blur = blur;
    settings.threshold = threshold;
    settings.level = d->level;
    return std::make_shared<BilateralBlurRenderer>(settings);
  });
}

}  // namespace orv::image
