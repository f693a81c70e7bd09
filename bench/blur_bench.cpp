// The blurs beside their nearest OpenCV counterparts on the same picture: a
// box filter as wide as the stack blur's kernel at radius 20 (41 x 41), a
// Gaussian of the same extent, and OpenCV's bilateral filter. The memory
// bandwidth floor (BM_Memcpy) is measured in baselines.cpp on the same photo.

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <vector>

#include "benchsupport.h"
#include "greenscreen.h"
#include "imaging/core/ovimagekeyer.h"
#include "imaging/core/ovimageprocessor.h"

namespace orv::bench {
namespace {

using image::uchar;

// The kernel width of the stack blur at radius 20, 2 r + 1.
constexpr int kKernel = 41;

// Sizes and radii: the cost per pixel must not depend on the radius.
void sizesAndRadii(benchmark::internal::Benchmark* b) {
  for (int radius : {3, 20, 100}) {
    b->Args({6000, 4000, radius})->Args({1500, 1000, radius});
  }
  realTime(b);
}

// All four channels, as the "Blur" filter runs it.
void BM_StackBlur(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const unsigned radius = static_cast<unsigned>(state.range(2));
  measureProcessor(state, greenScreen(width, height).photo, width, height,
                   [radius](image::OvImageProcessor& chain) { return chain.addStackBlur(radius, 5); });
}
BENCHMARK(BM_StackBlur)->Apply(sizesAndRadii);

// The "UV Blur" key of the default key list: stack kind, radius 2.
void BM_YUVBlur(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  measureKeyer(state, greenScreen(width, height).photo, width, height,
               [](image::OvImageKeyer& chain) { return chain.addYUVBlur(2, 3); });
}
BENCHMARK(BM_YUVBlur)->Apply(photoSizes);

// Horizontal and vertical, one iteration, mid-range panel values.
void BM_BilateralBlur(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  measureProcessor(state, greenScreen(width, height).photo, width, height,
                   [](image::OvImageProcessor& chain) { return chain.addBilateralBlur(2, 1, 50.0, 20.0); });
}
BENCHMARK(BM_BilateralBlur)->Apply(photoSizes);

// Box filter of the stack blur's width at radius 20; edges replicated like
// the stack blur's.
void BM_OpenCvBlur41(benchmark::State& state) {
  measureOpenCv(state, &GreenScreen::photo, [](const cv::Mat& in, cv::Mat& out) {
    cv::blur(in, out, cv::Size(kKernel, kKernel), cv::Point(-1, -1), cv::BORDER_REPLICATE);
  });
}
BENCHMARK(BM_OpenCvBlur41)->Apply(photoSizes);

// A Gaussian over the same 41 x 41 window (sigma from the size, 6.5).
void BM_OpenCvGaussian41(benchmark::State& state) {
  measureOpenCv(state, &GreenScreen::photo, [](const cv::Mat& in, cv::Mat& out) {
    cv::GaussianBlur(in, out, cv::Size(kKernel, kKernel), 0.0, 0.0, cv::BORDER_REPLICATE);
  });
}
BENCHMARK(BM_OpenCvGaussian41)->Apply(photoSizes);

// OpenCV's bilateral filter takes three channels: the BGR copy is made
// before timing. A 9-pixel neighbourhood, colour sigma 50.
void BM_OpenCvBilateral(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  GreenScreen& picture = greenScreen(width, height);
  cv::Mat bgr;
  cv::cvtColor(wrapMat(picture.photo, width, height), bgr, cv::COLOR_BGRA2BGR);
  cv::Mat destination(height, width, CV_8UC3);
  for (auto _ : state) {
    cv::bilateralFilter(bgr, destination, 9, 50.0, 50.0);
    benchmark::DoNotOptimize(destination.data);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(picture.byteSize()));
}
BENCHMARK(BM_OpenCvBilateral)->Apply(photoSizes);

}  // namespace
}  // namespace orv::bench
