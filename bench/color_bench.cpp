// Auto levels on the synthetic photo, beside a copy of the same buffer: the
// filter reads every pixel twice (histogram, then a table lookup per
// channel) and writes it once, so memcpy is its floor.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "benchsupport.h"
#include "greenscreen.h"
#include "imaging/core/ovimageprocessor.h"
#include "imaging/core/thread.h"

namespace orv::bench {
namespace {

using image::uchar;

// The filter item's defaults: threshold 0.5 %, no blend with the original.
void BM_AutoLevels(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  GreenScreen& picture = greenScreen(width, height);
  std::vector<uchar> destination(picture.byteSize(), 0);
  // The chain keeps plain pointers: the caller holds the images.
  const image::OvImage8Ptr sourceImage = wrapPixels(picture.photo, width, height);
  const image::OvImage8Ptr destinationImage = wrapPixels(destination, width, height);
  image::OvImageProcessor chain(sourceImage, destinationImage, &blendTables(), image::OvDownsampleFull);
  if (!succeeded(state, "addAutoLevels", chain.addAutoLevels(0.5, 0.0))) {
    return;
  }
  for (auto _ : state) {
    if (!succeeded(state, "process", chain.process())) {
      break;
    }
    benchmark::DoNotOptimize(destination.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(picture.byteSize()));
}
BENCHMARK(BM_AutoLevels)->Args({6000, 4000})->Args({1500, 1000})->Unit(benchmark::kMillisecond)->UseRealTime();

// The same photo copied on all workers, as the filter uses every core.
void BM_AutoLevelsMemcpy(benchmark::State& state) {
  GreenScreen& picture = greenScreen(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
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
BENCHMARK(BM_AutoLevelsMemcpy)->Args({6000, 4000})->Args({1500, 1000})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace orv::bench
