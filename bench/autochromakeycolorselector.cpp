/*
 * Times backdrop detection and key colour selection separately, each over the whole synthetic
 * green screen photo with the library's current worker count.
 */
#include <benchmark/benchmark.h>

#include "benchsupport.h"
#include "greenscreen.h"
#include "imaging/core/thread.h"
#include "imaging/keyers/autochromakeycolorselector.h"

namespace orv::bench {
namespace {

using image::AutoChromaKeyColorSelector;

void BM_DetectBackdrop(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  // Made before the loop, so neither building the picture nor wrapping its pixels is timed.
  const image::OvImage8Ptr photo = wrapPixels(greenScreen(width, height).photo, width, height);
  int backdrop = 0;
  for (auto _ : state) {
    AutoChromaKeyColorSelector::detectBackdrop(*photo, image::workerCount(), &backdrop);
    benchmark::DoNotOptimize(backdrop);
  }
}
// 6000 x 4000 has sixteen times the pixels of 1500 x 1000, so comparing both times shows how the
// cost scales.
BENCHMARK(BM_DetectBackdrop)->Apply(photoSizes);

void BM_SelectKeyColor(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const image::OvImage8Ptr photo = wrapPixels(greenScreen(width, height).photo, width, height);
  image::uchar rgb[3] = {};
  for (auto _ : state) {
    AutoChromaKeyColorSelector::selectKeyColor(*photo, image::workerCount(), rgb);
    // Marks the colour as used, so the compiler can't discard the work behind it.
    benchmark::DoNotOptimize(rgb);
  }
}
BENCHMARK(BM_SelectKeyColor)->Apply(photoSizes);

}  // namespace
}  // namespace orv::bench
