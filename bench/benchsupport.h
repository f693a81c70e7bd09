#pragma once

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "greenscreen.h"
#include "imaging/core/blendtable.h"
#include "imaging/core/ovimagekeyer.h"
#include "imaging/core/ovimageprocessor.h"
#include "imaging/core/thread.h"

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

// Both photo sizes on all workers (third argument 0) and on one worker (1):
// on a busy machine the one-worker ratio to the copy is the steadier figure.
inline void photoSizesAndWorkers(benchmark::internal::Benchmark* b) {
  for (int oneWorker : {0, 1}) {
    b->Args({6000, 4000, oneWorker})->Args({1500, 1000, oneWorker});
  }
  realTime(b);
}

// The body of `mattora_bench --output-peak-child N` (render_bench.cpp):
// prints the peak and the resident size before of one output render with N
// blur filters, in megabytes; returns the exit status.
int outputPeakChild(int blurs);
// The body of `mattora_bench --export-peak-child FORMAT` (exporthandler_bench.cpp):
// the same for one export job writing that format.
int exportPeakChild(int format);
int batchPeakChild(int photos);
// The batch beside a window's caches: the Import list, the canvas and the
// photos shown (--batch-window-peak-child PHOTOS).
int batchWindowPeakChild(int photos);
// Writes the window batch's camera photos and background into `folder`.
int writeBatchPhotosChild(const char* folder, int photos);
// One run of a window-stall scenario in the program started afresh
// (--window-stall-child SCENARIO PHOTOS ROWS FOLDER, windowstall_bench.cpp):
// prints the stall figures, or "error" and why; returns the exit status.
int windowStallChild(int scenario, int photos, int rows, const char* cameraFolder);

// Limits the library to one worker for the lifetime of a benchmark run.
class WorkerLimit {
public:
  explicit WorkerLimit(bool oneWorker) : active(oneWorker) {
    if (active) image::setWorkerCountOverride(1);
  }
  ~WorkerLimit() {
    if (active) image::setWorkerCountOverride(0);
  }
  WorkerLimit(const WorkerLimit&) = delete;
  WorkerLimit& operator=(const WorkerLimit&) = delete;

private:
  bool active;
};

// Copies in 64 KiB chunks spread over the library's workers: the renderers
// use every core, so a single-threaded copy would understate what the memory
// system delivers.
inline void copyOnWorkers(image::uchar* destination, const image::uchar* source, std::size_t bytes) {
  constexpr std::size_t kChunk = 1 << 16;
  const int chunks = static_cast<int>((bytes + kChunk - 1) / kChunk);
  image::ThreadedForLoop_SE(chunks, image::workerCount(), [&](int begin, int end) {
    const std::size_t first = begin * kChunk;
    const std::size_t last = std::min(bytes, end * kChunk);
    std::memcpy(destination + first, source + first, last - first);
  });
}

// Wraps caller memory of width x height BGRA pixels for OpenCV without copying.
inline cv::Mat wrapMat(std::vector<image::uchar>& pixels, int width, int height) {
  return cv::Mat(height, width, CV_8UC4, pixels.data());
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

// Measures the chain (OvImageKeyer or OvImageProcessor) that add() builds,
// from the pixels given into a destination of its own, once per iteration.
// Lengths are passed at full resolution, so windows and distances are the
// ones named.
template <class Chain, class Add>
void measureChain(benchmark::State& state, std::vector<image::uchar>& sourcePixels, int width, int height, Add add) {
  std::vector<image::uchar> destinationPixels(sourcePixels.size(), 0);
  // The chain keeps plain pointers: the images must outlive it.
  const image::OvImage8Ptr source = wrapPixels(sourcePixels, width, height);
  const image::OvImage8Ptr destination = wrapPixels(destinationPixels, width, height);
  Chain chain(source, destination, &blendTables(), image::OvDownsampleFull);
  if (!succeeded(state, "add", add(chain))) {
    return;
  }
  for (auto _ : state) {
    if (!succeeded(state, "process", chain.process())) {
      break;
    }
    benchmark::DoNotOptimize(destinationPixels.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(sourcePixels.size()));
}

template <class Add>
void measureKeyer(benchmark::State& state, std::vector<image::uchar>& sourcePixels, int width, int height,
                  Add add) {
  measureChain<image::OvImageKeyer>(state, sourcePixels, width, height, add);
}

template <class Add>
void measureProcessor(benchmark::State& state, std::vector<image::uchar>& sourcePixels, int width, int height,
                      Add add) {
  measureChain<image::OvImageProcessor>(state, sourcePixels, width, height, add);
}

// Runs an OpenCV filter from one plane of the synthetic picture (its photo or
// its matte), sized by the first two arguments, into a destination of its own.
template <class Filter>
void measureOpenCv(benchmark::State& state, std::vector<image::uchar> GreenScreen::*plane, Filter filter) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  GreenScreen& picture = greenScreen(width, height);
  const cv::Mat source = wrapMat(picture.*plane, width, height);
  std::vector<image::uchar> destinationPixels(picture.byteSize(), 0);
  cv::Mat destination = wrapMat(destinationPixels, width, height);
  for (auto _ : state) {
    filter(source, destination);
    benchmark::DoNotOptimize(destination.data);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(picture.byteSize()));
}

}  // namespace orv::bench
