#include "app/files/heapretention.h"

#include <malloc.h>

#include <mutex>

namespace mtr::app {

namespace {

// Blocks from here on get mappings of their own: the highest the C library
// would raise this to by itself.
constexpr int kMappedFrom = 32 << 20;
// A heap gives back what lies free above this much at its top. Left to
// itself the C library raised it to 64 MB each time a large mapped block
// was freed (a photo's 12 MB preview copies, 20 MB scratch buffers), and
// every thread (decodes, thumbnails, renders) has a heap of its own: the
// window after twenty photos shown held 150 MB and more of free memory.
constexpr int kKeptFreeTop = 16 << 20;
// During a batch: each photo's file, its encoder's output and the rows of
// its workers come and go at this scale, and trimmed at 16 MB they were
// faulted in again three to four times as often (32 MB: three times).
constexpr int kKeptFreeTopInBatch = 64 << 20;

std::mutex batchMutex;
int batches = 0;

// The C library sets its heap up on the first call into it. In the program
// that is the first allocation, made before any thread exists. Under a
// sanitizer, whose allocator takes every allocation, the first call is one
// of those below; two threads making it at once both set the heap up, and
// one walks it half made. Set up once here, the rest take its locks.
void heapSetUp() {
  static const bool ready = (mallinfo2(), true);
  (void)ready;
}

}  // namespace

void limitHeapRetention() {
  heapSetUp();
  // Both are set: fixing one stops the library from raising the other.
  mallopt(M_MMAP_THRESHOLD, kMappedFrom);
  mallopt(M_TRIM_THRESHOLD, kKeptFreeTop);
}

void giveBackFreeHeap() {
  {
    const std::lock_guard<std::mutex> lock(batchMutex);
    if (batches > 0) return;
  }
  trimFreeHeap();
}

void beginBatchHeapRetention() {
  heapSetUp();
  const std::lock_guard<std::mutex> lock(batchMutex);
  if (batches++ == 0) mallopt(M_TRIM_THRESHOLD, kKeptFreeTopInBatch);
}

void endBatchHeapRetention() {
  {
    const std::lock_guard<std::mutex> lock(batchMutex);
    if (batches == 0 || --batches > 0) return;
    heapSetUp();
    mallopt(M_TRIM_THRESHOLD, kKeptFreeTop);
  }
  trimFreeHeap();
}

void trimFreeHeap() {
  heapSetUp();
  malloc_trim(0);
}

}  // namespace mtr::app
