#include <benchmark/benchmark.h>

#include "benchsupport.h"
#include "greenscreen.h"
#include "imaging/keyers/colordifferencekeyer.h"

namespace orv::bench {
namespace {

// The settings of the built-in default project: backdrop detected in
// prepare, threshold at the mean difference, no grey protection.
void BM_ColorDifferenceKeyer(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  measureKeyer(state, greenScreen(width, height).photo, width, height, [](image::OvImageKeyer& chain) {
    return chain.addColorDifferenceKeyer(0, 1.0, 0.0, 0.33);
  });
}
BENCHMARK(BM_ColorDifferenceKeyer)->Apply(photoSizes);

}  // namespace
}  // namespace orv::bench
