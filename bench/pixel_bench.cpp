// The per-pixel adjustments and the half-tone screens on the synthetic
// photo, beside a copy of the same buffer: a table-driven adjustment reads
// and writes every byte once, so the copy is its floor.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "benchsupport.h"
#include "greenscreen.h"
#include "imaging/core/ovimageprocessor.h"
#include "imaging/core/thread.h"
#include "imaging/filters/halftone.h"

namespace orv::bench {
namespace {

using image::uchar;

// Both photo sizes on all workers (third argument 0) and on one worker (1):
// on a busy machine the one-worker ratio to the copy is the steadier figure.
void photoSizesAndWorkers(benchmark::internal::Benchmark* b) {
  for (int oneWorker : {0, 1}) {
    b->Args({6000, 4000, oneWorker})->Args({1500, 1000, oneWorker});
  }
  realTime(b);
}

// Limits the library to one worker for the lifetime of a benchmark run.
class WorkerLimit {
public:
  explicit WorkerLimit(bool oneWorker) : active(oneWorker) {
    if (active) image::setWorkerCountOverride(1);
  }
  ~WorkerLimit() {
    if (active) image::setWorkerCountOverride(0);
  }
  WorkerLimit(const WorkerLimit&) = delete;
  WorkerLimit& operator=(const WorkerLimit&) = delete;

private:
  bool active;
};

// Runs the one-step processor chain that add() builds, from the photo into a
// destination of its own, once per iteration.
void measureProcessor(benchmark::State& state, const std::function<int(image::OvImageProcessor&)>& add) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  GreenScreen& picture = greenScreen(width, height);
  const WorkerLimit limit(state.range(2) != 0);
  std::vector<uchar> destination(picture.byteSize(), 0);
  // The chain keeps plain pointers: the images must outlive it.
  const image::OvImage8Ptr source = wrapPixels(picture.photo, width, height);
  const image::OvImage8Ptr target = wrapPixels(destination, width, height);
  image::OvImageProcessor chain(source, target, &blendTables(), image::OvDownsampleFull);
  if (!succeeded(state, "add", add(chain))) {
    return;
  }
  for (auto _ : state) {
    if (!succeeded(state, "process", chain.process())) {
      break;
    }
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(picture.byteSize()));
}

void BM_PixelBrightness(benchmark::State& state) {
  measureProcessor(state, [](image::OvImageProcessor& chain) { return chain.addBrightness(0.2, 4); });
}
BENCHMARK(BM_PixelBrightness)->Apply(photoSizesAndWorkers);

void BM_PixelContrast(benchmark::State& state) {
  measureProcessor(state, [](image::OvImageProcessor& chain) { return chain.addContrast(1.4); });
}
BENCHMARK(BM_PixelContrast)->Apply(photoSizesAndWorkers);

void BM_PixelColorTemperature(benchmark::State& state) {
  measureProcessor(state, [](image::OvImageProcessor& chain) { return chain.addColorTemperature(3200); });
}
BENCHMARK(BM_PixelColorTemperature)->Apply(photoSizesAndWorkers);

// The one adjustment without tables: two HSL conversions a pixel.
void BM_PixelHueShift(benchmark::State& state) {
  measureProcessor(state, [](image::OvImageProcessor& chain) { return chain.addHueShift(90, 0.7); });
}
BENCHMARK(BM_PixelHueShift)->Apply(photoSizesAndWorkers);

// The default filter item: 200 cells across the canvas, 15 degrees.
void BM_PixelHalfTone(benchmark::State& state) {
  const QRect canvas(QPoint(0, 0), QPoint(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
  measureProcessor(state, [&](image::OvImageProcessor& chain) {
    return chain.addHalfTone(image::HalfToneSettings{}, 1.0, canvas);
  });
}
BENCHMARK(BM_PixelHalfTone)->Apply(photoSizes);

void BM_PixelHalfToneColor(benchmark::State& state) {
  const QRect canvas(QPoint(0, 0), QPoint(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
  measureProcessor(state, [&](image::OvImageProcessor& chain) {
    return chain.addHalfToneColor(image::HalfToneColorSettings{}, 1.0, canvas);
  });
}
BENCHMARK(BM_PixelHalfToneColor)->Apply(photoSizes);

// The same photo copied on as many workers as the chain uses.
void BM_PixelMemcpy(benchmark::State& state) {
  GreenScreen& picture = greenScreen(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const WorkerLimit limit(state.range(2) != 0);
  std::vector<uchar> destination(picture.byteSize(), 0);
  constexpr std::size_t kChunk = 1 << 16;
  const int chunks = static_cast<int>((picture.byteSize() + kChunk - 1) / kChunk);
  for (auto _ : state) {
    image::ThreadedForLoop_SE(chunks, image::workerCount(), [&](int begin, int end) {
      const std::size_t first = begin * kChunk;
      const std::size_t last = std::min(picture.byteSize(), end * kChunk);
      std::memcpy(destination.data() + first, picture.photo.data() + first, last - first);
    });
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(picture.byteSize()));
}
BENCHMARK(BM_PixelMemcpy)->Apply(photoSizesAndWorkers);

}  // namespace
}  // namespace orv::bench
