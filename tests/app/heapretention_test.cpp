#include "app/files/heapretention.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "../residentbytes.h"
#include "../sanitizedbuild.h"

namespace mtr::app {
namespace {

TEST(HeapRetention, FreePagesInHolesGoBackExceptDuringABatch) {
#ifdef MATTORA_TEST_SANITIZED
  GTEST_SKIP() << "the sanitizers' allocator is not the C library's heap";
#else
  // With the program's limits a block of 24 MB comes from the heap. Freed,
  // it stays resident until the free pages are given back, wherever the
  // heap placed it: the tests before this one leave the heaps with free
  // blocks of every size, and a block freed next to the heap's top would
  // otherwise go back by itself. The main thread's heap is the one whose
  // top a give-back trims too.
  limitHeapRetention();
  mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
  struct Restore {
    ~Restore() { limitHeapRetention(); }
  } restore;
  constexpr long kBlock = 24 << 20;
  for (const bool inBatch : {false, true}) {
    SCOPED_TRACE(inBatch ? "in a batch" : "outside a batch");
    if (inBatch) beginBatchHeapRetention();
    char* block = new char[kBlock];
    std::memset(block, 1, kBlock);
    // The block escapes, so that the compiler keeps it.
    asm volatile("" : : "r"(block) : "memory");
    delete[] block;
    const long withFreedBlock = residentBytes();
    giveBackFreeHeap();
    const long after = residentBytes();
    if (inBatch) endBatchHeapRetention();
    if (inBatch) {
      EXPECT_GT(after, withFreedBlock - kBlock / 3) << "a batch keeps its heap's pages";
    } else {
      EXPECT_LT(after, withFreedBlock - kBlock * 2 / 3) << "the freed block's pages went back";
    }
  }
#endif
}

// The thumbnail worker, the export thread and the window each give the heap
// back as their work ends, and may do so at the same moment as the first
// calls of the process (under a sanitizer the allocator never touches the C
// library's heap before them). Run alone, as the suite runs it, this is
// that first moment.
TEST(HeapRetention, ThreadsGivingTheHeapBackAtOnceFromTheStartAreSafe) {
  constexpr int kThreads = 8;
  std::atomic<int> waiting{kThreads};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([i, &waiting] {
      waiting.fetch_sub(1);
      while (waiting.load() > 0) std::this_thread::yield();
      switch (i % 3) {
        case 0:
          giveBackFreeHeap();
          break;
        case 1:
          trimFreeHeap();
          break;
        default:
          beginBatchHeapRetention();
          endBatchHeapRetention();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  SUCCEED();
}

// The window hands its trims to the heap's thread: each runs there, not on
// the thread that asked, in the order asked, and the trims' watch sees them
// on that thread.
TEST(HeapRetention, WorkHandedToTheHeapThreadRunsThereInTurn) {
  std::mutex mutex;
  std::condition_variable done;
  std::vector<int> order;
  std::vector<std::thread::id> threads;
  std::thread::id trimmedOn;
  setHeapTrimWatch([&] {
    const std::lock_guard<std::mutex> lock(mutex);
    trimmedOn = std::this_thread::get_id();
  });
  for (int i = 0; i < 3; ++i) {
    runOnHeapThread([&, i] {
      if (i == 1) trimFreeHeap();
      const std::lock_guard<std::mutex> lock(mutex);
      order.push_back(i);
      threads.push_back(std::this_thread::get_id());
      done.notify_all();
    });
  }
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(done.wait_for(lock, std::chrono::minutes(2), [&] { return order.size() == 3; }));
  }
  setHeapTrimWatch({});
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  EXPECT_NE(threads[0], std::this_thread::get_id());
  EXPECT_EQ(threads[1], threads[0]);
  EXPECT_EQ(threads[2], threads[0]);
  EXPECT_EQ(trimmedOn, threads[0]);
}

}  // namespace
}  // namespace mtr::app
