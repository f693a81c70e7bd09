#pragma once

#include <pthread.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace orv::image {

// Number of worker threads of a threaded pass: the processor count, limited to
// 1..255 because worker records carry index and count as bytes.
int workerCount();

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

// For tests: thread starts after the next `allowed` ones fail until reset
// with a negative value. Only ever changed by the thread that starts workers.
void failThreadStartsAfter(int allowed);

// Runs every object's run(): the first on the calling thread when
// firstOnCaller is set, each other one on a thread of its own. A slice whose
// thread cannot be started runs on the calling thread instead, so the result
// never depends on it. Every started thread is joined before this returns or
// rethrows; a failed join throws std::runtime_error("Cannot join thread").
void runThreads(Thread* const* threads, std::size_t count, bool firstOnCaller);

// Runs `entry` on each of `count` records (arguments[i]), every one on a
// POSIX thread of its own, for workers that report a result code as their
// exit value. Every started thread is joined; returns the last nonzero code
// (0 when all succeeded). A worker that cannot start leaves its share of the
// work undone, so the step fails: std::runtime_error("Cannot create thread")
// once the started ones have finished with their records; a failed join
// throws std::runtime_error("Cannot join thread").
int runCodeThreads(void* const* arguments, int count, void* (*entry)(void*));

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

// Cuts [0, count) into `slices` slices of count / slices indices, the last one
// taking the remainder, and runs them with slice 0 on the calling thread.
template <class ThreadT, class Body>
void runSlices(int count, unsigned slices, const Body& body) {
  slices = std::max(1u, slices);
  const int chunk = count / static_cast<int>(slices);
  std::vector<ThreadT> threads(slices);
  for (unsigned k = 0; k < slices; ++k) {
    threads[k].begin = static_cast<int>(k) * chunk;
    threads[k].end = (k + 1 == slices) ? count : static_cast<int>(k + 1) * chunk;
    threads[k].payload = const_cast<Body*>(&body);
  }
  runThreads(threads, true);
}

}  // namespace detail

// Runs body(i) for every i in [0, count). With limitSlices there is one slice
// for every 16 indices started, never more than threadCount; without it,
// exactly threadCount slices (one per worker for per-worker set-up loops).
template <class Body>
void ThreadedForLoop(int count, unsigned threadCount, Body body, bool limitSlices) {
  count = std::max(count, 0);
  const unsigned slices =
      limitSlices ? std::min(static_cast<unsigned>(count / 16 + 1), threadCount) : threadCount;
  detail::runSlices<detail::LoopThread<Body>>(count, slices, body);
}

// The coarser form: one slice for every 32 indices started.
template <class Body>
void ThreadedForLoop(int count, unsigned threadCount, Body body) {
  count = std::max(count, 0);
  const unsigned slices = std::min(static_cast<unsigned>(count / 32 + 1), threadCount);
  detail::runSlices<detail::LoopThread<Body>>(count, slices, body);
}

// The start/end form: body(begin, end) once per slice, min(threadCount, count) slices.
template <class Body>
void ThreadedForLoop_SE(int count, int threadCount, Body body) {
  if (count < 1) {
    return;
  }
  const int slices = threadCount < 1 ? 1 : std::min(threadCount, count);
  detail::runSlices<detail::RangeThread<Body>>(count, static_cast<unsigned>(slices), body);
}

}  // namespace orv::image
