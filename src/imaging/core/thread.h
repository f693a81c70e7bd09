#pragma once

#include <pthread.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace orv::image {

// Number of worker threads of a threaded pass: the processors the program
// may use (usableProcessors), limited to 1..255 because worker
// records carry index and count as bytes.
int workerCount();

// The processors the program may run on: those of its affinity mask (taskset,
// a scheduler's placement), fewer when its control group's processor quota (a
// container's limit) gives it less time than that; at least 1. The count of
// processors online counts cores the program never gets: on a laptop limited
// to two of eight, a pass cut for eight ran its slices in turns.
int usableProcessors();

// The processors a control group's quota allows, given the contents of
// /proc/self/cgroup and the folder its hierarchies are mounted in (cgroup v2's
// cpu.max, v1's cpu.cfs_quota_us and cpu.cfs_period_us, in the program's group
// and the groups above it): the quota over the period, rounded up, the
// smallest along the way; 0 when no quota limits it.
int cgroupProcessorLimit(const std::string& procSelfCgroup, const std::string& mountRoot);

// Replaces the processor count for tests; 0 or less returns to the real count.
void setWorkerCountOverride(int count);

// Base of every thread object of the library: a slice [begin, end) of a pass.
class Thread {
public:
  Thread() = default;
  virtual ~Thread() = default;
  virtual void run() {}

  pthread_t handle{};
  int begin = 0;
  int end = 0;
  void* payload = nullptr;
};

// Start routine for every Thread object: calls run().
void* threadEntry(void* argument);

// Starts one POSIX thread; false when the system refuses it.
bool startThread(pthread_t& handle, void* (*entry)(void*), void* argument);

// For tests: handing a slice to a worker fails after the next `allowed`
// hand-offs, until reset with a negative value, as if the worker's thread
// could not be started.
void failThreadStartsAfter(int allowed);

// Every threaded pass of the library runs on one process-wide pool of
// persistent workers, started lazily (as many as the widest pass asked for,
// at most 255) and sleeping while idle. A pass hands its slices to the pool
// and its calling thread takes unclaimed slices of its own pass while it
// waits, so a slice that starts a threaded pass of its own (a renderer
// inside a chain step) always finishes, and several threads (an export and
// the preview) may run passes at once. Slices of one pass must not wait for
// each other. The workers are joined at exit.
//
// Runs every object's run(): the first on the calling thread when
// firstOnCaller is set, the others on the pool. A slice that cannot get a
// worker runs on the calling thread instead, so the result never depends on
// it. Every slice has finished before this returns or rethrows the first
// exception a slice threw.
void runThreads(Thread* const* threads, std::size_t count, bool firstOnCaller);

// Runs `entry` on each of `count` records (arguments[i]) on the pool, for
// workers that report a result code as their exit value; returns the last
// nonzero code in record order (0 when all succeeded). A record that cannot
// get a worker leaves its share of the work undone, so the step fails:
// std::runtime_error("Cannot create thread") once the others have finished
// with their records.
int runCodeThreads(void* const* arguments, int count, void* (*entry)(void*));

// Puts the calling thread behind the window: its scheduling priority drops
// to the `nice` command's (10 below the program's main thread), so that the
// window's thread comes first whenever the processors are all busy; with a
// processor to spare, the thread runs as fast as before. For threads that
// work for no one waiting at the window: thumbnails, exports, the hot
// folder's watch. Threads they start inherit it. Their threaded passes run
// on workers of their own, as far behind; a pass of any other thread keeps
// the pool's workers at the program's own priority.
void runBehindTheWindow();

// Whether the calling thread runs behind the window.
bool runsBehindTheWindow();

// Joins the pool's idle workers; the next pass starts them again. For
// tests and for the end of the program; no pass may be running.
void stopWorkerPool();

// Number of worker threads the pool of the calling thread's passes holds
// now (for tests).
int workerPoolSize();

template <class Record>
int runCodeThreads(std::vector<Record>& records, void* (*entry)(void*)) {
  std::vector<void*> arguments;
  arguments.reserve(records.size());
  for (Record& record : records) {
    arguments.push_back(&record);
  }
  return runCodeThreads(arguments.data(), static_cast<int>(arguments.size()), entry);
}

template <class T>
void runThreads(std::vector<T>& threads, bool firstOnCaller) {
  std::vector<Thread*> pointers;
  pointers.reserve(threads.size());
  for (T& t : threads) {
    pointers.push_back(&t);
  }
  runThreads(pointers.data(), pointers.size(), firstOnCaller);
}

namespace detail {

template <class Body>
class LoopThread : public Thread {
public:
  void run() override {
    const Body& body = *static_cast<const Body*>(payload);
    for (int i = begin; i < end; ++i) {
      body(i);
    }
  }
};

template <class Body>
class RangeThread : public Thread {
public:
  void run() override { (*static_cast<const Body*>(payload))(begin, end); }
};

// Slices the loop templates cut [0, count) into: with limitSlices one for
// every 16 indices started, never more than threadCount; without it exactly
// threadCount (one per worker for per-worker set-up loops); the coarse form
// one for every 32 indices started; the start/end form min(threadCount,
// count). Never fewer than one.
enum class LoopForm { Limited, PerWorker, Coarse, StartEnd };
inline unsigned loopSliceCount(LoopForm form, int count, int threadCount) {
  count = std::max(count, 0);
  const unsigned threads = static_cast<unsigned>(threadCount);
  unsigned slices = 1;
  switch (form) {
    case LoopForm::Limited: slices = std::min(static_cast<unsigned>(count / 16 + 1), threads); break;
    case LoopForm::PerWorker: slices = threads; break;
    case LoopForm::Coarse: slices = std::min(static_cast<unsigned>(count / 32 + 1), threads); break;
    case LoopForm::StartEnd: slices = threadCount < 1 ? 1u : static_cast<unsigned>(std::min(threadCount, count)); break;
  }
  return std::max(1u, slices);
}

// Slice k of `slices`: count / slices indices, the last one taking the remainder.
inline std::pair<int, int> loopSlice(int count, unsigned slices, unsigned k) {
  const int chunk = count / static_cast<int>(slices);
  return {static_cast<int>(k) * chunk, (k + 1 == slices) ? count : static_cast<int>(k + 1) * chunk};
}

// Runs the slices of [0, count) with slice 0 on the calling thread.
template <class ThreadT, class Body>
void runSlices(int count, unsigned slices, const Body& body) {
  std::vector<ThreadT> threads(slices);
  for (unsigned k = 0; k < slices; ++k) {
    std::tie(threads[k].begin, threads[k].end) = loopSlice(count, slices, k);
    threads[k].payload = const_cast<Body*>(&body);
  }
  runThreads(threads, true);
}

}  // namespace detail

// Runs body(i) for every i in [0, count), in the slices loopSliceCount gives.
template <class Body>
void ThreadedForLoop(int count, unsigned threadCount, Body body, bool limitSlices) {
  count = std::max(count, 0);
  const auto form = limitSlices ? detail::LoopForm::Limited : detail::LoopForm::PerWorker;
  detail::runSlices<detail::LoopThread<Body>>(count, detail::loopSliceCount(form, count, int(threadCount)), body);
}

// The coarser form: one slice for every 32 indices started.
template <class Body>
void ThreadedForLoop(int count, unsigned threadCount, Body body) {
  count = std::max(count, 0);
  detail::runSlices<detail::LoopThread<Body>>(
      count, detail::loopSliceCount(detail::LoopForm::Coarse, count, int(threadCount)), body);
}

// The start/end form: body(begin, end) once per slice, min(threadCount, count) slices.
template <class Body>
void ThreadedForLoop_SE(int count, int threadCount, Body body) {
  if (count < 1) {
    return;
  }
  detail::runSlices<detail::RangeThread<Body>>(
      count, detail::loopSliceCount(detail::LoopForm::StartEnd, count, threadCount), body);
}

}  // namespace orv::image
