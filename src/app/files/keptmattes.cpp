#include <emmintrin.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <vector>

#include "app/files/layersource.h"
#include "imaging/core/imagelayout.h"
#include "imaging/core/thread.h"

namespace mtr::app {

using orv::image::OvImage8;
using orv::image::OvImage8Ptr;
using orv::image::uchar;

// The alpha of a keyed image, in bands of rows coded one by one (so that the
// workers code and decode them side by side): a control byte c below 128 is
// followed by c + 1 literal values, one of 128 and above by a single value
// repeated c - 125 times (3 to 130). A key's alpha is long runs of 0 and 255
// with soft edges between them: a 24-megapixel photo's comes to a few
// hundred kilobytes.
struct KeptMattes::PackedAlpha {
  int width = 0;
  int height = 0;
  std::vector<std::vector<uchar>> bands;
};

namespace {

// Bands enough for every worker; a band is at least a row.
constexpr int kMaxBands = 64;
constexpr int kLongestLiteral = 128;
constexpr int kShortestRun = 3;
constexpr int kLongestRun = 130;
// runStarts below looks two pixels ahead.
static_assert(kShortestRun == 3);

int bandCount(int height) { return std::min(height, kMaxBands); }

int bandTop(int height, int bands, int band) {
  return int(std::int64_t(height) * band / bands);
}

// Whether `keyed` can be packed against `source`: the same layout, four
// bytes a pixel in packed rows.
bool packable(const OvImage8& keyed, const OvImage8& source) {
  return orv::image::isSameImageLayout(keyed, source) && keyed.pixelType() == orv::image::kPixelType8 &&
         keyed.format() == orv::image::kFormatBGRA && keyed.width() > 0 && keyed.height() > 0 &&
         keyed.stride() == keyed.width() * 4 && source.stride() == source.width() * 4;
}

// Whether every pixel's colour (the three bytes before its alpha) in
// `keyed` is the one in `source`, over `count` pixels. Four pixels a step:
// a camera photo's key is packed on the way to the next photo's key, which
// waits for it.
bool sameColours(const uchar* keyed, const uchar* source, std::size_t count) {
  const __m128i colours = _mm_set1_epi32(0x00ffffff);
  __m128i differ = _mm_setzero_si128();
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i*>(keyed + 4 * i));
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 4 * i));
    differ = _mm_or_si128(differ, _mm_xor_si128(k, s));
  }
  differ = _mm_and_si128(differ, colours);
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(differ, _mm_setzero_si128())) != 0xffff) return false;
  for (; i < count; ++i) {
    if (std::memcmp(keyed + 4 * i, source + 4 * i, 3) != 0) return false;
  }
  return true;
}

// How many pixels from `i` on, before `end`, have the alpha of pixel `i`
// (at least 1): four a step over the long runs of 0 and 255.
std::size_t runFrom(const uchar* keyed, std::size_t i, std::size_t end) {
  const uchar value = keyed[4 * i + 3];
  const __m128i wanted = _mm_set1_epi32(value);
  std::size_t j = i + 1;
  for (; j + 4 <= end; j += 4) {
    const __m128i alphas = _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(keyed + 4 * j)), 24);
    const int same = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(alphas, wanted)));
    if (same != 0xf) return j + std::size_t(__builtin_ctz(unsigned(~same))) - i;
  }
  while (j < end && keyed[4 * j + 3] == value) ++j;
  return j - i;
}

// Codes the alpha of `count` pixels from `keyed` into `out`; false when a
// pixel's colour is not the source's.
bool packBand(const uchar* keyed, const uchar* source, std::size_t count, std::vector<uchar>& out) {
  if (!sameColours(keyed, source, count)) return false;
  const auto alpha = [keyed](std::size_t i) { return keyed[4 * i + 3]; };
  const auto runAt = [&](std::size_t i) { return runFrom(keyed, i, std::min(count, i + std::size_t(kLongestRun))); };
  // Whether a run worth coding as one starts at `i`.
  const auto runStarts = [&](std::size_t i) {
    return i + std::size_t(kShortestRun) <= count && alpha(i + 1) == alpha(i) && alpha(i + 2) == alpha(i);
  };
  std::size_t i = 0;
  while (i < count) {
    const std::size_t run = runAt(i);
    if (run >= std::size_t(kShortestRun)) {
      out.push_back(uchar(128 + run - kShortestRun));
      out.push_back(alpha(i));
      i += run;
      continue;
    }
    // Literal values up to the next run worth coding as one.
    const std::size_t start = i;
    while (i < count && i - start < std::size_t(kLongestLiteral) && (i == start || !runStarts(i))) ++i;
    out.push_back(uchar(i - start - 1));
    for (std::size_t k = start; k < i; ++k) out.push_back(alpha(k));
  }
  return true;
}

// Writes the alpha of `count` pixels from `code` into `keyed`; false when
// the code does not hold exactly that many.
bool unpackBand(const std::vector<uchar>& code, uchar* keyed, std::size_t count) {
  std::size_t at = 0;
  std::size_t i = 0;
  while (at < code.size()) {
    const uchar control = code[at++];
    if (control >= 128) {
      const std::size_t run = std::size_t(control) - 128 + kShortestRun;
      if (at >= code.size() || i + run > count) return false;
      const uchar value = code[at++];
      for (std::size_t k = 0; k < run; ++k) keyed[4 * (i + k) + 3] = value;
      i += run;
    } else {
      const std::size_t length = std::size_t(control) + 1;
      if (at + length > code.size() || i + length > count) return false;
      for (std::size_t k = 0; k < length; ++k) keyed[4 * (i + k) + 3] = code[at + k];
      at += length;
      i += length;
    }
  }
  return i == count;
}

// The packed alpha of `keyed`, or null when its colours are not those of
// `source` or memory ran out.
std::shared_ptr<const KeptMattes::PackedAlpha> packAlpha(const OvImage8& keyed, const OvImage8& source) {
  if (!packable(keyed, source)) return nullptr;
  auto packed = std::make_shared<KeptMattes::PackedAlpha>();
  packed->width = keyed.width();
  packed->height = keyed.height();
  const int bands = bandCount(packed->height);
  packed->bands.resize(std::size_t(bands));
  std::atomic<bool> failed{false};
  orv::image::ThreadedForLoop_SE(bands, orv::image::workerCount(), [&](int begin, int end) {
    for (int b = begin; b < end && !failed; ++b) {
      const std::size_t first = std::size_t(bandTop(packed->height, bands, b)) * std::size_t(packed->width);
      const std::size_t last = std::size_t(bandTop(packed->height, bands, b + 1)) * std::size_t(packed->width);
      try {
        if (!packBand(keyed.data() + 4 * first, source.data() + 4 * first, last - first, packed->bands[std::size_t(b)])) {
          failed = true;
        }
        packed->bands[std::size_t(b)].shrink_to_fit();
      } catch (const std::bad_alloc&) {
        failed = true;
      }
    }
  });
  if (failed) return nullptr;
  return packed;
}

// The keyed image again: the source's colours with the packed alpha; null
// when the two do not fit together or memory ran out.
OvImage8Ptr unpackAlpha(const OvImage8& source, const KeptMattes::PackedAlpha& packed) {
  if (source.width() != packed.width || source.height() != packed.height ||
      source.format() != orv::image::kFormatBGRA || source.stride() != source.width() * 4 ||
      int(packed.bands.size()) != bandCount(packed.height)) {
    return nullptr;
  }
  OvImage8Ptr keyed;
  try {
    keyed = std::make_shared<OvImage8>(packed.width, packed.height, source.format(), false);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  const int bands = int(packed.bands.size());
  std::atomic<bool> failed{false};
  orv::image::ThreadedForLoop_SE(bands, orv::image::workerCount(), [&](int begin, int end) {
    for (int b = begin; b < end; ++b) {
      const std::size_t first = std::size_t(bandTop(packed.height, bands, b)) * std::size_t(packed.width);
      const std::size_t last = std::size_t(bandTop(packed.height, bands, b + 1)) * std::size_t(packed.width);
      std::memcpy(keyed->data() + 4 * first, source.data() + 4 * first, 4 * (last - first));
      if (!unpackBand(packed.bands[std::size_t(b)], keyed->data() + 4 * first, last - first)) failed = true;
    }
  });
  if (failed) return nullptr;
  return keyed;
}

}  // namespace

void KeptMattes::setKept(bool kept) {
  QHash<int, Slot> dropped;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_kept = kept;
  if (!kept) dropped.swap(m_byLevel);
}

void KeptMattes::park(int level, Matte matte) {
  Slot dropped;
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_kept) {
    dropped.matte = std::move(matte);
    return;
  }
  Slot& slot = m_byLevel[level];
  dropped = std::move(slot);
  slot = Slot{std::move(matte), nullptr};
}

bool KeptMattes::take(int level, const OvImage8Ptr& source, Matte& out) {
  const std::lock_guard<std::mutex> packing(m_packing);
  Slot slot;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_byLevel.find(level);
    if (it == m_byLevel.end() || !source || it->matte.source != source || (!it->matte.keyed && !it->alpha)) {
      return false;
    }
    slot = std::move(*it);
    m_byLevel.erase(it);
  }
  if (slot.alpha) {
    slot.matte.keyed = unpackAlpha(*slot.matte.source, *slot.alpha);
    if (!slot.matte.keyed) return false;
  }
  out = std::move(slot.matte);
  return true;
}

void KeptMattes::pack() {
  const std::lock_guard<std::mutex> packing(m_packing);
  struct Work {
    int level;
    OvImage8Ptr source;
    OvImage8Ptr keyed;
    std::shared_ptr<const PackedAlpha> alpha;
  };
  std::vector<Work> work;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_byLevel.cbegin(); it != m_byLevel.cend(); ++it) {
      if (!it->alpha && it->matte.keyed && it->matte.source) {
        work.push_back(Work{it.key(), it->matte.source, it->matte.keyed, nullptr});
      }
    }
  }
  // Read without the lock: nothing writes a parked image, and take(), which
  // hands one to the render, waits for this.
  for (Work& w : work) w.alpha = packAlpha(*w.keyed, *w.source);
  std::vector<OvImage8Ptr> released;
  std::lock_guard<std::mutex> lock(m_mutex);
  for (Work& w : work) {
    const auto it = m_byLevel.find(w.level);
    if (!w.alpha || it == m_byLevel.end() || it->alpha || it->matte.keyed != w.keyed || it->matte.source != w.source) {
      continue;
    }
    released.push_back(std::move(it->matte.keyed));
    it->alpha = std::move(w.alpha);
  }
}

void KeptMattes::unpack() {
  const std::lock_guard<std::mutex> packing(m_packing);
  struct Work {
    int level;
    OvImage8Ptr source;
    std::shared_ptr<const PackedAlpha> alpha;
    OvImage8Ptr keyed;
  };
  std::vector<Work> work;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_byLevel.cbegin(); it != m_byLevel.cend(); ++it) {
      if (it->alpha && it->matte.source) work.push_back(Work{it.key(), it->matte.source, it->alpha, nullptr});
    }
  }
  for (Work& w : work) w.keyed = unpackAlpha(*w.source, *w.alpha);
  std::vector<Slot> dropped;
  std::lock_guard<std::mutex> lock(m_mutex);
  for (Work& w : work) {
    const auto it = m_byLevel.find(w.level);
    if (it == m_byLevel.end() || it->alpha != w.alpha || it->matte.source != w.source) continue;
    if (!w.keyed) {
      // What cannot be made again is of no use parked.
      dropped.push_back(std::move(*it));
      m_byLevel.erase(it);
      continue;
    }
    it->matte.keyed = std::move(w.keyed);
    it->alpha.reset();
  }
}

void KeptMattes::clear() {
  QHash<int, Slot> dropped;
  std::lock_guard<std::mutex> lock(m_mutex);
  dropped.swap(m_byLevel);
}

int KeptMattes::count() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return int(m_byLevel.size());
}

int KeptMattes::packedCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return int(std::count_if(m_byLevel.cbegin(), m_byLevel.cend(), [](const Slot& slot) { return bool(slot.alpha); }));
}

std::int64_t KeptMattes::packableBytes() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::int64_t bytes = 0;
  for (const Slot& slot : m_byLevel) {
    if (!slot.alpha && slot.matte.keyed && slot.matte.source && packable(*slot.matte.keyed, *slot.matte.source)) {
      bytes += std::int64_t(slot.matte.keyed->byteSize());
    }
  }
  return bytes;
}

}  // namespace mtr::app
