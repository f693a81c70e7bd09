#include <benchmark/benchmark.h>

#include "benchsupport.h"
#include "greenscreen.h"
#include "imaging/keyers/whiteerode.h"

namespace orv::bench {
namespace {

// A square window (direction 0) on the true matte of the picture, so that
// the hair's thin alpha runs through the window like in a keyed photo.
void BM_WhiteErode(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const int distance = static_cast<int>(state.range(2));
  measureKeyer(state, greenScreen(width, height).matte, width, height,
               [distance](image::OvImageKeyer& chain) { return chain.addWhiteErode(0, distance); });
}
BENCHMARK(BM_WhiteErode)->Apply(photoSizesAndDistances);

}  // namespace
}  // namespace orv::bench
