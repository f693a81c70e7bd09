#include <benchmark/benchmark.h>

#include <algorithm>

#include "benchsupport.h"
#include "greenscreen.h"
#include "imaging/keyers/autochromakeyer.h"

namespace orv::bench {

image::AutoChromaKeySettings chromaKeySettings(bool adaptive) {
  image::AutoChromaKeySettings settings;
  std::copy(kBackdropRgb, kBackdropRgb + 3, settings.autoKeyColor);
  settings.isAutoKey = true;
  settings.isAdaptiveColor = adaptive;
  return settings;
}

namespace {

void measureChromaKey(benchmark::State& state, bool adaptive) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const image::AutoChromaKeySettings settings = chromaKeySettings(adaptive);
  measureKeyer(state, greenScreen(width, height).photo, width, height,
               [&settings](image::OvImageKeyer& chain) { return chain.addAutoChromaKeyer(settings); });
}

void BM_AutoChromaKeyer(benchmark::State& state) { measureChromaKey(state, false); }
BENCHMARK(BM_AutoChromaKeyer)->Apply(photoSizes);

void BM_AutoChromaKeyerAdaptive(benchmark::State& state) { measureChromaKey(state, true); }
BENCHMARK(BM_AutoChromaKeyerAdaptive)->Apply(photoSizes);

}  // namespace
}  // namespace orv::bench
