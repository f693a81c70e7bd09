// The hot folder's worker beside files that never read.
//
// BM_HotFolderHeldFiles: empty ".jpg" files (a tool that creates its files
// long before it fills them, a failed copy) lie in the hot folder and are
// handed to the worker, as the list does. The worker holds every one and
// keeps looking at them; the benchmark measures what that costs while
// nothing else happens. Counters: cpu_first_percent, the process's processor
// time over the first 8 s as a share of one core (the worker reads each file
// once, then looks at it less and less often), cpu_steady_percent, the same
// over the next 8 s, and one_pass_ms, the time of one look at every file
// (the status of each, from this thread): the floor of a single round.
// Run on its own: --benchmark_filter=BM_HotFolderHeldFiles (it takes 16 s).

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <chrono>
#include <thread>

#include "app/files/filestamp.h"
#include "ui/media/hotfolderao.h"

namespace {

// Processor time of the whole process (user and system), in seconds.
double processSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Argument: the number of empty files.
void BM_HotFolderHeldFiles(benchmark::State& state) {
  const int count = int(state.range(0));
  using namespace std::chrono_literals;
  for (auto _ : state) {
    state.PauseTiming();
    QTemporaryDir dir;
    QStringList files;
    for (int i = 0; i < count; ++i) {
      const QString name = QStringLiteral("empty%1.jpg").arg(i, 5, 10, QChar('0'));
      const QString path = QDir::toNativeSeparators(dir.filePath(name));
      QFile file(path);
      if (!file.open(QIODevice::WriteOnly)) {
        state.SkipWithError("cannot write the files");
        return;
      }
      files.append(path);
    }
    QElapsedTimer pass;
    pass.start();
    for (const QString& path : files) benchmark::DoNotOptimize(mtr::app::FileStamp::of(path));
    const double onePassMs = double(pass.nsecsElapsed()) / 1e6;
    state.ResumeTiming();

    mtr::ui::common::HotFolderAO worker([](const QString&) {});
    worker.push(files);
    const double start = processSeconds();
    std::this_thread::sleep_for(8s);
    const double first = processSeconds();
    std::this_thread::sleep_for(8s);
    const double steady = processSeconds();

    state.PauseTiming();
    state.counters["cpu_first_percent"] = (first - start) / 8.0 * 100.0;
    state.counters["cpu_steady_percent"] = (steady - first) / 8.0 * 100.0;
    state.counters["one_pass_ms"] = onePassMs;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_HotFolderHeldFiles)->ArgName("files")->Arg(10000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
