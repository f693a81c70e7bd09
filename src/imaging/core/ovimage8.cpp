#include "imaging/core/ovimage8.h"

#include "imaging/core/thread.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <typeindex>
#include <typeinfo>

namespace orv::image {

struct OvImage8::ImageDescriptor {
  bool owns = false;
  uchar* data = nullptr;
  int width = 0;
  int height = 0;
  int pixelType = kPixelType8;
  int format = 0;
  int stride = 0;
  std::uint32_t byteSize = 0;
  std::uint32_t capacity = 0;
};

namespace {

// Sizes in 64 bits: 4 x width x height overflows 32 bits long before memory runs out.
std::uint32_t checkedByteSize(int width, int height) {
  if (width < 0 || height < 0) {
    throw std::invalid_argument("negative image size");
  }
  const std::int64_t bytes = std::int64_t(4) * width * height;
  if (bytes > OvImage8::kMaxByteSize) {
    throw std::bad_alloc();
  }
  return static_cast<std::uint32_t>(bytes);
}

// Below this the heap serves: the preview's buffers (a quarter of the
// screen's pixels, about 2 MB) come back from it already touched. From here
// on a buffer is a mapping of its own, in huge pages where the system gives
// them. A fresh mapping's pages are zero already, so a cleared buffer costs
// nothing when it is made, and each page is first touched (and zeroed by the
// kernel) by the worker that writes it. Left on the heap, a 6-megapixel
// render's buffers were zero-filled page by page on the calling thread while
// the workers waited: per pixel it cost 1.7 times a 24-megapixel one.
constexpr std::size_t kMappedFrom = kPixelMemoryMappedFrom;

// Mappings given back are kept for the next buffers: a render, a batch's
// next photo or the photo switched back to asks for the same sizes again,
// and a fresh mapping of each cost a fifth of a batch's processor time in
// the kernel (faults, zeroing every page, unmapping with every worker's
// address cache flushed). A kept mapping serves a buffer of its size or a
// little smaller (a photo's buffers beside its render's, which has a margin),
// so that the sizes a render needs at different moments share mappings
// instead of each keeping its own. A kept buffer asked for cleared is
// cleared by the pool's workers, a slice each.
//
// The store is a few slots of atomic words, not a list under a mutex: the
// image library takes no locks, and a buffer is given back on whichever
// thread drops the last image (a worker, the encoder, the GUI thread). A
// slot holds one mapping's page number and page count in one word, so it is
// filled and emptied by a single compare-and-swap. A mapping lent for a
// smaller buffer is noted in a second table of such words, so that its
// release, which names the buffer's size, finds the mapping's. A full store
// or the byte cap reached sends the buffer back to the system as before.
constexpr int kKeptSlots = 16;
constexpr int kLentSlots = 64;
// At most this much is kept: three of a 24-megapixel render's pictures with
// their margins. A photo shown after another gives back the other's source
// and key, and its own decode and key ask for two such pictures again; with
// room for two only, one went back to the system and came again fresh, its
// every page faulted and cleared while the new photo waited for its key.
constexpr std::int64_t kKeptBytesCap = std::int64_t(384) << 20;
// Nor is more kept than the buffers lent out have needed at once, less what
// they hold now: what is kept then never raises the process's peak above
// the one its own work set. Kept freely, up to the cap, it did: a batch's
// render frees its pictures while the encoder and the next photo's decode
// still hold theirs, and 180 MB kept from one photo for the next stood on
// top of the next one's highest moment. The high-water mark is lowered to
// what is lent when the pool has been idle (see releaseIdlePixelMemory), so
// that a burst of work long past does not lend its room to the next.
// A kept mapping serves a buffer down to this fraction of its size (in
// 1/16ths): a 24-megapixel photo's buffers and its render's with margins.
constexpr std::uint64_t kLendFromSixteenths = 13;
constexpr int kPageCountBits = 20;  // 2 GiB in 4 KiB pages fits with room
constexpr std::uint64_t kPageCountMask = (std::uint64_t(1) << kPageCountBits) - 1;
// The bytes a clearing slice of the workers zeroes.
constexpr std::size_t kClearSlice = std::size_t(1) << 20;

std::atomic<std::uint64_t> keptSlots[kKeptSlots];
// When each slot was filled, in steady-clock milliseconds; read only to find
// mappings nobody asked for a while, so a stale value costs a reuse at most.
std::atomic<std::int64_t> keptSince[kKeptSlots];
std::atomic<std::int64_t> keptBytes{0};
// Bytes of the mappings lent out now, the most lent at once since the pool
// was last idle, and when a mapping was last asked for.
std::atomic<std::int64_t> lentBytes{0};
std::atomic<std::int64_t> lentHighWater{0};
std::atomic<std::int64_t> lastRequest{0};
// Mappings lent out for a smaller buffer than their own.
std::atomic<std::uint64_t> lentSlots[kLentSlots];

std::size_t pageSize() {
  static const std::size_t size = [] {
    const long value = sysconf(_SC_PAGESIZE);
    return value > 0 ? std::size_t(value) : std::size_t(4096);
  }();
  return size;
}

std::uint64_t pagesOf(std::size_t bytes) { return (bytes + pageSize() - 1) / pageSize(); }

std::uint64_t packed(const void* data, std::uint64_t pages) {
  return (reinterpret_cast<std::uintptr_t>(data) / pageSize()) << kPageCountBits | pages;
}
uchar* addressOf(std::uint64_t value) { return reinterpret_cast<uchar*>((value >> kPageCountBits) * pageSize()); }
std::uint64_t pagesIn(std::uint64_t value) { return value & kPageCountMask; }
bool packable(const void* data, std::uint64_t pages) {
  return pages <= kPageCountMask && reinterpret_cast<std::uintptr_t>(data) / pageSize() <=
                                        (~std::uint64_t(0) >> kPageCountBits);
}

std::int64_t nowMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool claimEmpty(std::atomic<std::uint64_t>* table, int count, std::uint64_t value, int* index = nullptr) {
  for (int i = 0; i < count; ++i) {
    std::uint64_t empty = 0;
    if (table[i].compare_exchange_strong(empty, value, std::memory_order_acq_rel)) {
      if (index) *index = i;
      return true;
    }
  }
  return false;
}

bool keep(uchar* data, std::uint64_t pages);

// The smallest kept mapping that serves `pages` pages, or null. One lent
// for a smaller buffer than its own is noted in the lent table once it is
// ours (so that a note never outlives its mapping); when the table is
// full, the mapping goes back and a fresh one serves.
uchar* takeKept(std::uint64_t pages, std::uint64_t* taken) {
  for (;;) {
    if (keptBytes.load(std::memory_order_relaxed) == 0) return nullptr;
    int best = -1;
    std::uint64_t bestValue = 0;
    for (int i = 0; i < kKeptSlots; ++i) {
      const std::uint64_t value = keptSlots[i].load(std::memory_order_acquire);
      const std::uint64_t own = pagesIn(value);
      if (value == 0 || own < pages || own * kLendFromSixteenths > pages * 16) continue;
      if (best < 0 || own < pagesIn(bestValue)) {
        best = i;
        bestValue = value;
      }
    }
    if (best < 0) return nullptr;
    if (!keptSlots[best].compare_exchange_strong(bestValue, 0, std::memory_order_acq_rel)) continue;
    const std::uint64_t own = pagesIn(bestValue);
    keptBytes.fetch_sub(std::int64_t(own * pageSize()), std::memory_order_relaxed);
    uchar* data = addressOf(bestValue);
    if (own == pages || claimEmpty(lentSlots, kLentSlots, bestValue)) {
      *taken = own;
      return data;
    }
    if (!keep(data, own)) munmap(data, own * pageSize());
    return nullptr;
  }
}

// The pages of the mapping at `data`, given back for a buffer of `bytes`:
// the mapping's own count when it was lent for a smaller buffer.
std::uint64_t mappedPages(uchar* data, std::size_t bytes) {
  const std::uint64_t page = reinterpret_cast<std::uintptr_t>(data) / pageSize();
  for (std::atomic<std::uint64_t>& lent : lentSlots) {
    std::uint64_t value = lent.load(std::memory_order_acquire);
    if (value != 0 && value >> kPageCountBits == page && lent.compare_exchange_strong(value, 0)) {
      return pagesIn(value);
    }
  }
  return pagesOf(bytes);
}

// Keeps the mapping for reuse; false when there is no room for it.
bool keep(uchar* data, std::uint64_t pages) {
  if (!packable(data, pages)) return false;
  const std::int64_t length = std::int64_t(pages * pageSize());
  const std::int64_t kept = keptBytes.fetch_add(length, std::memory_order_relaxed) + length;
  if (kept > kKeptBytesCap ||
      kept + lentBytes.load(std::memory_order_relaxed) > lentHighWater.load(std::memory_order_relaxed)) {
    keptBytes.fetch_sub(length, std::memory_order_relaxed);
    return false;
  }
  int slot = -1;
  if (claimEmpty(keptSlots, kKeptSlots, packed(data, pages), &slot)) {
    keptSince[slot].store(nowMilliseconds(), std::memory_order_relaxed);
    return true;
  }
  keptBytes.fetch_sub(length, std::memory_order_relaxed);
  return false;
}

void noteLent(std::uint64_t pages) {
  const std::int64_t lent = lentBytes.fetch_add(std::int64_t(pages * pageSize()), std::memory_order_relaxed) +
                            std::int64_t(pages * pageSize());
  std::int64_t high = lentHighWater.load(std::memory_order_relaxed);
  while (lent > high && !lentHighWater.compare_exchange_weak(high, lent, std::memory_order_relaxed)) {
  }
}

// Gives the longest-kept mapping back to the system: its bytes, 0 when
// another thread took it first, -1 when nothing is kept.
std::int64_t releaseOldestKept() noexcept {
  int oldest = -1;
  std::uint64_t oldestValue = 0;
  for (int i = 0; i < kKeptSlots; ++i) {
    const std::uint64_t value = keptSlots[i].load(std::memory_order_acquire);
    if (value != 0 && (oldest < 0 || keptSince[i].load(std::memory_order_relaxed) <
                                         keptSince[oldest].load(std::memory_order_relaxed))) {
      oldest = i;
      oldestValue = value;
    }
  }
  if (oldest < 0) return -1;
  if (!keptSlots[oldest].compare_exchange_strong(oldestValue, 0, std::memory_order_acq_rel)) return 0;
  const std::int64_t bytes = std::int64_t(pagesIn(oldestValue) * pageSize());
  keptBytes.fetch_sub(bytes, std::memory_order_relaxed);
  munmap(addressOf(oldestValue), pagesIn(oldestValue) * pageSize());
  return bytes;
}

// Gives back the longest-kept mappings until a fresh mapping of `bytes`
// beside what is kept stays within what the lent buffers have needed (or
// would set a new mark of their own).
void makeRoomFor(std::size_t bytes) {
  for (;;) {
    const std::int64_t kept = keptBytes.load(std::memory_order_relaxed);
    const std::int64_t lent = lentBytes.load(std::memory_order_relaxed) + std::int64_t(bytes);
    if (kept == 0 || lent + kept <= std::max(lent, lentHighWater.load(std::memory_order_relaxed))) return;
    if (releaseOldestKept() < 0) return;
  }
}

void clearOnWorkers(uchar* data, std::size_t bytes) {
  const int slices = int((bytes + kClearSlice - 1) / kClearSlice);
  ThreadedForLoop_SE(slices, workerCount(), [data, bytes](int begin, int end) {
    const std::size_t from = std::size_t(begin) * kClearSlice;
    const std::size_t to = std::min(bytes, std::size_t(end) * kClearSlice);
    std::memset(data + from, 0, to - from);
  });
}

}  // namespace

uchar* allocatePixelMemory(std::size_t bytes, bool clear) {
  if (bytes < kMappedFrom) {
    return clear ? new uchar[bytes]() : new uchar[bytes];
  }
  lastRequest.store(nowMilliseconds(), std::memory_order_relaxed);
  std::uint64_t taken = 0;
  if (uchar* kept = takeKept(pagesOf(bytes), &taken)) {
    noteLent(taken);
    if (clear) clearOnWorkers(kept, bytes);
    return kept;
  }
  makeRoomFor(bytes);
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) {
    // What is kept may be what the system lacks.
    releaseKeptPixelMemory();
    p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
  }
#ifdef MADV_HUGEPAGE
  madvise(p, bytes, MADV_HUGEPAGE);  // advice only: a refusal changes nothing
#endif
  noteLent(pagesOf(bytes));
  return static_cast<uchar*>(p);
}

namespace {

void releaseMemory(uchar* data, std::size_t bytes, bool mayKeep) noexcept {
  if (data == nullptr) {
    return;
  }
  if (bytes < kMappedFrom) {
    delete[] data;
  } else {
    const std::uint64_t pages = mappedPages(data, bytes);
    lentBytes.fetch_sub(std::int64_t(pages * pageSize()), std::memory_order_relaxed);
    if (!mayKeep || !keep(data, pages)) {
      munmap(data, pages * pageSize());
    }
  }
}

}  // namespace

void releasePixelMemory(uchar* data, std::size_t bytes) noexcept { releaseMemory(data, bytes, true); }

void clearPixelMemory(uchar* data, std::size_t bytes) {
  if (data == nullptr || bytes == 0) return;
  if (bytes < kMappedFrom) {
    std::memset(data, 0, bytes);
  } else {
    clearOnWorkers(data, bytes);
  }
}

void releasePixelMemoryUnkept(uchar* data, std::size_t bytes) noexcept { releaseMemory(data, bytes, false); }

void populatePixelMemory(const uchar* data, std::size_t bytes) noexcept {
#ifdef MADV_POPULATE_WRITE
  if (data == nullptr || bytes < kMappedFrom) return;
  const std::size_t page = pageSize();
  auto* from = reinterpret_cast<uchar*>(reinterpret_cast<std::uintptr_t>(data) & ~(std::uintptr_t(page) - 1));
  const uchar* end = data + bytes;
  // In steps, so that a thread that maps or grows its heap meanwhile waits
  // for one step, not for the whole picture.
  constexpr std::size_t kStep = std::size_t(2) << 20;
  while (from < end) {
    const std::size_t length = std::min<std::size_t>(kStep, std::size_t(end - from));
    // A system without it (older than 5.14) only leaves the faults to the
    // first touch, as before.
    if (madvise(from, length, MADV_POPULATE_WRITE) != 0) return;
    from += length;
  }
#else
  (void)data;
  (void)bytes;
#endif
}

void releaseIdlePixelMemory(int idleMilliseconds) noexcept {
  const std::int64_t now = nowMilliseconds();
  // Idle, the pool starts its mark again from what its buffers hold.
  if (now - lastRequest.load(std::memory_order_relaxed) >= std::int64_t(idleMilliseconds)) {
    lentHighWater.store(lentBytes.load(std::memory_order_relaxed), std::memory_order_relaxed);
  }
  if (keptBytes.load(std::memory_order_relaxed) == 0) return;
  for (int i = 0; i < kKeptSlots; ++i) {
    std::uint64_t value = keptSlots[i].load(std::memory_order_acquire);
    if (value == 0 || now - keptSince[i].load(std::memory_order_relaxed) < idleMilliseconds) continue;
    if (keptSlots[i].compare_exchange_strong(value, 0, std::memory_order_acq_rel)) {
      keptBytes.fetch_sub(std::int64_t(pagesIn(value) * pageSize()), std::memory_order_relaxed);
      munmap(addressOf(value), pagesIn(value) * pageSize());
    }
  }
}

void releaseKeptPixelMemory() noexcept { releaseIdlePixelMemory(std::numeric_limits<int>::min()); }

std::int64_t releaseKeptPixelMemoryBytes(std::int64_t bytes) noexcept {
  std::int64_t released = 0;
  while (released < bytes) {
    const std::int64_t one = releaseOldestKept();
    if (one < 0) break;
    released += one;
  }
  return released;
}

std::int64_t keptPixelMemoryBytes() noexcept { return keptBytes.load(std::memory_order_relaxed); }

OvImage8::OvImage8(int width, int height, int format, bool clear) : d(nullptr) {
  const std::uint32_t bytes = checkedByteSize(width, height);
  auto descriptor = std::make_unique<ImageDescriptor>();
  descriptor->data = allocatePixelMemory(bytes, clear);
  descriptor->owns = true;
  descriptor->width = width;
  descriptor->height = height;
  descriptor->format = format;
  descriptor->stride = 4 * width;
  descriptor->byteSize = bytes;
  descriptor->capacity = bytes;
  d = descriptor.release();
}

OvImage8::OvImage8(uchar* data, int width, int height, int format) : d(nullptr) {
  const std::uint32_t bytes = checkedByteSize(width, height);
  d = new ImageDescriptor;
  d->data = data;
  d->width = width;
  d->height = height;
  d->format = format;
  d->stride = 4 * width;
  d->byteSize = bytes;
  d->capacity = bytes;
}

OvImage8::~OvImage8() {
  if (d->owns) {
    releasePixelMemory(d->data, d->capacity);
  }
  delete d;
}

int OvImage8::format() const { return d->format; }
int OvImage8::pixelType() const { return d->pixelType; }
int OvImage8::width() const { return d->width; }
int OvImage8::height() const { return d->height; }
std::uint32_t OvImage8::byteSize() const { return d->byteSize; }
std::uint32_t OvImage8::capacity() const { return d->capacity; }
uchar* OvImage8::data() const { return d->data; }
int OvImage8::stride() const { return d->stride; }
bool OvImage8::owns() const { return d->owns; }

OvImage8Ptr makeSharedImage(uchar* data, int width, int height) {
  return std::make_shared<OvImage8>(data, width, height, kFormatBGRA);
}

double downsampleScale(OvDownsampleFactor level) {
  switch (static_cast<int>(level)) {
    case 0: return 1.0;
    case 1: return 0.5;
    case 2: return 0.33;
    default: return 0.25;
  }
}

int errorCodeFromException(const std::exception& e, int defaultCode) {
  // Exact type, not base class: std::length_error is a logic_error but is not listed.
  const std::type_index type(typeid(e));
  if (type == typeid(std::bad_alloc)) return kOvOutOfMemory;
  if (type == typeid(std::runtime_error)) return kOvRuntimeError;
  if (type == typeid(std::logic_error)) return kOvLogicError;
  if (type == typeid(std::invalid_argument)) return kOvInvalidArgument;
  if (type == typeid(std::out_of_range)) return kOvOutOfRange;
  return defaultCode;
}

}  // namespace orv::image
