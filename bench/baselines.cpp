// Reference points measured on the same pictures as the renderers: the
// memory bandwidth floor and the nearest OpenCV operations.

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <vector>

#include "benchsupport.h"
#include "greenscreen.h"

namespace orv::bench {
namespace {

using image::uchar;

// The photo copied on as many workers as the renderers use (all, or one for
// the one-worker runs): the bandwidth floor of every operation that reads and
// writes each byte once. The filters' and adjustments' ratios are read
// against this one copy.
void BM_Memcpy(benchmark::State& state) {
  GreenScreen& picture = greenScreen(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const WorkerLimit limit(state.range(2) != 0);
  std::vector<uchar> destination(picture.byteSize(), 0);
  for (auto _ : state) {
    copyOnWorkers(destination.data(), picture.photo.data(), picture.byteSize());
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(picture.byteSize()));
}
BENCHMARK(BM_Memcpy)->Apply(photoSizesAndWorkers);

// The textbook key: a box in YCrCb around the backdrop colour, no soft matte.
void BM_OpenCvNaiveKey(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  GreenScreen& picture = greenScreen(width, height);
  const cv::Mat source = wrapMat(picture.photo, width, height);
  cv::Mat ycrcb(height, width, CV_8UC3);
  cv::Mat mask(height, width, CV_8UC1);
  // Y, Cr, Cb bounds around the backdrop's (123, 69, 101) under its uneven light.
  const cv::Scalar low(20, 0, 0);
  const cv::Scalar high(255, 105, 125);
  for (auto _ : state) {
    cv::cvtColor(source, ycrcb, cv::COLOR_BGR2YCrCb);
    cv::inRange(ycrcb, low, high, mask);
    benchmark::DoNotOptimize(mask.data);
  }
}
BENCHMARK(BM_OpenCvNaiveKey)->Apply(photoSizes);

// Rectangular erosion of the matted picture with the window white erode uses
// for the same distance (2 d + 1). All four channels are eroded: OpenCV has no
// alpha-only mode, and extracting the channel would add copies it does not need.
void BM_OpenCvErode(benchmark::State& state) {
  const int window = 2 * static_cast<int>(state.range(2)) + 1;
  const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(window, window));
  measureOpenCv(state, &GreenScreen::matte, [&kernel](const cv::Mat& in, cv::Mat& out) {
    // The default border counts as the maximum, like white erode's outside.
    cv::erode(in, out, kernel);
  });
}
BENCHMARK(BM_OpenCvErode)->Apply(photoSizesAndDistances);

}  // namespace
}  // namespace orv::bench
