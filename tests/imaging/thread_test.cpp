#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "imaging/core/thread.h"
#include "testsupport.h"

namespace orv::image {
namespace {

using Slices = std::vector<std::pair<int, int>>;

Slices slicesOfStartEndLoop(int count, int threadCount) {
  // Each slice writes only the entry at its own begin.
  std::vector<int> endAt(count, -1);
  ThreadedForLoop_SE(count, threadCount, [&](int begin, int end) { endAt[begin] = end; });
  Slices slices;
  for (int begin = 0; begin < count; ++begin) {
    if (endAt[begin] >= 0) slices.push_back({begin, endAt[begin]});
  }
  return slices;
}

// Which slice (first index) each index ran in, recovered from thread identity.
Slices slicesOfLoop(int count, unsigned threadCount, bool limit, bool coarse) {
  std::vector<std::thread::id> ids(count);
  auto body = [&](int i) { ids[i] = std::this_thread::get_id(); };
  if (coarse) {
    ThreadedForLoop(count, threadCount, body);
  } else {
    ThreadedForLoop(count, threadCount, body, limit);
  }
  Slices slices;
  for (int i = 0; i < count; ++i) {
    if (i == 0 || ids[i] != ids[i - 1]) {
      slices.push_back({i, i + 1});
    } else {
      slices.back().second = i + 1;
    }
  }
  if (count > 0) {
    EXPECT_EQ(ids[0], std::this_thread::get_id()) << "slice 0 runs on the caller";
  }
  return slices;
}

TEST(ThreadedForLoop, CutsSlicesAsWorkedExamplesShow) {
  EXPECT_EQ(slicesOfLoop(100, 8, true, false),
            (Slices{{0, 14}, {14, 28}, {28, 42}, {42, 56}, {56, 70}, {70, 84}, {84, 100}}));
  EXPECT_EQ(slicesOfLoop(100, 8, false, true), (Slices{{0, 25}, {25, 50}, {50, 75}, {75, 100}}));
  EXPECT_EQ(slicesOfStartEndLoop(100, 8),
            (Slices{{0, 12}, {12, 24}, {24, 36}, {36, 48}, {48, 60}, {60, 72}, {72, 84}, {84, 100}}));
  // Below 16 indices the whole loop stays on the caller.
  EXPECT_EQ(slicesOfLoop(10, 8, true, false), (Slices{{0, 10}}));
  EXPECT_EQ(slicesOfLoop(31, 8, false, true), (Slices{{0, 31}}));
  // Without the limit every index of a per-worker loop gets its own slice.
  EXPECT_EQ(slicesOfLoop(4, 4, false, false), (Slices{{0, 1}, {1, 2}, {2, 3}, {3, 4}}));
}

TEST(ThreadedForLoop, DegenerateCountsRunNothingOrEverythingOnce) {
  int calls = 0;
  ThreadedForLoop(0, 8, [&](int) { ++calls; }, true);
  ThreadedForLoop(-5, 8, [&](int) { ++calls; }, true);
  ThreadedForLoop(5, 0, [&](int) { ++calls; }, false);
  EXPECT_EQ(calls, 5);
  ThreadedForLoop_SE(0, 8, [&](int, int) { ++calls; });
  EXPECT_EQ(calls, 5);
  ThreadedForLoop_SE(3, 0, [&](int b, int e) { calls += e - b; });
  EXPECT_EQ(calls, 8);
}

TEST(ThreadedForLoop, SlicesWhoseThreadCannotStartRunOnTheCaller) {
  std::vector<int> visits(1000, 0);
  failThreadStartsAfter(2);
  ThreadedForLoop(1000, 8, [&](int i) { ++visits[i]; }, true);
  failThreadStartsAfter(-1);
  EXPECT_TRUE(std::all_of(visits.begin(), visits.end(), [](int v) { return v == 1; }));
}

TEST(ThreadedForLoop, CallerExceptionWaitsForStartedSlices) {
  std::vector<int> visits(64, 0);
  EXPECT_THROW(ThreadedForLoop_SE(64, 4,
                                  [&](int begin, int end) {
                                    if (begin == 0) throw std::runtime_error("caller slice");
                                    for (int i = begin; i < end; ++i) ++visits[i];
                                  }),
               std::runtime_error);
  // The other slices finished before the exception left the loop.
  EXPECT_EQ(std::count(visits.begin(), visits.end(), 1), 48);
}

TEST(WorkerCount, StaysWithinOneByte) {
  {
    test::WorkerCountGuard guard(1000);
    EXPECT_EQ(workerCount(), 255);
  }
  {
    test::WorkerCountGuard guard(3);
    EXPECT_EQ(workerCount(), 3);
  }
  EXPECT_GE(workerCount(), 1);
  EXPECT_LE(workerCount(), 255);
}

}  // namespace
}  // namespace orv::image
