#include "imaging/keyers/whiteerode.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/core/chaindata.h"
#include "imaging/core/ovimagekeyer.h"
#include "imaging/core/thread.h"

namespace orv::image {

namespace {

// Alpha outside the image: never lowers a minimum.
constexpr uchar kOutside = 255;

// Columns the column pass handles side by side: the running minimum then
// walks down rows of contiguous bytes, and the scratch stays small.
constexpr int kColumnLanes = 16;

// Running minimum over `lanes` interleaved sequences of n values each (value
// j of lane l at [j * lanes + l]): out[i] = min over in[i - before .. i + after],
// positions outside 0..n-1 counting as 255.
//
// Van Herk / Gil-Werman: the padded sequence is cut into blocks of the window
// length k; a window then spans the tail of one block and the head of the
// next, so its minimum is min(suffix[i], prefix[i + k - 1]). Three passes per
// value, whatever the window length.
class RunningMin {
public:
  // Sizes the scratch, so that run() allocates nothing; reach beyond the
  // sequence is cut, since it only adds positions that count as 255.
  void reserve(int n, int lanes, int before, int after) {
    const std::size_t length = paddedLength(n, before, after);
    const std::size_t bytes = length * std::size_t(lanes);
    // Not value-initialised: run() writes every byte it reads.
    padded_.reset(new uchar[bytes]);
    prefix_.reset(new uchar[bytes]);
    suffix_.reset(new uchar[bytes]);
  }

  void run(const uchar* in, uchar* out, int n, int lanes, int before, int after) {
    if (n <= 0) {
      return;
    }
    before = std::min(before, n - 1);
    after = std::min(after, n - 1);
    const std::size_t stride = std::size_t(lanes);
    if (before == 0 && after == 0) {
      std::memcpy(out, in, std::size_t(n) * stride);
      return;
    }
    const std::size_t window = std::size_t(before) + after + 1;
    const std::size_t length = paddedLength(n, before, after);
    uchar* padded = padded_.get();
    uchar* prefix = prefix_.get();
    uchar* suffix = suffix_.get();

    std::memset(padded, kOutside, std::size_t(before) * stride);
    std::memcpy(padded + std::size_t(before) * stride, in, std::size_t(n) * stride);
    std::memset(padded + (std::size_t(before) + n) * stride, kOutside, std::size_t(after) * stride);

    for (std::size_t start = 0; start < length; start += window) {
      const std::size_t stop = std::min(length, start + window);
      // Prefix minima run forwards from each block's start...
      std::memcpy(prefix + start * stride, padded + start * stride, stride);
      for (std::size_t j = start + 1; j < stop; ++j) {
        minOf(prefix + (j - 1) * stride, padded + j * stride, prefix + j * stride, stride);
      }
      // ...suffix minima backwards from its end.
      std::memcpy(suffix + (stop - 1) * stride, padded + (stop - 1) * stride, stride);
      for (std::size_t j = stop - 1; j-- > start;) {
        minOf(suffix + (j + 1) * stride, padded + j * stride, suffix + j * stride, stride);
      }
    }
    if (stride == 1) {
      for (std::size_t i = 0; i < std::size_t(n); ++i) {
        out[i] = std::min(suffix[i], prefix[i + window - 1]);
      }
    } else {
      for (std::size_t i = 0; i < std::size_t(n); ++i) {
        minOf(suffix + i * stride, prefix + (i + window - 1) * stride, out + i * stride, stride);
      }
    }
  }

private:
  static void minOf(const uchar* a, const uchar* b, uchar* out, std::size_t count) {
    std::size_t l = 0;
    for (; l + 16 <= count; l += 16) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + l));
      const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + l));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + l), _mm_min_epu8(x, y));
    }
    for (; l < count; ++l) {
      out[l] = std::min(a[l], b[l]);
    }
  }

  static std::size_t paddedLength(int n, int before, int after) {
    if (n <= 0) {
      return 0;
    }
    return std::size_t(n) + std::size_t(std::min(before, n - 1)) + std::size_t(std::min(after, n - 1));
  }

  std::unique_ptr<uchar[]> padded_;
  std::unique_ptr<uchar[]> prefix_;
  std::unique_ptr<uchar[]> suffix_;
};

// The reach of the row window to the left and right of a pixel.
struct Reach {
  int before;
  int after;
};

Reach rowReach(int direction, int windowSize) {
  const int half = windowSize / 2;
  switch (direction) {
    case 0: return {half, half};
    case 1: return {windowSize - 1, 0};  // transparency spreads rightwards
    default: return {0, windowSize - 1};  // transparency spreads leftwards
  }
}

// The alpha bytes of 16 BGRA pixels.
inline __m128i alphaOf16(const uchar* pixels) {
  __m128i a[4];
  for (int k = 0; k < 4; ++k) {
    a[k] = _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 16 * k)), 24);
  }
  return _mm_packus_epi16(_mm_packs_epi32(a[0], a[1]), _mm_packs_epi32(a[2], a[3]));
}

// 16 BGRA pixels with the colours of `pixels` and the alpha bytes `alpha`.
inline void storeWithAlpha16(const uchar* pixels, __m128i alpha, uchar* out) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
  const __m128i words[2] = {_mm_unpacklo_epi8(alpha, zero), _mm_unpackhi_epi8(alpha, zero)};
  for (int k = 0; k < 4; ++k) {
    const __m128i w = words[k / 2];
    const __m128i a = k % 2 == 0 ? _mm_unpacklo_epi16(w, zero) : _mm_unpackhi_epi16(w, zero);
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 16 * k));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * k),
                     _mm_or_si128(_mm_and_si128(p, colour), _mm_slli_epi32(a, 24)));
  }
}

// Rows of 16 bytes become columns: byte c of x[k] moves to byte k of x[c].
// Each step interleaves pairs of the last one's results, so bytes, words,
// double words and quad words come together from 2, 4, 8 and 16 rows.
inline void transpose16(__m128i x[16]) {
  __m128i a[16];
  for (int i = 0; i < 8; ++i) {
    a[i] = _mm_unpacklo_epi8(x[2 * i], x[2 * i + 1]);
    a[i + 8] = _mm_unpackhi_epi8(x[2 * i], x[2 * i + 1]);
  }
  __m128i b[16];
  for (int h = 0; h < 2; ++h) {
    for (int q = 0; q < 4; ++q) {
      b[h * 8 + q] = _mm_unpacklo_epi16(a[h * 8 + 2 * q], a[h * 8 + 2 * q + 1]);
      b[h * 8 + 4 + q] = _mm_unpackhi_epi16(a[h * 8 + 2 * q], a[h * 8 + 2 * q + 1]);
    }
  }
  __m128i c[16];
  for (int g = 0; g < 4; ++g) {
    for (int o = 0; o < 2; ++o) {
      c[(2 * g) * 2 + o] = _mm_unpacklo_epi32(b[g * 4 + 2 * o], b[g * 4 + 2 * o + 1]);
      c[(2 * g + 1) * 2 + o] = _mm_unpackhi_epi32(b[g * 4 + 2 * o], b[g * 4 + 2 * o + 1]);
    }
  }
  for (int e = 0; e < 8; ++e) {
    x[2 * e] = _mm_unpacklo_epi64(c[2 * e], c[2 * e + 1]);
    x[2 * e + 1] = _mm_unpackhi_epi64(c[2 * e], c[2 * e + 1]);
  }
}

// One worker of the row pass: rows [begin, end) of the image, in place on
// the row-pass image's alpha. Its scratch is sized before the thread starts,
// so nothing can throw on the thread.
class RowPassThread : public Thread {
public:
  void run() override {
    auto* image = static_cast<OvImage8*>(payload);
    const int width = image->width();
    int y = begin;
    for (; end - y >= kRowLanes; y += kRowLanes) {
      erodeRowGroup(image, y);
    }
    for (; y < end; ++y) {
      uchar* row = image->data() + std::int64_t(y) * image->stride();
      for (int x = 0; x < width; ++x) {
        line[x] = row[std::size_t(x) * 4 + 3];
      }
      minimum.run(line.get(), eroded.get(), width, 1, reach.before, reach.after);
      for (int x = 0; x < width; ++x) {
        row[std::size_t(x) * 4 + 3] = eroded[x];
      }
    }
  }

  // Sizes the scratch for rows of `width` pixels before the thread starts.
  void reserve(int width) {
    const bool grouped = end - begin >= kRowLanes;
    const std::size_t bytes = std::size_t(width) * (grouped ? kRowLanes : 1);
    line.reset(new uchar[bytes]);
    eroded.reset(new uchar[bytes]);
    minimum.reserve(width, grouped ? kRowLanes : 1, reach.before, reach.after);
  }

  Reach reach{0, 0};

private:
  // Rows side by side: 16 rows go through the running minimum as its lanes,
  // their alpha bytes turned into columns 16 pixels at a time and back.
  static constexpr int kRowLanes = 16;

  void erodeRowGroup(OvImage8* image, int y0) {
    const int width = image->width();
    uchar* rows[kRowLanes];
    for (int k = 0; k < kRowLanes; ++k) {
      rows[k] = image->data() + std::int64_t(y0 + k) * image->stride();
    }
    uchar* lanes = line.get();
    int x = 0;
    for (; width - x >= 16; x += 16) {
      __m128i block[16];
      for (int k = 0; k < kRowLanes; ++k) {
        block[k] = alphaOf16(rows[k] + std::size_t(x) * 4);
      }
      transpose16(block);
      for (int c = 0; c < 16; ++c) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes + std::size_t(x + c) * kRowLanes), block[c]);
      }
    }
    for (; x < width; ++x) {
      for (int k = 0; k < kRowLanes; ++k) {
        lanes[std::size_t(x) * kRowLanes + k] = rows[k][std::size_t(x) * 4 + 3];
      }
    }
    minimum.run(lanes, eroded.get(), width, kRowLanes, reach.before, reach.after);
    const uchar* result = eroded.get();
    x = 0;
    for (; width - x >= 16; x += 16) {
      __m128i block[16];
      for (int c = 0; c < 16; ++c) {
        block[c] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(result + std::size_t(x + c) * kRowLanes));
      }
      transpose16(block);
      for (int k = 0; k < kRowLanes; ++k) {
        uchar* at = rows[k] + std::size_t(x) * 4;
        storeWithAlpha16(at, block[k], at);
      }
    }
    for (; x < width; ++x) {
      for (int k = 0; k < kRowLanes; ++k) {
        rows[k][std::size_t(x) * 4 + 3] = result[std::size_t(x) * kRowLanes + k];
      }
    }
  }

  // Not value-initialised: every byte is written before it is read.
  std::unique_ptr<uchar[]> line;
  std::unique_ptr<uchar[]> eroded;
  RunningMin minimum;
};

bool isErodable(const OvAbstractImage& image) {
  return image.pixelType() == kPixelType8 && image.format() == kFormatBGRA;
}

}  // namespace

WhiteErodeRenderer::WhiteErodeRenderer(int direction, int windowSize)
    : direction_(direction), windowSize_(std::max(windowSize, 1)) {}

WhiteErodeRenderer::~WhiteErodeRenderer() = default;

void WhiteErodeRenderer::prepare(OvAbstractImage* source) {
  // The previous run's image is reused when the size still fits: every byte
  // is overwritten below, and fresh pages would cost a fault each on every run.
  std::shared_ptr<OvImage8> image = std::move(rowPassImage_);
  rowPassImage_.reset();
  if (source == nullptr || !isErodable(*source)) {
    return;
  }
  const int width = source->width();
  const int height = source->height();
  if (width == 0 || height == 0) {
    return;
  }
  if (!image || image->width() != width || image->height() != height || image->format() != source->format()) {
    image.reset();
    image = std::make_shared<OvImage8>(width, height, source->format(), false);
  }
  std::memcpy(image->data(), pixelData(*source), image->byteSize());

  const Reach reach = rowReach(direction_, windowSize_);
  if (reach.before > 0 || reach.after > 0) {
    const int workers = workerCount();
    const auto rowsPerThread = static_cast<std::int64_t>(std::ceil(double(height) / double(workers)));
    std::vector<RowPassThread> threads(workers);
    for (int k = 0; k < workers; ++k) {
      RowPassThread& t = threads[k];
      t.begin = static_cast<int>(std::min<std::int64_t>(height, k * rowsPerThread));
      t.end = static_cast<int>(std::min<std::int64_t>(height, (k + 1) * rowsPerThread));
      t.payload = image.get();
      t.reach = reach;
      if (t.begin < t.end) {
        t.reserve(width);
      }
    }
    runThreads(threads, false);
  }
  rowPassImage_ = std::move(image);
}

void WhiteErodeRenderer::renderSlice(OvAbstractImage* source, OvAbstractImage* destination, uchar threadIndex,
                                     uchar threadCount) {
  if (source == nullptr || destination == nullptr || !isErodable(*source) || threadCount == 0) {
    return;
  }
  const OvImage8* rowPass = rowPassImage_.get();
  if (rowPass == nullptr) {
    return;
  }
  const int width = rowPass->width();
  const int height = rowPass->height();
  if (source->width() != width || source->height() != height || destination->width() != width ||
      destination->height() != height) {
    return;
  }
  const auto columnsPerThread = static_cast<std::int64_t>(std::ceil(double(width) / double(threadCount)));
  const int x0 = static_cast<int>(std::min<std::int64_t>(width, threadIndex * columnsPerThread));
  const int x1 = static_cast<int>(std::min<std::int64_t>(width, (threadIndex + 1) * columnsPerThread));
  if (x0 >= x1) {
    return;
  }
  const uchar* in = rowPass->data();
  uchar* out = pixelData(*destination);
  const std::size_t stride = std::size_t(width) * 4;

  if (direction_ != 0) {
    for (int y = 0; y < height; ++y) {
      std::memcpy(out + y * stride + std::size_t(x0) * 4, in + y * stride + std::size_t(x0) * 4,
                  std::size_t(x1 - x0) * 4);
    }
    return;
  }

  const int half = windowSize_ / 2;
  const int lanes = std::min(kColumnLanes, x1 - x0);
  std::vector<uchar> column(std::size_t(height) * lanes);
  std::vector<uchar> eroded(std::size_t(height) * lanes);
  RunningMin minimum;
  minimum.reserve(height, lanes, half, half);
  for (int group = x0; group < x1; group += lanes) {
    const int count = std::min(lanes, x1 - group);
    if (count == 16) {
      static_assert(kColumnLanes == 16, "a group is one SSE2 register of alpha bytes");
      for (int y = 0; y < height; ++y) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(column.data() + std::size_t(y) * 16),
                         alphaOf16(in + y * stride + std::size_t(group) * 4));
      }
      minimum.run(column.data(), eroded.data(), height, count, half, half);
      for (int y = 0; y < height; ++y) {
        const std::size_t at = y * stride + std::size_t(group) * 4;
        storeWithAlpha16(in + at,
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(eroded.data() + std::size_t(y) * 16)),
                         out + at);
      }
      continue;
    }
    for (int y = 0; y < height; ++y) {
      const uchar* row = in + y * stride;
      for (int l = 0; l < count; ++l) {
        column[std::size_t(y) * count + l] = row[std::size_t(group + l) * 4 + 3];
      }
    }
    minimum.run(column.data(), eroded.data(), height, count, half, half);
    for (int y = 0; y < height; ++y) {
      const uchar* row = in + y * stride;
      uchar* target = out + y * stride;
      for (int l = 0; l < count; ++l) {
        const std::size_t at = std::size_t(group + l) * 4;
        target[at] = row[at];
        target[at + 1] = row[at + 1];
        target[at + 2] = row[at + 2];
        target[at + 3] = eroded[std::size_t(y) * count + l];
      }
    }
  }
}

int OvImageKeyer::addWhiteErode(int direction, int distance) {
  if (distance < 0) {
    return kOvOutOfRange;
  }
  // scaleLength keeps t within 2^29, so 2t + 1 cannot overflow; a window
  // wider than the image acts like one covering it.
  const int t = d->scaleLength(distance);
  const int windowSize = 2 * t + 1;
  return signIfAdded(d->add([&] { return std::make_shared<WhiteErodeRenderer>(direction, windowSize); }), 'e',
                     direction, windowSize);
}

}  // namespace orv::image
