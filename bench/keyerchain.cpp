/*
 * Builds the settings for eight keying steps up front, then hands measureKeyer a green-screen
 * photo and a callback that adds those steps to one chain and reports the first failure, or
 * success.
 */
#include <benchmark/benchmark.h>

#include <algorithm>

#include "benchsupport.h"
#include "greenscreen.h"
#include "imaging/keyers/autochromakeyer.h"
#include "imaging/keyers/colordifferencekeyer.h"
#include "imaging/keyers/spillsuppressor.h"
#include "imaging/keyers/whiteerode.h"

namespace orv::bench {

namespace {

// A full keyer chain on an editor-sized picture: every keying renderer twice,
// once with its default settings and once in its heavier variant.
void BM_KeyerChain8(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const image::AutoChromaKeySettings plainKey = chromaKeySettings(false);
  const image::AutoChromaKeySettings adaptiveKey = chromaKeySettings(true);
  image::SpillSuppressionSettings standardSpill;
  std::copy(kBackdropRgb, kBackdropRgb + 3, standardSpill.keyColor);
  // Copied only after the key colour is filled in, so both spill steps share the backdrop colour
  // and differ in spillType alone.
  image::SpillSuppressionSettings extendedSpill = standardSpill;
  extendedSpill.spillType = 1;

  measureKeyer(state, greenScreen(width, height).photo, width, height, [&](image::OvImageKeyer& chain) {
    // A braced list is evaluated left to right, so the steps are added in the order written; a
    // failed one does not stop those after it from being added.
    const int results[] = {
        chain.addAutoChromaKeyer(plainKey),
        chain.addWhiteErode(0, 5),
        chain.addSpillSuppressor(standardSpill),
        chain.addColorDifferenceKeyer(0, 1.0, 0.0, 0.33),
        chain.addAutoChromaKeyer(adaptiveKey),
        chain.addWhiteErode(0, 50),
        chain.addSpillSuppressor(extendedSpill),
        chain.addColorDifferenceKeyer(1, 0.5, 0.5, 0.5),
    };
    for (int result : results) {
      if (result != image::kOvSuccess) {
        return result;
      }
    }
    return static_cast<int>(image::kOvSuccess);
  });
}
// The size is part of the name the goal summary looks up, BM_KeyerChain8/960/640; with other
// arguments its 10 ms goal line would silently disappear.
BENCHMARK(BM_KeyerChain8)->Args({960, 640})->Apply(realTime);

}  // namespace
}  // namespace orv::bench
