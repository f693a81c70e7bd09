#include "app/files/heapretention.h"

#include <malloc.h>

#include <algorithm>
#include <mutex>
#include <utility>

#include "imaging/core/serialworker.h"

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
// Heaps the C library may make for the threads. Left to itself it makes one
// per thread up to eight per processor, and each keeps its own free memory
// and its own half-used pages: after twenty camera photos shown the window
// held about 80 MB more than with two, for no speed a batch or a render
// could measure (the pictures themselves are mappings of their own).
constexpr int kHeaps = 2;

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

std::mutex watchMutex;
std::function<void()> trimWatch;

}  // namespace

void limitHeapRetention() {
  heapSetUp();
  // Both are set: fixing one stops the library from raising the other.
  mallopt(M_MMAP_THRESHOLD, kMappedFrom);
  mallopt(M_TRIM_THRESHOLD, kKeptFreeTop);
  // Before any thread has made a heap of its own.
  mallopt(M_ARENA_MAX, kHeaps);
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
  {
    const std::lock_guard<std::mutex> lock(watchMutex);
    if (trimWatch) trimWatch();
  }
  malloc_trim(0);
}

void runOnHeapThread(std::function<void()> work) {
  // At the program's own priority, not behind the window: a trim holds each
  // heap's lock while it walks that heap, the window's heap among them, and
  // on a busy machine a thread behind the window would keep the window
  // waiting on that lock all the longer. Joined at exit, once the work in
  // hand is done.
  static orv::image::SerialWorker thread;
  thread.run(std::move(work));
}

void reserveWholeFile(QByteArray& bytes, qint64 expected) {
  constexpr qint64 kLarge = qint64(1) << 20;
  // A little over the threshold: the array's own header counts too.
  constexpr qint64 kMapped = qint64(kMappedFrom) + (qint64(64) << 10);
  if (expected < kLarge) {
    bytes.reserve(qsizetype(std::max<qint64>(expected, 0)));
    return;
  }
  bytes.reserve(qsizetype(std::max(expected, kMapped)));
}

void setHeapTrimWatch(std::function<void()> watch) {
  const std::lock_guard<std::mutex> lock(watchMutex);
  trimWatch = std::move(watch);
}

}  // namespace mtr::app
