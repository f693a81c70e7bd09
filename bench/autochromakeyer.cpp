#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "benchsupport.h"
#include "greenscreen.h"
#include "imaging/keyers/autochromakeyer.h"
#include "imaging/keyers/backdropplate.h"
#include "imaging/keyers/matterefinement.h"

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

namespace orv::bench {
namespace {

// Where the adaptive key's time goes, stage by stage at both sizes: the
// backdrop plate (clean backdrop marked, seeds eroded and composed, the
// holes filled push-pull) from the raw matte, and the adaptive matte pass
// over that plate; beside them the clip rollback of the default key stack at
// the preview level (a distance of a quarter pixel), the refinement that
// costs the key-changed preview most. The copy of the input each run needs
// is not timed.
struct AdaptiveStages {
  std::vector<image::uchar> rawMatte;
  std::vector<image::uchar> plate;
  image::GenerateMatteThread pass;  // the raw matte pass; adaptive once the plate is there

  AdaptiveStages(int width, int height) {
    GreenScreen& picture = greenScreen(width, height);
    const image::AutoChromaKeyAnalysis key = image::analyzeKey(chromaKeySettings(true));
    rawMatte.resize(picture.byteSize());
    pass.setKey(key);
    pass.source = picture.photo.data();
    pass.destination = rawMatte.data();
    pass.clipLow = key.reference;
    pass.begin = 0;
    pass.end = width * height;
    pass.run();
    plate = rawMatte;
    image::buildBackdropPlate(wrapPixels(picture.photo, width, height).get(), wrapPixels(plate, width, height).get(),
                              1);
    pass.adaptive = true;
    pass.clipLow = 0.0f;
    pass.power = key.power;
  }
};

AdaptiveStages& adaptiveStages(int width, int height) {
  static std::map<std::pair<int, int>, std::unique_ptr<AdaptiveStages>> made;
  auto& slot = made[{width, height}];
  if (!slot) slot = std::make_unique<AdaptiveStages>(width, height);
  return *slot;
}

// Runs `stage` on a fresh copy of `input` each iteration.
template <class Stage>
void measureStage(benchmark::State& state, const std::vector<image::uchar>& input, Stage stage) {
  std::vector<image::uchar> work(input.size());
  for (auto _ : state) {
    state.PauseTiming();
    std::copy(input.begin(), input.end(), work.begin());
    state.ResumeTiming();
    stage(work);
    benchmark::DoNotOptimize(work.data());
  }
}

void BM_BackdropPlate(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  AdaptiveStages& stages = adaptiveStages(width, height);
  GreenScreen& picture = greenScreen(width, height);
  image::BackdropWorkArea area;
  measureStage(state, stages.rawMatte, [&](std::vector<image::uchar>& work) {
    image::buildBackdropPlate(wrapPixels(picture.photo, width, height).get(), wrapPixels(work, width, height).get(),
                              static_cast<unsigned>(image::workerCount()), &area);
  });
}
BENCHMARK(BM_BackdropPlate)->Apply(photoSizes);

void BM_AdaptiveMattePass(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  AdaptiveStages& stages = adaptiveStages(width, height);
  measureStage(state, stages.plate, [&](std::vector<image::uchar>& work) {
    // The keyer's bands: pixelCount / workers each, the last to the end.
    const int workers = image::workerCount();
    std::vector<image::GenerateMatteThread> bands(static_cast<std::size_t>(workers), stages.pass);
    const int count = width * height;
    for (int i = 0; i < workers; ++i) {
      bands[i].destination = work.data();
      bands[i].begin = i * (count / workers);
      bands[i].end = i + 1 == workers ? count : (i + 1) * (count / workers);
    }
    image::runThreads(bands, false);
  });
}
BENCHMARK(BM_AdaptiveMattePass)->Apply(photoSizes);

void BM_ClipRollback(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const int size[2] = {width, height};
  measureStage(state, adaptiveStages(width, height).rawMatte, [&](std::vector<image::uchar>& work) {
    image::applyClipRollback(work.data(), 0.25f, size, static_cast<unsigned>(image::workerCount()));
  });
}
BENCHMARK(BM_ClipRollback)->Args({1500, 1000})->Apply(realTime);

}  // namespace
}  // namespace orv::bench
