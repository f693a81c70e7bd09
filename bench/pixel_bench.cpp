// The per-pixel adjustments and the half-tone screens on the synthetic
// photo: a table-driven adjustment reads and writes every byte once, so a
// copy of the same buffer on as many workers (BM_Memcpy in baselines.cpp,
// same arguments) is its floor.

#include <benchmark/benchmark.h>

#include "benchsupport.h"
#include "greenscreen.h"
#include "imaging/core/ovimageprocessor.h"
#include "imaging/filters/halftone.h"

namespace orv::bench {
namespace {

// Runs the one-step processor chain that add() builds, from the photo of the
// size the first two arguments give into a destination of its own.
template <class Add>
void measureOnPhoto(benchmark::State& state, Add add) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  measureProcessor(state, greenScreen(width, height).photo, width, height, add);
}

// The same on all workers or on one (third argument).
template <class Add>
void measureAdjustment(benchmark::State& state, Add add) {
  const WorkerLimit limit(state.range(2) != 0);
  measureOnPhoto(state, add);
}

void BM_PixelBrightness(benchmark::State& state) {
  measureAdjustment(state, [](image::OvImageProcessor& chain) { return chain.addBrightness(0.2, 4); });
}
BENCHMARK(BM_PixelBrightness)->Apply(photoSizesAndWorkers);

void BM_PixelContrast(benchmark::State& state) {
  measureAdjustment(state, [](image::OvImageProcessor& chain) { return chain.addContrast(1.4); });
}
BENCHMARK(BM_PixelContrast)->Apply(photoSizesAndWorkers);

void BM_PixelColorTemperature(benchmark::State& state) {
  measureAdjustment(state, [](image::OvImageProcessor& chain) { return chain.addColorTemperature(3200); });
}
BENCHMARK(BM_PixelColorTemperature)->Apply(photoSizesAndWorkers);

// The one adjustment without tables: two HSL conversions a pixel.
void BM_PixelHueShift(benchmark::State& state) {
  measureAdjustment(state, [](image::OvImageProcessor& chain) { return chain.addHueShift(90, 0.7); });
}
BENCHMARK(BM_PixelHueShift)->Apply(photoSizesAndWorkers);

// The default filter item: 200 cells across the canvas, 15 degrees.
void BM_PixelHalfTone(benchmark::State& state) {
  const QRect canvas(QPoint(0, 0), QPoint(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
  measureOnPhoto(state, [&](image::OvImageProcessor& chain) {
    return chain.addHalfTone(image::HalfToneSettings{}, 1.0, canvas);
  });
}
BENCHMARK(BM_PixelHalfTone)->Apply(photoSizes);

void BM_PixelHalfToneColor(benchmark::State& state) {
  const QRect canvas(QPoint(0, 0), QPoint(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
  measureOnPhoto(state, [&](image::OvImageProcessor& chain) {
    return chain.addHalfToneColor(image::HalfToneColorSettings{}, 1.0, canvas);
  });
}
BENCHMARK(BM_PixelHalfToneColor)->Apply(photoSizes);

}  // namespace
}  // namespace orv::bench
