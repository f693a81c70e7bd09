// Auto levels on the synthetic photo: the filter reads every pixel twice
// (histogram, then a table lookup per channel) and writes it once, so a copy
// of the same buffer (BM_Memcpy in baselines.cpp) is its floor.

#include <benchmark/benchmark.h>

#include "benchsupport.h"
#include "greenscreen.h"
#include "imaging/core/ovimageprocessor.h"

namespace orv::bench {
namespace {

// The filter item's defaults: threshold 0.5 %, no blend with the original.
void BM_AutoLevels(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  measureProcessor(state, greenScreen(width, height).photo, width, height,
                   [](image::OvImageProcessor& chain) { return chain.addAutoLevels(0.5, 0.0); });
}
BENCHMARK(BM_AutoLevels)->Apply(photoSizes);

}  // namespace
}  // namespace orv::bench
