#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "benchsupport.h"
#include "greenscreen.h"
#include "imaging/keyers/spillsuppressor.h"

namespace orv::bench {
namespace {

// In place, as the render pipeline runs it. The photo is put back before
// every run (untimed): a second pass over despilled pixels would find no
// spill and measure a different branch pattern.
void BM_SpillSuppressor(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const GreenScreen& picture = greenScreen(width, height);
  std::vector<image::uchar> pixels(picture.photo);
  const image::OvImage8Ptr image = wrapPixels(pixels, width, height);
  image::OvImageKeyer chain(image, image, &blendTables(), image::OvDownsampleFull);
  image::SpillSuppressionSettings settings;  // standard type, full strength
  std::copy(kBackdropRgb, kBackdropRgb + 3, settings.keyColor);
  if (!succeeded(state, "add", chain.addSpillSuppressor(settings))) {
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(pixels.data(), picture.photo.data(), pixels.size());
    state.ResumeTiming();
    if (!succeeded(state, "process", chain.process())) {
      break;
    }
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_SpillSuppressor)->Apply(photoSizes);

}  // namespace
}  // namespace orv::bench
