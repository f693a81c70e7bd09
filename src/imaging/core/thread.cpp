#include "imaging/core/thread.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <exception>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace orv::image {

namespace {

std::atomic<int> gWorkerCountOverride{0};
std::atomic<int> gThreadStartsAllowed{-1};

constexpr int kMaxWorkers = 255;

// How far behind the main thread a thread working in the background runs,
// in nice steps: the `nice` command's own default.
constexpr int kBehindTheWindow = 10;

// A thread's nice value: on Linux a thread's own, inherited by the threads
// it starts. -100 when it cannot be read.
int niceOf(id_t who) {
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, who);
  return errno == 0 ? nice : -100;
}

// The main thread's, as the program was started.
int mainNice() {
  static const int nice = niceOf(id_t(getpid()));
  return nice;
}

// Whether the calling thread runs behind the window; -1 until known.
thread_local int tBehind = -1;

// A hand-off consumes one of the allowed starts of the test hook.
bool handOffAllowed() {
  int allowed = gThreadStartsAllowed.load();
  while (allowed >= 0) {
    if (allowed == 0) {
      return false;
    }
    if (gThreadStartsAllowed.compare_exchange_weak(allowed, allowed - 1)) {
      return true;
    }
  }
  return true;
}

// One pass handed to the pool: `count` slices, slice i runs task(context, i).
struct Job {
  void (*task)(void* context, int index) = nullptr;
  void* context = nullptr;
  int count = 0;
  int next = 0;      // first unclaimed slice; guarded by the pool's mutex
  int unfinished = 0;  // guarded by the pool's mutex
  std::exception_ptr failure;  // the first slice's exception; guarded too
};

class WorkerPool {
public:
  explicit WorkerPool(bool behind) : behind_(behind) {}
  ~WorkerPool() { stop(); }

  // Makes sure `wanted` workers exist, starting the missing ones; returns how
  // many exist, fewer when the system refuses a thread.
  int reserve(int wanted) {
    std::lock_guard<std::mutex> lock(mutex_);
    wanted = std::min(wanted, kMaxWorkers);
    while (static_cast<int>(threads_.size()) < wanted) {
      pthread_t handle{};
      if (!startThread(handle, &WorkerPool::workerEntry, this)) {
        break;
      }
      threads_.push_back(handle);
    }
    return static_cast<int>(threads_.size());
  }

  // Queues the job's slices for the workers.
  void submit(Job& job) {
    std::lock_guard<std::mutex> lock(mutex_);
    job.unfinished = job.count;
    if (job.count > 0) {
      queue_.push_back(&job);
      work_.notify_all();
    }
  }

  // Runs the job's unclaimed slices on the calling thread and returns once
  // every slice has finished. The caller claims slices of its own job only:
  // a nested pass never waits for work it could do itself, so it cannot
  // deadlock, however many workers are busy.
  void finish(Job& job) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (job.next < job.count) {
      const int index = job.next++;
      if (job.next == job.count) {
        dequeue(&job);
      }
      lock.unlock();
      runSlice(job, index);
      lock.lock();
    }
    done_.wait(lock, [&] { return job.unfinished == 0; });
  }

  void stop() {
    std::vector<pthread_t> threads;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
      threads.swap(threads_);
    }
    work_.notify_all();
    for (pthread_t handle : threads) {
      pthread_join(handle, nullptr);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = false;
  }

  int size() {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(threads_.size());
  }

private:
  static void* workerEntry(void* pool) {
    auto* self = static_cast<WorkerPool*>(pool);
    if (self->behind_) runBehindTheWindow();
    self->serve();
    return nullptr;
  }

  void serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      work_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) {
        return;  // stopping, and nothing left to do
      }
      Job& job = *queue_.front();
      const int index = job.next++;
      if (job.next == job.count) {
        queue_.pop_front();
      }
      lock.unlock();
      runSlice(job, index);
      lock.lock();
    }
  }

  void runSlice(Job& job, int index) {
    std::exception_ptr failure;
    try {
      job.task(job.context, index);
    } catch (...) {
      failure = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (failure && !job.failure) {
      job.failure = failure;
    }
    if (--job.unfinished == 0) {
      done_.notify_all();
    }
  }

  void dequeue(Job* job) {
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
      if (*it == job) {
        queue_.erase(it);
        return;
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable done_;
  std::deque<Job*> queue_;
  std::vector<pthread_t> threads_;
  bool stopping_ = false;
  const bool behind_;
};

WorkerPool& foregroundPool() {
  static WorkerPool instance(false);
  return instance;
}

WorkerPool& backgroundPool() {
  static WorkerPool instance(true);
  return instance;
}

// The pool of the calling thread's passes: behind the window with it.
WorkerPool& pool() { return runsBehindTheWindow() ? backgroundPool() : foregroundPool(); }

// Hands `count` slices to the pool; returns how many got a worker (a prefix:
// slices from the first refused one on run elsewhere or not at all).
int handOff(int count) {
  const int workers = pool().reserve(count);
  int granted = 0;
  while (granted < std::min(count, workers) && handOffAllowed()) {
    ++granted;
  }
  return granted;
}

// Runs `count` slices, task(context, i), on the pool; `meanwhile` runs on
// the calling thread before it joins in. Every slice has finished when this
// returns; the first exception of a slice or of `meanwhile` is rethrown.
template <class Meanwhile>
void runJob(int count, void (*task)(void*, int), void* context, Meanwhile meanwhile) {
  Job job;
  job.task = task;
  job.context = context;
  job.count = count;
  pool().submit(job);
  std::exception_ptr failure;
  try {
    meanwhile();
  } catch (...) {
    failure = std::current_exception();
  }
  pool().finish(job);
  if (failure) {
    std::rethrow_exception(failure);
  }
  if (job.failure) {
    std::rethrow_exception(job.failure);
  }
}

}  // namespace

namespace {

// The first line of a small file, or empty.
std::string firstLine(const std::string& path) {
  std::ifstream file(path);
  std::string line;
  std::getline(file, line);
  return line;
}

// Processors of `quota` microseconds of time in every `period`, rounded up;
// 0 for no quota.
int processorsOfQuota(long long quota, long long period) {
  if (quota <= 0 || period <= 0) return 0;
  return static_cast<int>(std::min<long long>((quota + period - 1) / period, kMaxWorkers));
}

// The smaller of two limits, 0 standing for none.
int tighter(int a, int b) { return a == 0 ? b : b == 0 ? a : std::min(a, b); }

// The group's path and every path above it, up to the hierarchy's root.
std::vector<std::string> groupAndAbove(std::string path) {
  std::vector<std::string> paths;
  while (!path.empty() && path != "/") {
    paths.push_back(path);
    path.erase(path.find_last_of('/'));
  }
  paths.push_back("");
  return paths;
}

}  // namespace

int cgroupProcessorLimit(const std::string& procSelfCgroup, const std::string& mountRoot) {
  int limit = 0;
  std::istringstream lines(procSelfCgroup);
  std::string line;
  while (std::getline(lines, line)) {
    // hierarchy-ID:controllers:path
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const std::string path = line.substr(second + 1);
    if (path.empty() || path[0] != '/') continue;
    if (controllers.empty()) {
      // cgroup v2: "max 100000" or "150000 100000" in each group.
      for (const std::string& group : groupAndAbove(path)) {
        std::istringstream max(firstLine(mountRoot + group + "/cpu.max"));
        std::string quota;
        long long period = 0;
        if (max >> quota >> period && quota != "max") {
          limit = tighter(limit, processorsOfQuota(std::atoll(quota.c_str()), period));
        }
      }
      continue;
    }
    // cgroup v1: the cpu controller's hierarchy, mounted under its names.
    std::istringstream names(controllers);
    std::string name;
    bool cpu = false;
    while (std::getline(names, name, ',')) cpu = cpu || name == "cpu";
    if (!cpu) continue;
    for (const std::string& folder : {controllers, std::string("cpu")}) {
      for (const std::string& group : groupAndAbove(path)) {
        const std::string base = mountRoot + "/" + folder + group;
        const std::string quota = firstLine(base + "/cpu.cfs_quota_us");
        const std::string period = firstLine(base + "/cpu.cfs_period_us");
        if (quota.empty() || period.empty()) continue;
        limit = tighter(limit, processorsOfQuota(std::atoll(quota.c_str()), std::atoll(period.c_str())));
      }
    }
  }
  return limit;
}

int usableProcessors() {
  int count = 0;
  // The mask may be wider than the default set's 1024 processors.
  for (int size = CPU_SETSIZE; size <= (1 << 16) && count == 0; size *= 2) {
    cpu_set_t* set = CPU_ALLOC(size);
    if (set == nullptr) break;
    const std::size_t bytes = CPU_ALLOC_SIZE(size);
    if (sched_getaffinity(0, bytes, set) == 0) {
      count = CPU_COUNT_S(bytes, set);
    } else if (errno != EINVAL) {
      size = 1 << 16;  // no retry with a wider mask will do
    }
    CPU_FREE(set);
  }
  if (count <= 0) count = static_cast<int>(std::thread::hardware_concurrency());
  // A quota is given to the program as it starts and is read once; the
  // affinity may change while it runs, and is asked for each time.
  static const int quota = [] {
    std::ifstream cgroupFile("/proc/self/cgroup");
    const std::string groups((std::istreambuf_iterator<char>(cgroupFile)), std::istreambuf_iterator<char>());
    return cgroupProcessorLimit(groups, "/sys/fs/cgroup");
  }();
  count = tighter(count, quota);
  return std::max(count, 1);
}

int workerCount() {
  const int override = gWorkerCountOverride.load();
  return std::clamp(override > 0 ? override : usableProcessors(), 1, kMaxWorkers);
}

void setWorkerCountOverride(int count) { gWorkerCountOverride = count; }

void* threadEntry(void* argument) {
  static_cast<Thread*>(argument)->run();
  return nullptr;
}

bool startThread(pthread_t& handle, void* (*entry)(void*), void* argument) {
  return pthread_create(&handle, nullptr, entry, argument) == 0;
}

void failThreadStartsAfter(int allowed) { gThreadStartsAllowed = allowed; }

void runBehindTheWindow() {
  tBehind = 1;
  const int main = mainNice();
  const int now = niceOf(0);
  if (main == -100 || now == -100) return;
  const int behind = std::min(main + kBehindTheWindow, 19);
  if (now < behind) setpriority(PRIO_PROCESS, 0, behind);
}

bool runsBehindTheWindow() {
  // Threads started by one behind the window inherit its priority.
  if (tBehind < 0) {
    const int main = mainNice();
    const int now = niceOf(0);
    tBehind = main != -100 && now != -100 && now > main ? 1 : 0;
  }
  return tBehind == 1;
}

void stopWorkerPool() {
  foregroundPool().stop();
  backgroundPool().stop();
}

int workerPoolSize() { return pool().size(); }

void runThreads(Thread* const* threads, std::size_t count, bool firstOnCaller) {
  const std::size_t first = (firstOnCaller && count > 0) ? 1 : 0;
  const std::size_t granted = static_cast<std::size_t>(handOff(static_cast<int>(count - first)));
  struct Context {
    Thread* const* threads;
    std::size_t first;
  } context{threads, first};
  // The caller's own slice and the slices that got no worker run here while
  // the workers take the others; then the caller joins in with those.
  runJob(
      static_cast<int>(granted),
      [](void* c, int i) {
        auto* ctx = static_cast<Context*>(c);
        ctx->threads[ctx->first + std::size_t(i)]->run();
      },
      &context,
      [&] {
        std::exception_ptr failure;
        if (first == 1) {
          try {
            threads[0]->run();
          } catch (...) {
            failure = std::current_exception();
          }
        }
        for (std::size_t i = first + granted; i < count; ++i) {
          try {
            threads[i]->run();
          } catch (...) {
            if (!failure) failure = std::current_exception();
          }
        }
        if (failure) {
          std::rethrow_exception(failure);
        }
      });
}

int runCodeThreads(void* const* arguments, int count, void* (*entry)(void*)) {
  count = std::max(count, 0);
  const int granted = handOff(count);
  std::vector<int> codes(std::size_t(count), 0);
  struct Context {
    void* const* arguments;
    void* (*entry)(void*);
    int* codes;
  } context{arguments, entry, codes.data()};
  runJob(
      granted,
      [](void* c, int i) {
        auto* ctx = static_cast<Context*>(c);
        void* exitValue = ctx->entry(ctx->arguments[i]);
        ctx->codes[i] = static_cast<int>(reinterpret_cast<std::intptr_t>(exitValue));
      },
      &context, [] {});
  if (granted < count) {
    throw std::runtime_error("Cannot create thread");
  }
  int result = 0;
  for (int code : codes) {
    if (code != 0) {
      result = code;
    }
  }
  return result;
}

}  // namespace orv::image
