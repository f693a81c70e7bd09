#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "greenscreen.h"
#include "imaging/core/blendtable.h"
#include "imaging/core/ovimagekeyer.h"

namespace orv::bench {

// Wall-clock milliseconds (the work runs on all cores); the CPU column sums
// every thread of the process, so CPU / cores bounds the time on an idle
// machine even when other work shares it. With repetitions the fastest one is
// reported as "min" too: on a shared machine noise only adds time.
inline void realTime(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
  b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

// The two sizes every renderer is measured at: a 24-megapixel camera frame
// and the 1500 x 1000 preview the editor shows while a slider moves.
inline void photoSizes(benchmark::internal::Benchmark* b) {
  b->Args({6000, 4000})->Args({1500, 1000});
  realTime(b);
}

// The same sizes, each with the erosion distances 5 and 50 pixels.
inline void photoSizesAndDistances(benchmark::internal::Benchmark* b) {
  for (int distance : {5, 50}) {
    b->Args({6000, 4000, distance})->Args({1500, 1000, distance});
  }
  realTime(b);
}

// Built in full up front: only precomputed tables may be shared by workers.
inline const image::BlendTable& blendTables() {
  static const image::BlendTable tables(true);
  return tables;
}

// The default project's automatic chroma keyer (result view, no clipping,
// gamma 1, no edge work) keyed against the picture's backdrop colour.
image::AutoChromaKeySettings chromaKeySettings(bool adaptive);

// Reports a failed add or process() and stops the benchmark; true on success.
inline bool succeeded(benchmark::State& state, const char* call, int result) {
  if (result != image::kOvSuccess) {
    state.SkipWithError((std::string(call) + " returned " + std::to_string(result)).c_str());
  }
  return result == image::kOvSuccess;
}

// Measures the chain that add() builds, from the pixels given into a
// destination of its own, once per iteration. Lengths are passed at full
// resolution, so windows and distances are the ones named.
template <class Add>
void measureKeyer(benchmark::State& state, std::vector<image::uchar>& sourcePixels, int width, int height,
                  Add add) {
  std::vector<image::uchar> destinationPixels(sourcePixels.size(), 0);
  // The chain keeps plain pointers: the images must outlive it.
  const image::OvImage8Ptr source = wrapPixels(sourcePixels, width, height);
  const image::OvImage8Ptr destination = wrapPixels(destinationPixels, width, height);
  image::OvImageKeyer chain(source, destination, &blendTables(), image::OvDownsampleFull);
  if (!succeeded(state, "add", add(chain))) {
    return;
  }
  for (auto _ : state) {
    if (!succeeded(state, "process", chain.process())) {
      break;
    }
    benchmark::DoNotOptimize(destinationPixels.data());
  }
}

}  // namespace orv::bench
