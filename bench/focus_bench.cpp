// The defocus filter on the synthetic photo: the filter blurs a private copy
// of its input and maps every byte through the bloom table, so a copy of the
// same buffer (BM_Memcpy in baselines.cpp) is its floor.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "benchsupport.h"
#include "greenscreen.h"
#include "imaging/core/ovimageprocessor.h"

namespace orv::bench {
namespace {

using image::uchar;

// Radii 5 and 50 at full resolution, bloom 0.3: the blur's cost should not
// follow the radius.
void BM_Defocus(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const int radius = static_cast<int>(state.range(2));
  measureProcessor(state, greenScreen(width, height).photo, width, height,
                   [radius](image::OvImageProcessor& chain) { return chain.addDefocus(radius, 0.3, 1.0); });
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

}  // namespace
}  // namespace orv::bench
