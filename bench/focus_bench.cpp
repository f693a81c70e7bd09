// The defocus filter on the synthetic photo, beside a copy of the same
// buffer: the filter blurs a private copy of its input and maps every byte
// through the bloom table, so a memcpy is its floor.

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

// Radii 5 and 50 at full resolution, bloom 0.3: the blur's cost should not
// follow the radius.
void BM_Defocus(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const int radius = static_cast<int>(state.range(2));
  GreenScreen& picture = greenScreen(width, height);
  std::vector<uchar> destination(picture.byteSize(), 0);
  // The chain keeps plain pointers: the wrappers must outlive it.
  const image::OvImage8Ptr sourceImage = wrapPixels(picture.photo, width, height);
  const image::OvImage8Ptr destinationImage = wrapPixels(destination, width, height);
  image::OvImageProcessor chain(sourceImage, destinationImage, &blendTables(), image::OvDownsampleFull);
  if (!succeeded(state, "addDefocus", chain.addDefocus(radius, 0.3, 1.0))) {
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
BENCHMARK(BM_Defocus)->Apply(photoSizesAndDistances);

// The bounded blur alone over the whole photo, as the filter runs it: a
// fresh inner chain each time. The rest of the defocus time is the private
// copy and the bloom lookups.
void BM_DefocusInnerBlur(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const int radius = static_cast<int>(state.range(2));
  GreenScreen& picture = greenScreen(width, height);
  std::vector<uchar> destination(picture.photo);
  const image::OvImage8Ptr sourceImage = wrapPixels(picture.photo, width, height);
  const image::OvImage8Ptr destinationImage = wrapPixels(destination, width, height);
  for (auto _ : state) {
    image::OvImageProcessor chain(sourceImage, destinationImage, &blendTables(), image::OvDownsampleFull);
    if (!succeeded(state, "addBoundedStackBlur",
                   chain.addBoundedStackBlur(radius, QRect(QPoint(0, 0), QPoint(width, height)), 1.0)) ||
        !succeeded(state, "process", chain.process())) {
      break;
    }
    benchmark::DoNotOptimize(destination.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(picture.byteSize()));
}
BENCHMARK(BM_DefocusInnerBlur)->Apply(photoSizesAndDistances);

// The same photo copied on all workers, as the filter uses every core.
void BM_DefocusMemcpy(benchmark::State& state) {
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
BENCHMARK(BM_DefocusMemcpy)->Apply(photoSizes);

}  // namespace
}  // namespace orv::bench
