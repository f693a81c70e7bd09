/*
 * Blurs 8-bit images with triangular weights, using running sums so that the work per sample does
 * not grow with the radius. A LinePlan lists the positions to read, blurLine() runs it along one
 * line and ColumnPass along many columns at once. StackBlurRenderer chains the two: prepare()
 * blurs the rows into rows_, then each renderSlice() blurs a band of columns from there into the
 * destination, so prepare() must come first and see an image of the same size. stackBlurLine() is
 * a separate one-channel version that keeps its samples in a BlurStack and can therefore work in
 * place.
 */
#include "imaging/filters/stackblur.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "imaging/core/chaindata.h"
#include "imaging/core/ovimagekeyer.h"
#include "imaging/core/ovimageprocessor.h"
#include "imaging/core/thread.h"

namespace orv::image {

namespace {

// Channel selection that blurs the alpha channel only.
constexpr int kBlurAlphaOnly = 3;

// Needs n >= 1; an empty line would give index -1. With n = 5, position -2 reads 0 and position 7
// reads 4.
inline int clampIndex(int p, int n) { return std::min(std::max(p, 0), n - 1); }

// sum x reciprocal, truncated or rounded; sums are never negative.
template <stackblur::Rounding R>
inline uchar finish(std::int32_t sum, double reciprocal) {
  // With radius 1 the reciprocal is 0.25, so a sum of 7 scales to 1.75: truncation gives 1,
  // nearest gives 2. Adding 0.5 before the cast rounds correctly only because the sums are not
  // negative.
  const double scaled = double(sum) * reciprocal;
  if constexpr (R == stackblur::Rounding::Nearest) {
    return static_cast<uchar>(static_cast<int>(scaled + 0.5));
  } else {
    return static_cast<uchar>(static_cast<int>(scaled));
  }
}

// At the top of each output step, sum holds the weighted sum centred on x, outSum the plain sum of
// samples x - r to x, and inSum that of x + 1 to x + r. Moving the centre by one lowers the weight
// of the first group by 1 and raises that of the second, plus the entering sample, by 1. Source
// samples behind x are still read after their output is written, so in and out must not overlap.
template <stackblur::Rounding R, int C>
void blurLineT(const stackblur::LinePlan& plan, const uchar* in, std::ptrdiff_t inStride, uchar* out,
               std::ptrdiff_t outStride) {
  const int r = plan.radius;
  std::int32_t sum[C] = {}, outSum[C] = {}, inSum[C] = {};
  for (int i = -r; i <= r; ++i) {
    const uchar* s = in + plan.initial[std::size_t(i + r)] * inStride;
    // Radius 2 gives weights 1, 2, 3, 2, 1, whose total 9 is (r + 1)^2, the divisor behind
    // plan.reciprocal.
    const int weight = r + 1 - std::abs(i);
    for (int c = 0; c < C; ++c) {
      sum[c] += s[c] * weight;
      // The centre sample counts as leaving: its weight falls with the very next step.
      if (i <= 0) {
        outSum[c] += s[c];
      } else {
        inSum[c] += s[c];
      }
    }
  }
  const double m = plan.reciprocal;
  const std::size_t n = plan.outgoing.size();
  const int* outgoing = plan.outgoing.data();
  const int* incoming = plan.incoming.data();
  const int* moving = plan.moving.data();
  for (std::size_t x = 0; x < n; ++x) {
    const uchar* leaving = in + outgoing[x] * inStride;
    const uchar* entering = in + incoming[x] * inStride;
    const uchar* middle = in + moving[x] * inStride;
    uchar* o = out + std::ptrdiff_t(x) * outStride;
    for (int c = 0; c < C; ++c) {
      o[c] = finish<R>(sum[c], m);
      // sum must change first, as it needs outSum and inSum from before the move. For samples 10,
      // 20, 30 at radius 1 the start is sum 50, outSum 20, inSum 20; the step adds 20 + 30 - 20
      // and gives 80, which is 10 + 2 x 20 + 30.
      sum[c] += inSum[c] + entering[c] - outSum[c];
      outSum[c] += middle[c] - leaving[c];
      inSum[c] += entering[c] - middle[c];
    }
  }
}

#if defined(__SSE2__)
// The four-channel line with one vector of four sums per kind: a pixel is
// read as one word and written as one word.
template <stackblur::Rounding R>
void blurLine4(const stackblur::LinePlan& plan, const uchar* in, std::ptrdiff_t inStride, uchar* out,
               std::ptrdiff_t outStride) {
  const int r = plan.radius;
  const __m128i zero = _mm_setzero_si128();
  // Widens the four bytes of a pixel to four 32-bit lanes. memcpy allows any alignment of the
  // pixel.
  auto load = [&](int position) {
    std::int32_t word;
    std::memcpy(&word, in + position * inStride, 4);
    return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero), zero);
  };
  __m128i sum = zero, outSum = zero, inSum = zero;
  for (int i = -r; i <= r; ++i) {
    const __m128i v = load(plan.initial[std::size_t(i + r)]);
    // v and the weight (at most r + 1 = 2901) fit 16 bits, the high halves
    // are 0: madd gives v x weight in every 32-bit lane.
    const __m128i weight = _mm_set1_epi32(r + 1 - std::abs(i));
    sum = _mm_add_epi32(sum, _mm_madd_epi16(v, weight));
    if (i <= 0) {
      outSum = _mm_add_epi32(outSum, v);
    } else {
      inSum = _mm_add_epi32(inSum, v);
    }
  }
  const __m128d m = _mm_set1_pd(plan.reciprocal);
  const __m128d half = _mm_set1_pd(0.5);
  const std::size_t n = plan.outgoing.size();
  const int* outgoing = plan.outgoing.data();
  const int* incoming = plan.incoming.data();
  const int* moving = plan.moving.data();
  for (std::size_t x = 0; x < n; ++x) {
    // A vector holds two doubles, so the four sums are scaled in two halves. Single precision
    // would not do: its 24-bit mantissa cannot hold sums near 2^31.
    __m128d low = _mm_mul_pd(_mm_cvtepi32_pd(sum), m);
    __m128d high = _mm_mul_pd(_mm_cvtepi32_pd(_mm_srli_si128(sum, 8)), m);
    if constexpr (R == stackblur::Rounding::Nearest) {
      low = _mm_add_pd(low, half);
      high = _mm_add_pd(high, half);
    }
    // The conversion truncates like the cast in finish(), so both paths round alike. The values
    // already lie in 0..255, and the saturating packs only narrow them.
    const __m128i values = _mm_unpacklo_epi64(_mm_cvttpd_epi32(low), _mm_cvttpd_epi32(high));
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(values, zero), zero);
    const std::int32_t word = _mm_cvtsi128_si32(bytes);
    std::memcpy(out + std::ptrdiff_t(x) * outStride, &word, 4);

    const __m128i leaving = load(outgoing[x]);
    const __m128i entering = load(incoming[x]);
    const __m128i middle = load(moving[x]);
    // Same order as in the scalar line: sum takes the old inSum and outSum. At radius 2900 the sum
    // is at most 2146029255, and adding inSum and the entering sample brings at most 739755 more,
    // still below 2^31.
    sum = _mm_sub_epi32(_mm_add_epi32(sum, _mm_add_epi32(inSum, entering)), outSum);
    outSum = _mm_sub_epi32(_mm_add_epi32(outSum, middle), leaving);
    inSum = _mm_sub_epi32(_mm_add_epi32(inSum, entering), middle);
  }
}
#endif

template <stackblur::Rounding R>
void blurLineR(const stackblur::LinePlan& plan, const uchar* in, std::ptrdiff_t inStride, uchar* out,
               std::ptrdiff_t outStride, int channels) {
  // Every count other than 1 and 2 takes the four-byte path, which reads and writes whole pixels;
  // callers must pass 1, 2 or 4.
  switch (channels) {
    case 1:
      blurLineT<R, 1>(plan, in, inStride, out, outStride);
      break;
    case 2:
      blurLineT<R, 2>(plan, in, inStride, out, outStride);
      break;
    default:
#if defined(__SSE2__)
      blurLine4<R>(plan, in, inStride, out, outStride);
#else
      blurLineT<R, 4>(plan, in, inStride, out, outStride);
#endif
      break;
  }
}

// Writes one output row and moves the sums of all lanes down by one row. Each lane is a byte
// column of its own, so pixel boundaries play no part, and the same update rule as in blurLineT()
// applies lane by lane.
template <stackblur::Rounding R>
void columnStep(std::int32_t* sum, std::int32_t* outSum, std::int32_t* inSum, int lanes, const uchar* leaving,
                const uchar* entering, const uchar* middle, uchar* out, double reciprocal) {
  int k = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128d m = _mm_set1_pd(reciprocal);
  const __m128d half = _mm_set1_pd(0.5);
  auto load4 = [&](const uchar* p) {
    std::int32_t word;
    std::memcpy(&word, p, 4);
    return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero), zero);
  };
  // Takes only full groups of four, and k carries over to the scalar loop. With 10 lanes, 0 to 7
  // are done here and 8 and 9 below; without SSE2 the scalar loop does them all.
  for (; k + 4 <= lanes; k += 4) {
    // Unaligned loads, because outSum and inSum start at multiples of the lane count within one
    // array.
    __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sum + k));
    __m128i os = _mm_loadu_si128(reinterpret_cast<const __m128i*>(outSum + k));
    __m128i is = _mm_loadu_si128(reinterpret_cast<const __m128i*>(inSum + k));
    __m128d low = _mm_mul_pd(_mm_cvtepi32_pd(s), m);
    __m128d high = _mm_mul_pd(_mm_cvtepi32_pd(_mm_srli_si128(s, 8)), m);
    if constexpr (R == stackblur::Rounding::Nearest) {
      low = _mm_add_pd(low, half);
      high = _mm_add_pd(high, half);
    }
    const __m128i values = _mm_unpacklo_epi64(_mm_cvttpd_epi32(low), _mm_cvttpd_epi32(high));
    const std::int32_t word = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(values, zero), zero));
    std::memcpy(out + k, &word, 4);
    const __m128i l = load4(leaving + k);
    const __m128i e = load4(entering + k);
    const __m128i c = load4(middle + k);
    // s is updated before os and is, since it needs both from the row before.
    s = _mm_sub_epi32(_mm_add_epi32(s, _mm_add_epi32(is, e)), os);
    os = _mm_sub_epi32(_mm_add_epi32(os, c), l);
    is = _mm_sub_epi32(_mm_add_epi32(is, e), c);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sum + k), s);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(outSum + k), os);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(inSum + k), is);
  }
#endif
  for (; k < lanes; ++k) {
    out[k] = finish<R>(sum[k], reciprocal);
    sum[k] += inSum[k] + entering[k] - outSum[k];
    outSum[k] += middle[k] - leaving[k];
    inSum[k] += entering[k] - middle[k];
  }
}

// One slice of rows of the horizontal pass.
class StackRowThread : public Thread {
public:
  // Alpha mode starts at byte 3 and steps over whole pixels, but writes its results packed, one
  // byte a pixel. The vertical pass relies on that layout in its row stride.
  void run() override {
    for (int y = begin; y < end; ++y) {
      const uchar* line = source + std::ptrdiff_t(y) * sourceStride;
      uchar* result = rows + std::ptrdiff_t(y) * rowStride;
      if (alphaOnly) {
        stackblur::blurLine(*plan, line + 3, 4, result, 1, 1, stackblur::Rounding::Truncate);
      } else {
        stackblur::blurLine(*plan, line, 4, result, 4, 4, stackblur::Rounding::Truncate);
      }
    }
  }

  // Points to a local of prepare(), so every run has to end before prepare() returns.
  const stackblur::LinePlan* plan = nullptr;
  const uchar* source = nullptr;
  std::ptrdiff_t sourceStride = 0;
  uchar* rows = nullptr;
  std::ptrdiff_t rowStride = 0;
  bool alphaOnly = false;
};

// ceil(count / parts) in double, as the bands of the renderers are cut.
inline std::int64_t rowBandLength(int count, int parts) {
  return static_cast<std::int64_t>(std::ceil(double(count) / double(std::max(parts, 1))));
}

}  // namespace

double stackBlurReciprocal(int radius) {
  // Equals r + 1 in integer division: radius 6 gives 14 / 2 = 7 and so 1 / 49. Radius 0 gives
  // exactly 1, which leaves samples unchanged.
  const int q = (2 * radius + 1 + 1) / 2;
  return 1.0 / double(q * q);
}

BlurStack::BlurStack(int channels) : channels_(std::max(channels, 1)) {}

// The size is set to 0 before the allocation, so if that throws, the stack reads as empty and not
// as holding entries it has freed. A negative n counts as 0.
void BlurStack::resize(int n) {
  entries_.reset();
  size_ = 0;
  n = std::max(n, 0);
  entries_.reset(new int[std::size_t(n) * std::size_t(channels_)]());
  size_ = n;
}

void stackBlurLine(const uchar* in, std::ptrdiff_t inStep, uchar* out, std::ptrdiff_t outStep, int n, int radius,
                   BlurStack& stack) {
  if (n <= 0) {
    return;
  }
  const int r = std::clamp(radius, 0, kMaxStackBlurRadius);
  const int div = 2 * r + 1;
  const double m = stackBlurReciprocal(r);
  // A stack of the right shape is reused between lines. Its old contents do not matter, as the
  // loop below fills all div entries.
  if (stack.size() != div || stack.channels() != 1) {
    stack = BlurStack(1);
    stack.resize(div);
  }
  auto sample = [&](int k) { return int(in[std::ptrdiff_t(clampIndex(k, n)) * inStep]); };
  std::int32_t sum = 0, inSum = 0, outSum = 0;
  for (int i = -r; i <= r; ++i) {
    const int v = sample(i);
    *stack.entry(i + r) = v;
    sum += v * (r + 1 - std::abs(i));
    if (i <= 0) {
      outSum += v;
    } else {
      inSum += v;
    }
  }
  // The incoming sample is read before the output overwrites anything it
  // needs: with in == out, position x + r + 1 >= x + 1 is still unwritten.
  int sp = r;
  // The stack is a ring in which sp marks the centre sample and start the oldest one. It keeps the
  // original values of samples that the output has already overwritten, which is what makes in ==
  // out possible.
  for (int x = 0; x < n; ++x) {
    const int incoming = sample(std::min(x + r + 1, n - 1));
    out[std::ptrdiff_t(x) * outStep] = static_cast<uchar>(static_cast<int>(double(sum) * m));
    // The old outSum must go off the sum before its own update, while inSum goes on only once it
    // contains the incoming sample.
    sum -= outSum;
    // Adding div keeps the dividend from going negative: with r = 2 and sp = 0 the oldest entry is
    // (0 - 2 + 5) % 5 = 3. Its slot is free once subtracted and takes the incoming sample.
    const int start = (sp - r + div) % div;
    outSum -= *stack.entry(start);
    *stack.entry(start) = incoming;
    inSum += incoming;
    sum += inSum;
    sp = (sp + 1) % div;
    // The entry sp now points to is the new centre and changes from the entering half to the
    // leaving half. At radius 0 it is the sample just stored, so inSum returns to 0.
    outSum += *stack.entry(sp);
    inSum -= *stack.entry(sp);
  }
}

namespace stackblur {

// For n = 3 and radius 1, outgoing is 0, 0, 1, incoming is 2, 2, 2 and moving is 1, 2, 2. n must
// be at least 1, since clampIndex() has no valid index for an empty line.
void LinePlan::buildClamped(int n, int r) {
  build(n, r, [n](int p) { return clampIndex(p, n); });
}

void blurLine(const LinePlan& plan, const uchar* in, std::ptrdiff_t inStride, uchar* out, std::ptrdiff_t outStride,
              int channels, Rounding rounding) {
  // Rounding becomes a template argument here, so the choice is made once a line and not for every
  // sample.
  if (rounding == Rounding::Nearest) {
    blurLineR<Rounding::Nearest>(plan, in, inStride, out, outStride, channels);
  } else {
    blurLineR<Rounding::Truncate>(plan, in, inStride, out, outStride, channels);
  }
}

// lanes_ is declared before sums_ and is thus already limited when the size is computed; keep that
// order.
ColumnPass::ColumnPass(int lanes) : lanes_(std::max(lanes, 0)), sums_(std::size_t(lanes_) * 3) {}

// Works like blurLineT() turned by 90 degrees: a position of the plan is a row, and each lane has
// its own three sums. Rows above the current one are still read after output has been written, so
// in and out must be separate buffers.
void ColumnPass::run(const LinePlan& plan, const uchar* in, std::ptrdiff_t inRowStride, uchar* out,
                     std::ptrdiff_t outRowStride, Rounding rounding) {
  const int lanes = lanes_;
  if (lanes == 0) {
    return;
  }
  std::int32_t* sum = sums_.data();
  std::int32_t* outSum = sum + lanes;
  std::int32_t* inSum = outSum + lanes;
  // Clears what the last run left, so one object can serve several runs.
  std::fill(sums_.begin(), sums_.end(), 0);
  const int r = plan.radius;
  for (int i = -r; i <= r; ++i) {
    const uchar* row = in + plan.initial[std::size_t(i + r)] * inRowStride;
    const std::int32_t weight = r + 1 - std::abs(i);
    std::int32_t* half = i <= 0 ? outSum : inSum;
    for (int k = 0; k < lanes; ++k) {
      sum[k] += row[k] * weight;
      half[k] += row[k];
    }
  }
  const std::size_t n = plan.outgoing.size();
  for (std::size_t y = 0; y < n; ++y) {
    const uchar* leaving = in + plan.outgoing[y] * inRowStride;
    const uchar* entering = in + plan.incoming[y] * inRowStride;
    const uchar* middle = in + plan.moving[y] * inRowStride;
    uchar* row = out + std::ptrdiff_t(y) * outRowStride;
    if (rounding == Rounding::Nearest) {
      columnStep<Rounding::Nearest>(sum, outSum, inSum, lanes, leaving, entering, middle, row, plan.reciprocal);
    } else {
      columnStep<Rounding::Truncate>(sum, outSum, inSum, lanes, leaving, entering, middle, row, plan.reciprocal);
    }
  }
}

}  // namespace stackblur

StackBlurRenderer::StackBlurRenderer(int radius, int colorOrAlpha)
    : radius_(std::clamp(radius, 0, kMaxStackBlurRadius)), colorOrAlpha_(colorOrAlpha) {}

StackBlurRenderer::~StackBlurRenderer() = default;

void StackBlurRenderer::prepare(OvAbstractImage* source) {
  // Zero sizes mark the renderer as unprepared. They are set again only at the end, so after an
  // early return or an exception renderSlice() refuses any image that is not empty.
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
  const int channels = alphaOnly() ? 1 : 4;
  const std::size_t size = std::size_t(width) * std::size_t(height) * std::size_t(channels);
  // Only the byte count matters: 100 x 50 and 50 x 100 share a buffer. The old block is let go
  // before the new one is requested, so both are never held together.
  if (size != rows_.size()) {
    rows_ = PixelBuffer();
    rows_ = PixelBuffer(size, false);
  }
  // The row plan is needed only during this call, whereas the column plan is a member because
  // renderSlice() reads it later.
  stackblur::LinePlan rowPlan;
  rowPlan.buildClamped(width, radius_);
  columnPlan_.buildClamped(height, radius_);

  const int threadCount = workerCount();
  const std::int64_t rowsPerThread = rowBandLength(height, threadCount);
  std::vector<StackRowThread> threads(static_cast<std::size_t>(threadCount));
  const auto& image = static_cast<const OvImage8&>(*source);
  for (int k = 0; k < threadCount; ++k) {
    StackRowThread& t = threads[std::size_t(k)];
    // Limited to the height, as rounded-up bands can run past it; the last threads may get an
    // empty range.
    t.begin = static_cast<int>(std::min<std::int64_t>(height, k * rowsPerThread));
    t.end = static_cast<int>(std::min<std::int64_t>(height, (k + 1) * rowsPerThread));
    t.plan = &rowPlan;
    t.source = image.data();
    t.sourceStride = image.stride();
    t.rows = rows_.data();
    t.rowStride = std::ptrdiff_t(width) * channels;
    t.alphaOnly = alphaOnly();
  }
  runThreads(threads, false);
  width_ = width;
  height_ = height;
}

void StackBlurRenderer::renderSlice(OvAbstractImage* source, OvAbstractImage* destination, uchar threadIndex,
                                    uchar threadCount) {
  if (source == nullptr || destination == nullptr || source->pixelType() != kPixelType8) {
    return;
  }
  const int width = destination->width();
  const int height = destination->height();
  if (width <= 0 || height <= 0) {
    return;
  }
  // The vertical pass reads what prepare() made of this very image.
  if (width != width_ || height != height_ || source->width() != width || source->height() != height) {
    throw std::logic_error("Stack blur: image differs from the prepared one");
  }
  // Bands are cut by columns because the vertical pass needs the full height of each one. Width 5
  // on 4 threads gives length 2, so the fourth band is empty and returns below.
  const std::int64_t columns = rowBandLength(source->width(), threadCount);
  const int first = static_cast<int>(std::min<std::int64_t>(width, threadIndex * columns));
  const int last = static_cast<int>(std::min<std::int64_t>(width, (threadIndex + 1) * columns));
  if (first >= last) {
    return;
  }
  const auto& out = static_cast<const OvImage8&>(*destination);
  const std::ptrdiff_t outStride = out.stride();
  if (!alphaOnly()) {
    // The input is rows_, not the source, so destination and source may be the same image. rows_
    // has no padding and its stride is width x 4, while the destination brings its own.
    stackblur::ColumnPass pass((last - first) * 4);
    pass.run(columnPlan_, rows_.data() + std::ptrdiff_t(first) * 4, std::ptrdiff_t(width) * 4,
             out.data() + std::ptrdiff_t(first) * 4, outStride, stackblur::Rounding::Truncate);
    return;
  }
  // Alpha mode: blurred alpha beside the source's blue, green and red. The
  // column pass writes packed lanes, so the band's alpha goes to a scratch
  // block and is then merged pixel by pixel (source and destination may be
  // the same image: each pixel is read before it is written).
  const int bandWidth = last - first;
  std::vector<uchar> alpha(std::size_t(bandWidth) * std::size_t(height));
  stackblur::ColumnPass pass(bandWidth);
  // In alpha mode rows_ holds one byte a pixel, so column offset and stride are plain pixel
  // counts.
  pass.run(columnPlan_, rows_.data() + first, width, alpha.data(), bandWidth, stackblur::Rounding::Truncate);
  const auto& in = static_cast<const OvImage8&>(*source);
  for (int y = 0; y < height; ++y) {
    const uchar* a = alpha.data() + std::ptrdiff_t(y) * bandWidth;
    const uchar* s = in.data() + std::ptrdiff_t(y) * in.stride() + std::ptrdiff_t(first) * 4;
    uchar* d = out.data() + std::ptrdiff_t(y) * outStride + std::ptrdiff_t(first) * 4;
    for (int x = 0; x < bandWidth; ++x) {
      d[4 * x] = s[4 * x];
      d[4 * x + 1] = s[4 * x + 1];
      d[4 * x + 2] = s[4 * x + 2];
      d[4 * x + 3] = a[x];
    }
  }
}

int OvImageKeyer::addStackBlur(unsigned radius) {
  // The limit applies after scaling, and the radius actually used goes into the signature call
  // too.
  const int scaled = std::min(d->scaleLength(double(radius)), kMaxStackBlurRadius);
  return signIfAdded(d->add([&] { return std::make_shared<StackBlurRenderer>(scaled, kBlurAlphaOnly); }), 'b',
                     scaled);
}

int OvImageProcessor::addStackBlur(unsigned radius, int colorOrAlpha) {
  return d->add([&] {
    const int scaled = std::min(d->scaleLength(double(radius)), kMaxStackBlurRadius);
    return std::make_shared<StackBlurRenderer>(scaled, colorOrAlpha);
  });
}

// Frees the horizontal pass; prepare() has to rebuild it before another renderSlice().
void StackBlurRenderer::releaseScratch() {
  rows_ = PixelBuffer();
}

}  // namespace orv::image
