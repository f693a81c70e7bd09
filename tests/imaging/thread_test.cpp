#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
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

// The slices a per-index loop form cuts, and a run of it: every index once,
// index 0 on the caller.
Slices slicesOfLoop(int count, unsigned threadCount, bool limit, bool coarse) {
  std::vector<int> visits(std::max(count, 0), 0);
  std::thread::id firstIndexThread;
  auto body = [&](int i) {
    ++visits[i];
    if (i == 0) firstIndexThread = std::this_thread::get_id();
  };
  if (coarse) {
    ThreadedForLoop(count, threadCount, body);
  } else {
    ThreadedForLoop(count, threadCount, body, limit);
  }
  EXPECT_TRUE(std::all_of(visits.begin(), visits.end(), [](int v) { return v == 1; }));
  if (count > 0) {
    EXPECT_EQ(firstIndexThread, std::this_thread::get_id()) << "slice 0 runs on the caller";
  }
  const auto form = coarse ? detail::LoopForm::Coarse : limit ? detail::LoopForm::Limited : detail::LoopForm::PerWorker;
  const unsigned n = detail::loopSliceCount(form, count, int(threadCount));
  Slices slices;
  for (unsigned k = 0; k < n; ++k) slices.push_back(detail::loopSlice(count, n, k));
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

// A slice that runs a threaded loop of its own, on every worker at once,
// while another thread runs passes too: the nested loops finish (no
// deadlock) and every index runs once.
TEST(WorkerPool, NestedLoopsFromSeveralThreadsFinish) {
  constexpr int kOuter = 64;
  constexpr int kInner = 512;
  auto nestedPass = [] {
    std::vector<std::vector<int>> visits(kOuter, std::vector<int>(kInner, 0));
    ThreadedForLoop_SE(kOuter, 8, [&](int begin, int end) {
      for (int o = begin; o < end; ++o) {
        ThreadedForLoop(kInner, 8, [&](int i) { ++visits[o][i]; }, true);
      }
    });
    int total = 0;
    for (const auto& row : visits) total += static_cast<int>(std::count(row.begin(), row.end(), 1));
    return total;
  };
  int other = 0;
  std::thread side([&] {
    for (int run = 0; run < 5; ++run) other += nestedPass();
  });
  int own = 0;
  for (int run = 0; run < 5; ++run) own += nestedPass();
  side.join();
  EXPECT_EQ(own, 5 * kOuter * kInner);
  EXPECT_EQ(other, 5 * kOuter * kInner);
}

// Workers persist between passes (a pass starts no thread once the pool is
// wide enough), and a stopped pool starts again on demand.
TEST(WorkerPool, WorkersPersistAndRestartAfterStop) {
  std::vector<int> visits(1000, 0);
  ThreadedForLoop(1000, 4, [&](int i) { ++visits[i]; }, true);
  const int size = workerPoolSize();
  EXPECT_GE(size, 3);
  ThreadedForLoop(1000, 4, [&](int i) { ++visits[i]; }, true);
  EXPECT_EQ(workerPoolSize(), size);
  stopWorkerPool();
  EXPECT_EQ(workerPoolSize(), 0);
  ThreadedForLoop(1000, 4, [&](int i) { ++visits[i]; }, true);
  EXPECT_TRUE(std::all_of(visits.begin(), visits.end(), [](int v) { return v == 3; }));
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

// The workers follow the processors the program may run on, not every
// processor online: on a thread limited to one processor (as taskset or a
// container's cpuset limits the program) there is one, and with each
// processor it may use one more, up to those online.
TEST(WorkerCount, FollowsTheProcessorsTheProgramMayRunOn) {
  std::thread([] {
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    std::vector<int> allowed;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &all)) allowed.push_back(cpu);
    }
    // A CPU quota may allow fewer still.
    const int whole = usableProcessors();
    EXPECT_LE(whole, std::min<int>(int(allowed.size()), int(std::thread::hardware_concurrency())));
    cpu_set_t some;
    CPU_ZERO(&some);
    for (std::size_t k = 0; k < std::min<std::size_t>(allowed.size(), 2); ++k) {
      CPU_SET(allowed[k], &some);
      ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
      EXPECT_EQ(usableProcessors(), std::min(int(k) + 1, whole));
      EXPECT_EQ(workerCount(), std::min(int(k) + 1, whole));
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(usableProcessors(), whole);
  }).join();
}

// A control group's quota, in the layouts of both versions, limits the count
// by the tightest group from the program's up; no quota, or a group that is
// not mounted where it is named, limits nothing.
TEST(WorkerCount, ControlGroupQuotaLimitsTheProcessors) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("cgroup-test-" + std::to_string(::getpid()));
  struct Case {
    std::string quotaFile;  // empty: none written
    std::string quota;
    std::string cgroup;
    int limit;
  };
  const Case cases[] = {
      {"", "", "0::/user/app", 0},
      {"user/app/cpu.max", "200000 100000", "0::/user/app", 2},
      {"user/app/cpu.max", "150000 100000", "0::/user/app", 2},  // one and a half: the second is used in part
      {"user/app/cpu.max", "50000 100000", "0::/user/app", 1},
      {"user/cpu.max", "300000 100000", "0::/user/app", 3},  // a group above
      {"cpu.max", "400000 100000", "0::/elsewhere/app", 4},  // a container's own root
      {"cpu,cpuacct/box/cpu.cfs_quota_us", "250000", "4:cpu,cpuacct:/box\n3:memory:/box", 3},
      {"cpu,cpuacct/box/cpu.cfs_quota_us", "-1", "4:cpu,cpuacct:/box", 0},
      {"user/app/cpu.max", "200000 100000", "4:memory:/user/app", 0},  // v1 without the cpu controller
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cgroup + " " + c.quotaFile + " " + c.quota);
    fs::remove_all(root);
    const auto write = [&](const std::string& file, const std::string& text) {
      fs::create_directories((root / file).parent_path());
      std::ofstream(root / file) << text << "\n";
    };
    // No quota anywhere, but where the case puts one.
    for (const char* group : {"cpu.max", "user/cpu.max", "user/app/cpu.max"}) write(group, "max 100000");
    write("cpu,cpuacct/box/cpu.cfs_quota_us", "-1");
    write("cpu,cpuacct/box/cpu.cfs_period_us", "100000");
    if (!c.quotaFile.empty()) write(c.quotaFile, c.quota);
    EXPECT_EQ(cgroupProcessorLimit(c.cgroup, root.string()), c.limit);
  }
  fs::remove_all(root);
}

// A thread put behind the window runs 10 nice steps below the main thread,
// as do the threads it starts and the workers of its passes; the passes of
// a thread at the program's own priority keep workers at that priority.
TEST(WorkerPool, PassesOfAThreadBehindTheWindowRunBehindItAndNoOthers) {
  const auto niceHere = [] { return getpriority(PRIO_PROCESS, 0); };
  const int main = niceHere();
  if (main > 19 - 10) GTEST_SKIP() << "started too far behind already";
  // The nice values the slices of a pass ran at.
  const auto passNices = [&] {
    std::vector<int> nices(64, -100);
    ThreadedForLoop(64, 8, [&](int i) { nices[std::size_t(i)] = niceHere(); }, true);
    std::sort(nices.begin(), nices.end());
    nices.erase(std::unique(nices.begin(), nices.end()), nices.end());
    return nices;
  };
  int behind = -100;
  int started = -100;
  bool startedKnowsIt = false;
  std::vector<int> behindPass;
  std::thread background([&] {
    EXPECT_FALSE(runsBehindTheWindow());
    runBehindTheWindow();
    runBehindTheWindow();  // once is enough
    behind = niceHere();
    behindPass = passNices();
    std::thread child([&] {
      started = niceHere();
      startedKnowsIt = runsBehindTheWindow();
    });
    child.join();
  });
  background.join();
  EXPECT_EQ(behind, main + 10);
  EXPECT_EQ(behindPass, std::vector<int>({main + 10}));
  EXPECT_EQ(started, main + 10);
  EXPECT_TRUE(startedKnowsIt);
  // The main thread's passes after it, on workers of the program's priority.
  EXPECT_FALSE(runsBehindTheWindow());
  EXPECT_EQ(passNices(), std::vector<int>({main}));
}

}  // namespace
}  // namespace orv::image
