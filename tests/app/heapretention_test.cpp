#include "app/files/heapretention.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "../residentbytes.h"
#include "../sanitizedbuild.h"

namespace mtr::app {
namespace {

TEST(HeapRetention, FreePagesInHolesGoBackExceptDuringABatch) {
#ifdef MATTORA_TEST_SANITIZED
  GTEST_SKIP() << "the sanitizers' allocator is not the C library's heap";
#else
  // With the program's limits a block of 24 MB comes from the heap of the
  // thread that asks; freed below a block still in use, it is a hole that
  // the heap keeps, resident, until its free pages are given back.
  limitHeapRetention();
  constexpr long kBlock = 24 << 20;
  for (const bool inBatch : {false, true}) {
    if (inBatch) beginBatchHeapRetention();
    long withHole = 0, after = 0;
    std::thread([&] {
      char* large = new char[kBlock];
      std::memset(large, 1, kBlock);
      // Larger than any free block a fresh thread's heap holds: it comes
      // from the heap's top, above the large one. Both escape, so that the
      // compiler keeps the blocks it could otherwise leave out.
      char* above = new char[512 << 10];
      asm volatile("" : : "r"(large), "r"(above) : "memory");
      delete[] large;
      withHole = residentBytes();
      giveBackFreeHeap();
      after = residentBytes();
      delete[] above;
    }).join();
    if (inBatch) endBatchHeapRetention();
    if (inBatch) {
      EXPECT_GT(after, withHole - kBlock / 3) << "a batch keeps its heap's pages";
    } else {
      EXPECT_LT(after, withHole - kBlock * 2 / 3) << "the hole's pages went back";
    }
  }
#endif
}

}  // namespace
}  // namespace mtr::app
