#include "imaging/keyers/matterefinement.h"

#include "imaging/core/unitmath.h"

#include <emmintrin.h>
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "imaging/core/chaindata.h"
#include "imaging/core/cpufeatures.h"

namespace orv::image {

namespace {


// Relative distance from whole-number steps above which a pass samples
// bilinearly instead of reading whole pixels.
constexpr float kFractionalTolerance = 0.01f;

std::size_t refinementPixelIndex(int x, int y, int width) {
  return (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
}

unsigned atLeastOne(unsigned threadCount) { return threadCount == 0 ? 1u : threadCount; }

uchar saturatingIncrement(uchar n) { return n == 255 ? n : static_cast<uchar>(n + 1); }

// One pass of the doubling schedule. An identity pass is one whose step
// reaches beyond the image in both directions: every neighbour then falls
// outside and the pass merely copies its source byte to its target byte.
struct Pass {
  float step;
  bool identity;
  bool skip;  // a copy between two bytes that already hold the same values
};

// Steps 1, 2, 4, ... with the last one cut back so that the schedule ends
// at a: the neighbourhoods of the passes add up to a reach of 2a - 1 pixels.
// Steps of extent or more are identities and run as a step of exactly extent
// (whole, so no bilinear sampling, and still beyond the image); runs of them
// collapse to one copy, so a huge or infinite distance costs no more than
// one that just covers the image. The float arithmetic is the one the
// schedule has always used, so every distance keeps its exact bytes.
std::vector<Pass> passSchedule(float a, int extent) {
  std::vector<Pass> passes;
  float f = 0.0f;
  float g = 1.0f;
  float step = 1.0f;
  for (;;) {
    // g doubles up to infinity in float, so this ends for every a but NaN,
    // which callers turn away.
    const bool last = a <= g;
    const float s = last ? step * (a - f) / (g - f) : step;
    const bool identity = !(s < static_cast<float>(extent));
    passes.push_back({identity ? static_cast<float>(extent) : s, identity, false});
    if (last) {
      break;
    }
    f = g;
    g = 2.0f * g;
    step = 2.0f * step;
  }
  // After an identity pass both bytes of the ping-pong pair hold the same
  // values, so a further identity pass changes nothing. The first pass reads
  // the input byte, which is outside the pair, hence the index from 2.
  for (std::size_t i = 2; i < passes.size(); ++i) {
    passes[i].skip = passes[i].identity && passes[i - 1].identity;
  }
  return passes;
}

// Bands of [0, total) (rows or pixels): total / n each, the last band to the
// end.
template <class T>
void cutRefinementBands(std::vector<T>& workers, int total) {
  const int n = static_cast<int>(workers.size());
  const int band = total / n;
  for (int i = 0; i < n; ++i) {
    workers[i].begin = i * band;
    workers[i].end = (i + 1 == n) ? total : (i + 1) * band;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Erode / expand

void ShrinkGrowMatteThread::setPass(uchar source, uchar target, float step) {
  sourceChannel = source;
  targetChannel = target;
  stepX = step;
  stepY = step;
  fractional = std::fabs(std::floor(stepX + 0.5f) - stepX) / stepX +
                   std::fabs(std::floor(stepY + 0.5f) - stepY) / stepY >
               kFractionalTolerance;
}

void ShrinkGrowMatteThread::onePixel(int x, int y, int sx, int sy) const {
  const uchar src = sourceChannel;
  auto at = [&](int px, int py) -> float { return pixels[refinementPixelIndex(px, py, width) + src]; };
  // The four samples lie on the pixel's own row or column, so one of the
  // bilinear weights is exactly 0: (a * fx + b * (1 - fx)) * (1 - 0) +
  // (c * fx + d * (1 - fx)) * 0 is the first sum itself in float, since the
  // bytes are finite and no sum is -0. Each sample therefore reads two pixels
  // and keeps the float operations of the remaining terms in their order.
  auto alongRow = [&](float px, int py) -> int {
    const int i0 = clampToInt(std::floor(px), 0, width - 1);
    const int i1 = std::min(i0 + 1, width - 1);
    const float fx = px - static_cast<float>(i0);
    return clampToInt(at(i1, py) * fx + at(i0, py) * (1.0f - fx), 0, 255);
  };
  auto alongColumn = [&](int px, float py) -> int {
    const int j0 = clampToInt(std::floor(py), 0, height - 1);
    const int j1 = std::min(j0 + 1, height - 1);
    const float fy = py - static_cast<float>(j0);
    return clampToInt(at(px, j0) * (1.0f - fy) + at(px, j1) * fy, 0, 255);
  };

  uchar* p = pixels + refinementPixelIndex(x, y, width);
  const int c = p[src];
  if (shrink ? c == 0 : c == 255) {
    p[targetChannel] = static_cast<uchar>(c);
    return;
  }
  int values[4];
  if (!fractional) {
    values[0] = x - sx >= 0 ? pixels[refinementPixelIndex(x - sx, y, width) + src] : c;
    values[1] = y - sy >= 0 ? pixels[refinementPixelIndex(x, y - sy, width) + src] : c;
    values[2] = y + sy < height ? pixels[refinementPixelIndex(x, y + sy, width) + src] : c;
    values[3] = x + sx < width ? pixels[refinementPixelIndex(x + sx, y, width) + src] : c;
  } else {
    const float fx = static_cast<float>(x);
    const float fy = static_cast<float>(y);
    // A position outside the image falls back to the pixel's own row or column.
    auto inX = [&](float px) { return (px < 0.0f || px >= static_cast<float>(width)) ? fx : px; };
    auto inY = [&](float py) { return (py < 0.0f || py >= static_cast<float>(height)) ? fy : py; };
    values[0] = alongRow(inX(fx - stepX), y);
    values[1] = alongColumn(x, inY(fy - stepY));
    values[2] = alongColumn(x, inY(fy + stepY));
    values[3] = alongRow(inX(fx + stepX), y);
  }
  int result = c;
  for (int v : values) {
    result = shrink ? std::min(result, v) : std::max(result, v);
  }
  p[targetChannel] = static_cast<uchar>(result);
}

namespace {

// The source byte of four pixels, one in each 32-bit lane.
inline __m128i channelOfFour(const uchar* p, int shift) {
  return _mm_and_si128(_mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), shift),
                       _mm_set1_epi32(0xFF));
}

// clampToInt(v, 0, 255) of four finite sums.
inline __m128i byteOfFour(__m128 v) {
  return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(255.0f)));
}

// A column sample of onePixel for a whole row: its two rows and weight.
struct ColumnSample {
  int j0, j1;
  float fy;
};

ORV_BEGIN_AVX2

// The whole-step loop of rowFourAtATime eight pixels at a time from x on
// while their right samples lie in the row, in AVX2 for the processors that
// have it (chosen at run time): the same byte minimums (maximums) of the
// five whole pixels, then the source byte. Returns where it stopped.
int combineRowEight(const uchar* row, const uchar* above, const uchar* below, int x, int sx, int width, int shift,
                    bool erode, uchar* results) {
  const __m128i count = _mm_cvtsi32_si128(shift);
  for (; x + 7 + sx < width; x += 8) {
    const __m256i own = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + std::size_t(x) * 4));
    const __m256i left = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + std::size_t(x - sx) * 4));
    const __m256i up = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(above + std::size_t(x) * 4));
    const __m256i down = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(below + std::size_t(x) * 4));
    const __m256i right = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + std::size_t(x + sx) * 4));
    const __m256i combined =
        erode ? _mm256_min_epu8(_mm256_min_epu8(_mm256_min_epu8(_mm256_min_epu8(own, left), up), down), right)
              : _mm256_max_epu8(_mm256_max_epu8(_mm256_max_epu8(_mm256_max_epu8(own, left), up), down), right);
    const __m256i bytes = _mm256_and_si256(_mm256_srl_epi32(combined, count), _mm256_set1_epi32(0xFF));
    // The packs work within each half: pixels x .. x + 3 end in the low
    // half's first four bytes, x + 4 .. x + 7 in the high half's.
    const __m256i words = _mm256_packs_epi32(bytes, bytes);
    const __m256i packed = _mm256_packus_epi16(words, words);
    const int low = _mm256_cvtsi256_si32(packed);
    const int high = _mm256_extract_epi32(packed, 4);
    std::memcpy(results + x, &low, 4);
    std::memcpy(results + x + 4, &high, 4);
  }
  return x;
}

// The write-back of rowFourAtATime eight pixels at a time from `done` on
// up to `x`: each result into byte `target` of its pixel, the other bytes
// as they were. Returns where it stopped.
int writeBackEight(uchar* row, const uchar* results, int done, int x, int target) {
  const __m256i keep = _mm256_set1_epi32(static_cast<int>(~(0xFFu << (8 * target))));
  const __m128i toTarget = _mm_cvtsi32_si128(8 * target);
  for (; done + 8 <= x; done += 8) {
    const __m256i values = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(results + done)));
    __m256i* p = reinterpret_cast<__m256i*>(row + std::size_t(done) * 4);
    _mm256_storeu_si256(p, _mm256_or_si256(_mm256_and_si256(_mm256_loadu_si256(p), keep),
                                           _mm256_sll_epi32(values, toTarget)));
  }
  return done;
}

ORV_END_TARGET

}  // namespace

// Rows whose samples all lie in this band (or fall back to the row itself)
// run four pixels at a time: the vector loads read every byte of a pixel,
// and bytes of another band's rows may be being written meanwhile. Groups
// whose samples leave the image, or whose row samples are not four
// neighbouring pixels, take the one-pixel form. The float operations are
// those of onePixel, lane by lane. The row's results are gathered in
// `results` (width bytes) and written once the row is done: a byte store
// just before a vector load of the same pixel would stall the load.
bool ShrinkGrowMatteThread::rowFourAtATime(int y, int sx, int sy, bool wholePixels, uchar* results) const {
  const auto ownRow = [&](int row) { return row >= begin && row < end; };
  ColumnSample up{}, down{};
  if (!fractional) {
    up = {y - sy >= 0 ? y - sy : y, 0, 0.0f};
    down = {y + sy < height ? y + sy : y, 0, 0.0f};
    if (!ownRow(up.j0) || !ownRow(down.j0)) return false;
  } else {
    const float fy = static_cast<float>(y);
    auto sample = [&](float py) {
      if (py < 0.0f || py >= static_cast<float>(height)) py = fy;
      ColumnSample s;
      s.j0 = clampToInt(std::floor(py), 0, height - 1);
      s.j1 = std::min(s.j0 + 1, height - 1);
      s.fy = py - static_cast<float>(s.j0);
      return s;
    };
    up = sample(fy - stepY);
    down = sample(fy + stepY);
    if (!ownRow(up.j0) || !ownRow(up.j1) || !ownRow(down.j0) || !ownRow(down.j1)) return false;
  }

  const int shift = 8 * sourceChannel;
  const int width = this->width;
  const uchar target = targetChannel;
  const bool erode = shrink;
  uchar* const row = pixels + refinementPixelIndex(0, y, width);
  const auto combine = [erode](__m128i a, __m128i b) { return erode ? _mm_min_epu8(a, b) : _mm_max_epu8(a, b); };
  const auto store = [results](int x, __m128i result) {
    const __m128i words = _mm_packs_epi32(result, result);
    const int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
    std::memcpy(results + x, &bytes, 4);
  };
  const auto scalar = [&](int x) {
    onePixel(x, y, sx, sy);
    results[x] = row[std::size_t(x) * 4 + target];
  };

  int x = 0;
  if (!fractional) {
    // Columns whose left and right neighbours both lie in the image.
    const int first = std::min(sx, width);
    for (; x < first; ++x) scalar(x);
    const uchar* above = pixels + refinementPixelIndex(0, up.j0, width);
    const uchar* below = pixels + refinementPixelIndex(0, down.j0, width);
    // The minimum (maximum) of whole pixels is that of each byte, so the
    // source byte is taken out once, after the five samples are combined.
    const auto pixelsAt = [](const uchar* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    if (eightLanes && cpuHasAvx2()) x = combineRowEight(row, above, below, x, sx, width, shift, erode, results);
    for (; x + 3 + sx < width; x += 4) {
      __m128i combined = pixelsAt(row + std::size_t(x) * 4);
      combined = combine(combined, pixelsAt(row + std::size_t(x - sx) * 4));
      combined = combine(combined, pixelsAt(above + std::size_t(x) * 4));
      combined = combine(combined, pixelsAt(below + std::size_t(x) * 4));
      combined = combine(combined, pixelsAt(row + std::size_t(x + sx) * 4));
      store(x, _mm_and_si128(_mm_srli_epi32(combined, shift), _mm_set1_epi32(0xFF)));
    }
  } else {
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 limit = _mm_set1_ps(static_cast<float>(width));
    const __m128i lanes = _mm_setr_epi32(0, 1, 2, 3);
    const auto toFloat = [](__m128i v) { return _mm_cvtepi32_ps(v); };
    // The row sample at px of four pixels, or false when the group's
    // positions leave the image or its taps are not neighbours.
    const auto alongRow = [&](__m128 px, __m128i* value) {
      const __m128 inside = _mm_and_ps(_mm_cmpge_ps(px, _mm_setzero_ps()), _mm_cmplt_ps(px, limit));
      if (_mm_movemask_ps(inside) != 0xF) return false;
      const __m128i i0 = _mm_cvttps_epi32(px);  // floor, as px >= 0
      const int first = _mm_cvtsi128_si32(i0);
      const __m128i expected = _mm_add_epi32(_mm_set1_epi32(first), lanes);
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(i0, expected)) != 0xFFFF || first + 4 > width - 1) return false;
      const __m128 f = _mm_sub_ps(px, toFloat(i0));
      const __m128 a0 = toFloat(channelOfFour(row + std::size_t(first) * 4, shift));
      const __m128 a1 = toFloat(channelOfFour(row + std::size_t(first + 1) * 4, shift));
      *value = byteOfFour(_mm_add_ps(_mm_mul_ps(a1, f), _mm_mul_ps(a0, _mm_sub_ps(one, f))));
      return true;
    };
    const auto alongColumn = [&](const ColumnSample& s, int at) {
      const __m128 a0 = toFloat(channelOfFour(pixels + refinementPixelIndex(at, s.j0, width), shift));
      const __m128 a1 = toFloat(channelOfFour(pixels + refinementPixelIndex(at, s.j1, width), shift));
      const __m128 fy = _mm_set1_ps(s.fy);
      return byteOfFour(_mm_add_ps(_mm_mul_ps(a0, _mm_sub_ps(one, fy)), _mm_mul_ps(a1, fy)));
    };
    const __m128 step = _mm_set1_ps(stepX);
    for (; x + 4 <= width; x += 4) {
      const __m128 fx = toFloat(_mm_add_epi32(_mm_set1_epi32(x), lanes));
      __m128i left, right;
      if (!alongRow(_mm_sub_ps(fx, step), &left) || !alongRow(_mm_add_ps(fx, step), &right)) {
        for (int k = 0; k < 4; ++k) scalar(x + k);
        continue;
      }
      __m128i result = channelOfFour(row + std::size_t(x) * 4, shift);
      result = combine(result, left);
      result = combine(result, alongColumn(up, x));
      result = combine(result, alongColumn(down, x));
      result = combine(result, right);
      store(x, result);
    }
  }
  int done = 0;
  if (wholePixels) {
    // Four results at a time into the target byte of their pixels; the
    // pixels' other bytes are written back as they are.
    const __m128i keep = _mm_set1_epi32(static_cast<int>(~(0xFFu << (8 * target))));
    const __m128i toTarget = _mm_cvtsi32_si128(8 * target);
    const __m128i zero = _mm_setzero_si128();
    if (eightLanes && cpuHasAvx2()) done = writeBackEight(row, results, done, x, target);
    for (; done + 4 <= x; done += 4) {
      int bytes;
      std::memcpy(&bytes, results + done, 4);
      const __m128i values = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero), zero);
      __m128i* p = reinterpret_cast<__m128i*>(row + std::size_t(done) * 4);
      _mm_storeu_si128(p, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(p), keep), _mm_sll_epi32(values, toTarget)));
    }
  }
  for (; done < x; ++done) row[std::size_t(done) * 4 + target] = results[done];
  for (; x < width; ++x) onePixel(x, y, sx, sy);
  return true;
}

void ShrinkGrowMatteThread::run() {
  const int sx = clampToInt(std::floor(stepX + 0.5f), 0, width);
  const int sy = clampToInt(std::floor(stepY + 0.5f), 0, height);
  std::vector<uchar> results(fourAtATime ? std::size_t(width) : 0);
  // The other bands read the source byte of this band's rows up to `reach`
  // rows from its ends (their own samples); the rows between are this
  // band's alone, and only there may a pass write whole pixels.
  const int reach = fractional ? clampToInt(std::floor(stepY) + 1.0f, 0, height) : sy;
  for (int y = begin; y < end; ++y) {
    const bool wholePixels = y - begin >= reach && end - 1 - y >= reach;
    if (fourAtATime && rowFourAtATime(y, sx, sy, wholePixels, results.data())) continue;
    for (int x = 0; x < width; ++x) onePixel(x, y, sx, sy);
  }
}

void shrinkGrowMatte(uchar* pixels, float distance, const int size[2], unsigned threadCount, bool withoutLastPass) {
  if (distance == 0.0f || std::isnan(distance)) {
    return;
  }
  const int width = size[0];
  const int height = size[1];
  if (pixels == nullptr || width <= 0 || height <= 0) {
    return;
  }
  const std::vector<Pass> passes = passSchedule(std::fabs(distance), std::max(width, height));
  // The pair is chosen so that the last pass always writes byte 2; no pass
  // reads the byte it writes, so bands can run in parallel in place.
  uchar d = passes.size() % 2 == 1 ? 1 : 2;
  uchar e = passes.size() % 2 == 1 ? 2 : 1;

  std::vector<ShrinkGrowMatteThread> workers(atLeastOne(threadCount));
  cutRefinementBands(workers, height);
  for (ShrinkGrowMatteThread& w : workers) {
    w.pixels = pixels;
    w.shrink = distance < 0.0f;
    w.width = width;
    w.height = height;
  }
  const std::size_t run = passes.size() - (withoutLastPass ? 1 : 0);
  for (std::size_t i = 0; i < run; ++i) {
    if (!passes[i].skip) {
      for (ShrinkGrowMatteThread& w : workers) {
        w.setPass(i == 0 ? 0 : d, e, passes[i].step);
      }
      runThreads(workers, false);
    }
    std::swap(d, e);
  }
}

// ---------------------------------------------------------------------------
// Clip rollback

namespace {

ORV_BEGIN_AVX2
// Byte `ch` of each of eight pixels as a float.
[[gnu::always_inline]] inline __m256 channelOfEight(__m256i v, int ch) {
  return _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(v, 8 * ch), _mm256_set1_epi32(0xFF)));
}

// The rollback's float operations for pixels [i, end) of `pixels` while
// eight fit, lane by lane as the four-lane loop does them, in AVX2 for the
// processors that have it (chosen at run time); returns where it stopped.
int rollbackEight(uchar* pixels, const uchar* viewColours, int i, int end, int matteChannel, int shrunkChannel,
                  int softChannel) {
  const __m256 one = _mm256_set1_ps(1.0f);
  const __m256 zero = _mm256_setzero_ps();
  for (; end - i >= 8; i += 8) {
    uchar* p = pixels + static_cast<std::size_t>(i) * 4;
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256 c = channelOfEight(v, matteChannel);
    const __m256 r = channelOfEight(v, shrunkChannel);
    const __m256 b = channelOfEight(v, softChannel);
    const __m256 difference = _mm256_sub_ps(c, r);
    const __m256 positive = _mm256_cmp_ps(c, zero, _CMP_GT_OS);
    __m256 t = _mm256_or_ps(_mm256_and_ps(positive, _mm256_div_ps(difference, c)),
                            _mm256_andnot_ps(positive, difference));
    t = _mm256_min_ps(_mm256_and_ps(_mm256_cmp_ps(t, zero, _CMP_GT_OS), t), one);
    const __m256 mixed = _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(one, t), c), _mm256_mul_ps(t, b));
    const __m256i value = _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(mixed, zero), _mm256_set1_ps(255.0f)));
    __m256i out;
    if (viewColours != nullptr) {
      const __m256i colours =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(viewColours + static_cast<std::size_t>(i) * 4));
      out = _mm256_or_si256(_mm256_and_si256(colours, _mm256_set1_epi32(0x00FFFFFF)), _mm256_slli_epi32(value, 24));
    } else {
      const __m256i grey =
          _mm256_or_si256(_mm256_or_si256(value, _mm256_slli_epi32(value, 8)), _mm256_slli_epi32(value, 16));
      out = _mm256_or_si256(_mm256_and_si256(v, _mm256_set1_epi32(static_cast<int>(0xFF000000u))), grey);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), out);
  }
  return i;
}
ORV_END_TARGET

}  // namespace

void ShrinkGrowSaveDataThread::run() {
  int i = begin;
  if (fourAtATime) {
    if (eightLanes && cpuHasAvx2()) {
      i = rollbackEight(pixels, viewColours, i, end, matteChannel, shrunkChannel, softChannel);
    }
    // The float operations below, lane by lane: a division only where the
    // matte is above 0 (the others keep the difference), unitOrZero as a
    // comparison that turns NaN and everything up to 0 into +0.
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 zero = _mm_setzero_ps();
    const auto channel = [](__m128i v, int ch) {
      return _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(v, 8 * ch), _mm_set1_epi32(0xFF)));
    };
    for (; end - i >= 4; i += 4) {
      uchar* p = pixels + static_cast<std::size_t>(i) * 4;
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128 c = channel(v, matteChannel);
      const __m128 r = channel(v, shrunkChannel);
      const __m128 b = channel(v, softChannel);
      const __m128 difference = _mm_sub_ps(c, r);
      const __m128 positive = _mm_cmpgt_ps(c, zero);
      __m128 t = _mm_or_ps(_mm_and_ps(positive, _mm_div_ps(difference, c)), _mm_andnot_ps(positive, difference));
      t = _mm_min_ps(_mm_and_ps(_mm_cmpgt_ps(t, zero), t), one);
      const __m128 mixed = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(one, t), c), _mm_mul_ps(t, b));
      const __m128i value = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(mixed, zero), _mm_set1_ps(255.0f)));
      __m128i out;
      if (viewColours != nullptr) {
        const __m128i colours =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(viewColours + static_cast<std::size_t>(i) * 4));
        out = _mm_or_si128(_mm_and_si128(colours, _mm_set1_epi32(0x00FFFFFF)), _mm_slli_epi32(value, 24));
      } else {
        const __m128i grey = _mm_or_si128(_mm_or_si128(value, _mm_slli_epi32(value, 8)), _mm_slli_epi32(value, 16));
        out = _mm_or_si128(_mm_and_si128(v, _mm_set1_epi32(static_cast<int>(0xFF000000u))), grey);
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p), out);
    }
  }
  for (; i < end; ++i) {
    uchar* p = pixels + static_cast<std::size_t>(i) * 4;
    const float c = p[matteChannel];
    const float r = p[shrunkChannel];
    const float b = p[softChannel];
    // The relative drop of the matte under erosion decides how much of the
    // soft matte replaces the hard one.
    float t = c - r;
    if (c > 0.0f) {
      t = t / c;
    }
    t = unitOrZero(t);
    const uchar value = static_cast<uchar>(clampToInt((1.0f - t) * c + t * b, 0, 255));
    if (viewColours != nullptr) {
      const uchar* s = viewColours + static_cast<std::size_t>(i) * 4;
      p[0] = s[0];
      p[1] = s[1];
      p[2] = s[2];
      p[3] = value;
    } else {
      p[0] = value;
      p[1] = value;
      p[2] = value;
    }
  }
}

void applyClipRollback(uchar* pixels, float distance, const int size[2], unsigned threadCount,
                       const uchar* viewColours) {
  const int width = size[0];
  const int height = size[1];
  if (pixels == nullptr || width <= 0 || height <= 0) {
    return;
  }
  shrinkGrowMatte(pixels, -distance, size, threadCount);
  const int count = width * height;
  std::vector<ShrinkGrowSaveDataThread> workers(atLeastOne(threadCount));
  cutRefinementBands(workers, count);
  for (ShrinkGrowSaveDataThread& w : workers) {
    w.pixels = pixels;
    w.viewColours = viewColours;
  }
  runThreads(workers, false);
}

// ---------------------------------------------------------------------------
// Key views

void GenVisualizationThread::run() {
  int i = begin;
  if (fourAtATime && keyView != 0 && keyView != 1 && !(subtract > 0.0f)) {
    // The result view without unmixing: source colours, matte as alpha.
    for (; end - i >= 4; i += 4) {
      uchar* p = destination + static_cast<std::size_t>(i) * 4;
      const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + static_cast<std::size_t>(i) * 4));
      const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i alpha = _mm_slli_epi32(_mm_srli_epi32(m, 16), 24);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                       _mm_or_si128(_mm_and_si128(s, _mm_set1_epi32(0x00FFFFFF)), alpha));
    }
  }
  for (; i < end; ++i) {
    const uchar* s = source + static_cast<std::size_t>(i) * 4;
    uchar* p = destination + static_cast<std::size_t>(i) * 4;
    const uchar m = p[2];
    if (keyView == 0) {
      const uchar level = m == 0 ? 0 : (m == 255 ? 255 : 128);
      p[0] = level;
      p[1] = level;
      p[2] = level;
      p[3] = 255;
    } else if (keyView == 1) {
      p[0] = m;
      p[1] = m;
      p[3] = 255;
    } else {
      p[0] = s[0];
      p[1] = s[1];
      p[2] = s[2];
      p[3] = m;
      if (subtract > 0.0f && m >= 1 && m <= 254) {
        // Undo the mix alpha x c + (1 - alpha) x key of an edge pixel.
        const float alpha = static_cast<float>(m) * kByteToUnit;
        const float keys[3] = {keyBlue, keyGreen, keyRed};
        for (int ch = 0; ch < 3; ++ch) {
          const float c = static_cast<float>(s[ch]) * kByteToUnit;
          float unmixed = c * (1.0f - subtract) + subtract * (c - (1.0f - alpha) * keys[ch]) / alpha;
          unmixed = unitOrZero(unmixed);
          p[ch] = static_cast<uchar>(clampToInt(unmixed * 255.0f, 0, 255));
        }
      }
    }
  }
}

void generateKeyView(const OvAbstractImage* source, OvAbstractImage* destination, int keyView, float subtract,
                     const GLSL::vec3& keyRgb, unsigned threadCount) {
  if (source == nullptr || destination == nullptr) {
    return;
  }
  const int width = destination->width();
  const int height = destination->height();
  if (width <= 0 || height <= 0 || source->width() != width || source->height() != height) {
    return;
  }
  const int count = width * height;
  std::vector<GenVisualizationThread> workers(atLeastOne(threadCount));
  cutRefinementBands(workers, count);
  for (GenVisualizationThread& w : workers) {
    w.source = pixelData(*source);
    w.destination = pixelData(*destination);
    w.keyView = keyView;
    w.subtract = subtract;
    w.keyRed = keyRgb.x;
    w.keyGreen = keyRgb.y;
    w.keyBlue = keyRgb.z;
  }
  runThreads(workers, false);
}

// ---------------------------------------------------------------------------
// Edge colour recovery

void RecoverEdgeColorThread::setPass(uchar* passSource, uchar* passTarget, float step) {
  source = passSource;
  target = passTarget;
  stepX = step;
  stepY = step;
}

void RecoverEdgeColorThread::run() {
  switch (mode) {
    case 0:
      erodePass();
      break;
    case 1:
      propagateRows();
      break;
    case 2:
      propagateColumns();
      break;
    case 3:
      extendColumns();
      break;
    default:
      break;
  }
}

void RecoverEdgeColorThread::erodePass() {
  const int sx = clampToInt(stepX + 0.5f, 0, width);
  const int sy = clampToInt(stepY + 0.5f, 0, height);
  auto alpha = [&](int x, int y) -> int { return source[refinementPixelIndex(x, y, width) + 3]; };
  for (int y = begin; y < end; ++y) {
    for (int x = 0; x < width; ++x) {
      const int a = alpha(x, y);
      uchar& out = target[refinementPixelIndex(x, y, width) + 3];
      if (shrink ? a == 0 : a == 255) {
        out = static_cast<uchar>(a);
        continue;
      }
      // A neighbour outside the image is the pixel itself; minima only.
      int m = a;
      if (x - sx >= 0) m = std::min(m, alpha(x - sx, y));
      if (x + sx < width) m = std::min(m, alpha(x + sx, y));
      if (y - sy >= 0) m = std::min(m, alpha(x, y - sy));
      if (y + sy < height) m = std::min(m, alpha(x, y + sy));
      out = static_cast<uchar>(m);
    }
  }
}

namespace {

// The state a propagation scan carries: the colour of the last seed, the
// distance from it, and the count of fully transparent pixels crossed.
struct Scan {
  uchar colour[3] = {0, 0, 0};
  uchar n = 0;
  int gaps = 0;

  void take(const uchar* from) { std::memcpy(colour, from, 3); }
  void give(uchar* to) const { std::memcpy(to, colour, 3); }

  // Tested after the pixel got its colour, so the last gap pixel within
  // reach + 1 is still coloured.
  void gapRule(uchar imageAlpha, int reach) {
    if (imageAlpha == 0) {
      ++gaps;
      if (gaps > reach) {
        n = 0;
      }
    }
  }
};

// One pixel of a propagation scan. A pixel the carrier covers seeds the scan
// with the image's colour; one it does not cover takes the carried colour
// when no scan reached it yet, or when this scan's seed is nearer (the
// distance recorded first stays). mark[0] is the distance, mark[3] whether a
// scan reached the pixel.
inline void propagateStep(Scan& scan, const uchar* image, uchar* carrier, uchar* mark, int reach) {
  if (carrier[3] != 0) {
    scan.take(image);
    scan.give(carrier);
    scan.n = 1;
    scan.gaps = 0;
    mark[0] = 0;
    mark[3] = 255;
  } else if (scan.n != 0) {
    if (mark[3] == 0) {
      scan.give(carrier);
      mark[3] = 255;
      mark[0] = scan.n;
    } else if (scan.n < mark[0]) {
      scan.give(carrier);
    }
    scan.n = saturatingIncrement(scan.n);
  }
  scan.gapRule(image[3], reach);
}

}  // namespace

void RecoverEdgeColorThread::propagateRows() {
  for (int y = begin; y < end; ++y) {
    const std::size_t row = refinementPixelIndex(0, y, width);
    uchar* image = source + row;
    uchar* carrier = target + row;
    uchar* mark = marks + row;

    Scan scan;
    for (int x = 0; x < width; ++x) {
      const std::size_t i = static_cast<std::size_t>(x) * 4;
      // The rows scan first: nothing has reached any pixel yet.
      mark[i + 3] = 0;
      propagateStep(scan, image + i, carrier + i, mark + i, reach);
    }

    scan = Scan();
    for (int x = width - 1; x >= 0; --x) {
      const std::size_t i = static_cast<std::size_t>(x) * 4;
      propagateStep(scan, image + i, carrier + i, mark + i, reach);
    }
  }
}

void RecoverEdgeColorThread::extendColumns() {
  for (int x = begin; x < end; ++x) {
    Scan scan;
    for (int y = 0; y < height; ++y) {
      const std::size_t i = refinementPixelIndex(x, y, width);
      marks[i + 1] = 0;
      if (marks[i + 3] != 0) {
        scan.take(target + i);
        // Wraps as a byte: a distance of 255 ends the extension.
        scan.n = static_cast<uchar>(marks[i] + 1);
        marks[i + 1] = 255;
        scan.gaps = 0;
      } else if (scan.n != 0) {
        scan.give(target + i);
        marks[i + 1] = 255;
        marks[i] = scan.n;
        scan.n = saturatingIncrement(scan.n);
      }
      scan.gapRule(source[i + 3], reach);
    }

    scan = Scan();
    for (int y = height - 1; y >= 0; --y) {
      const std::size_t i = refinementPixelIndex(x, y, width);
      if (target[i + 3] != 0) {
        scan.take(target + i);
        scan.n = static_cast<uchar>(marks[i] + 1);
        marks[i + 1] = 255;
        scan.gaps = 0;
      } else if (scan.n != 0) {
        if (marks[i + 1] == 0) {
          scan.give(target + i);
          marks[i + 1] = 255;
          marks[i] = scan.n;
        } else if (scan.n < marks[i]) {
          scan.give(target + i);
        }
        scan.n = saturatingIncrement(scan.n);
      }
      if (marks[i + 1] != 0) {
        marks[i + 3] = 255;
      }
      scan.gapRule(source[i + 3], reach);
    }
  }
}

void RecoverEdgeColorThread::propagateColumns() {
  auto step = [&](Scan& scan, std::size_t i) { propagateStep(scan, source + i, target + i, marks + i, reach); };

  for (int x = begin; x < end; ++x) {
    Scan scan;
    for (int y = 0; y < height; ++y) {
      step(scan, refinementPixelIndex(x, y, width));
    }
    scan = Scan();
    for (int y = height - 1; y >= 0; --y) {
      const std::size_t i = refinementPixelIndex(x, y, width);
      step(scan, i);
      // Only pixels some scan reached take a carried colour; the others keep
      // their own rather than turning black under an alpha they still have.
      if (marks[i + 3] != 0) {
        std::memcpy(source + i, target + i, 3);
      }
      target[i + 3] = source[i + 3];
    }
  }
}

void erodeAlpha(uchar* source, uchar* bufferA, uchar* bufferB, bool* resultInA, float distance, const int size[2],
                unsigned threadCount) {
  const int width = size[0];
  const int height = size[1];
  if (source == nullptr || width <= 0 || height <= 0 || std::isnan(distance)) {
    return;
  }
  const std::vector<Pass> passes = passSchedule(std::fabs(distance), std::max(width, height));
  std::vector<RecoverEdgeColorThread> workers(atLeastOne(threadCount));
  cutRefinementBands(workers, height);
  for (RecoverEdgeColorThread& w : workers) {
    w.shrink = distance < 0.0f;
    w.width = width;
    w.height = height;
    w.mode = 0;
  }
  uchar* read = source;
  bool wroteA = false;
  for (std::size_t i = 0; i < passes.size(); ++i) {
    uchar* write = i % 2 == 0 ? bufferB : bufferA;
    if (!passes[i].skip) {
      for (RecoverEdgeColorThread& w : workers) {
        w.setPass(read, write, passes[i].step);
      }
      runThreads(workers, false);
    }
    wroteA = write == bufferA;
    read = write;
  }
  if (resultInA != nullptr) {
    *resultInA = wroteA;
  }
}

void runEdgeColorRecovery(uchar* pixels, float distance, const int size[2], unsigned threadCount) {
  if (distance == 0.0f || std::isnan(distance)) {
    return;
  }
  const int width = size[0];
  const int height = size[1];
  if (pixels == nullptr || width <= 0 || height <= 0) {
    return;
  }
  const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  std::vector<uchar> bufferA(bytes, 0);
  std::vector<uchar> bufferB(bytes, 0);
  for (std::size_t i = 3; i < bytes; i += 4) {
    bufferA[i] = 255;
    bufferB[i] = 255;
  }
  bool inA = false;
  erodeAlpha(pixels, bufferA.data(), bufferB.data(), &inA, -distance, size, threadCount);
  uchar* carrier = inA ? bufferA.data() : bufferB.data();
  uchar* marks = inA ? bufferB.data() : bufferA.data();
  // The gap count is an int and never exceeds a row or column, so any reach
  // beyond the image behaves alike.
  const int reach = clampToInt(2.0f * distance, -ChainData::kMaxLength, ChainData::kMaxLength);

  std::vector<RecoverEdgeColorThread> workers(atLeastOne(threadCount));
  for (RecoverEdgeColorThread& w : workers) {
    w.source = pixels;
    w.target = carrier;
    w.marks = marks;
    w.width = width;
    w.height = height;
    w.reach = reach;
  }
  cutRefinementBands(workers, height);
  for (RecoverEdgeColorThread& w : workers) {
    w.mode = 1;
  }
  runThreads(workers, false);

  cutRefinementBands(workers, width);  // column bands, cut the same way
  for (int mode : {3, 2}) {
    for (RecoverEdgeColorThread& w : workers) {
      w.mode = mode;
    }
    runThreads(workers, false);
  }
}

}  // namespace orv::image
