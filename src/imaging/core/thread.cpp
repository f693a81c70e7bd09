#include "imaging/core/thread.h"

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <thread>

namespace orv::image {

namespace {

int gWorkerCountOverride = 0;
int gThreadStartsAllowed = -1;

constexpr int kMaxWorkers = 255;

}  // namespace

int workerCount() {
  int count = gWorkerCountOverride > 0 ? gWorkerCountOverride
                                       : static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(count, 1, kMaxWorkers);
}

void setWorkerCountOverride(int count) { gWorkerCountOverride = count; }

void* threadEntry(void* argument) {
  static_cast<Thread*>(argument)->run();
  return nullptr;
}

bool startThread(pthread_t& handle, void* (*entry)(void*), void* argument) {
  if (gThreadStartsAllowed == 0) {
    return false;
  }
  if (gThreadStartsAllowed > 0) {
    --gThreadStartsAllowed;
  }
  return pthread_create(&handle, nullptr, entry, argument) == 0;
}

void failThreadStartsAfter(int allowed) { gThreadStartsAllowed = allowed; }

void runThreads(Thread* const* threads, std::size_t count, bool firstOnCaller) {
  std::vector<char> started(count, 0);
  for (std::size_t i = firstOnCaller ? 1 : 0; i < count; ++i) {
    started[i] = startThread(threads[i]->handle, threadEntry, threads[i]) ? 1 : 0;
  }
  // Slices whose thread could not be started run here, after the caller's own.
  std::exception_ptr failure;
  try {
    for (std::size_t i = 0; i < count; ++i) {
      if (!started[i]) {
        threads[i]->run();
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  bool joinFailed = false;
  for (std::size_t i = 0; i < count; ++i) {
    if (started[i] && pthread_join(threads[i]->handle, nullptr) != 0) {
      joinFailed = true;
    }
  }
  if (failure) {
    std::rethrow_exception(failure);
  }
  if (joinFailed) {
    throw std::runtime_error("Cannot join thread");
  }
}

int runCodeThreads(void* const* arguments, int count, void* (*entry)(void*)) {
  std::vector<pthread_t> handles(static_cast<std::size_t>(std::max(count, 0)));
  int started = 0;
  while (started < count && startThread(handles[std::size_t(started)], entry, arguments[started])) {
    ++started;
  }
  int result = 0;
  bool joinFailed = false;
  for (int k = 0; k < started; ++k) {
    void* exitValue = nullptr;
    if (pthread_join(handles[std::size_t(k)], &exitValue) != 0) {
      joinFailed = true;
      continue;
    }
    const int code = static_cast<int>(reinterpret_cast<std::intptr_t>(exitValue));
    if (code != 0) {
      result = code;
    }
  }
  if (started < count) {
    throw std::runtime_error("Cannot create thread");
  }
  if (joinFailed) {
    throw std::runtime_error("Cannot join thread");
  }
  return result;
}

}  // namespace orv::image
