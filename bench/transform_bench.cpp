// The layer transform at the sizes the render pipeline uses it: a 24-megapixel
// photo reduced to preview level 3 (through the box pyramid), a level-3
// picture drawn into a Full HD preview with nearest-pixel sampling, and a
// 24-megapixel bicubic rotation by 5 degrees; beside them OpenCV's
// area-averaging resize and cubic affine warp of the same pixels.

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <QTransform>

#include <vector>

#include "app/render/transformimage.h"
#include "benchsupport.h"
#include "greenscreen.h"

namespace orv::bench {
namespace {

using image::uchar;
using mtr::app::helper::transform::transformImage;

constexpr int kTransformPhotoWidth = 6000;
constexpr int kTransformPhotoHeight = 4000;
constexpr int kLevel3Width = 1500;  // 6000 x 0.25
constexpr int kLevel3Height = 1000;
constexpr double kRotationDegrees = 5.0;

// The photo's level-3 reduction as the pipeline would keep it.
std::vector<uchar>& level3Photo() {
  static std::vector<uchar> pixels = [] {
    GreenScreen& photo = greenScreen(kTransformPhotoWidth, kTransformPhotoHeight);
    cv::Mat in(kTransformPhotoHeight, kTransformPhotoWidth, CV_8UC4, photo.photo.data());
    cv::Mat out;
    cv::resize(in, out, cv::Size(kLevel3Width, kLevel3Height), 0, 0, cv::INTER_AREA);
    return std::vector<uchar>(out.data, out.data + out.total() * 4);
  }();
  return pixels;
}

// A 5-degree turn about the picture's centre.
QTransform rotationAboutCentre() {
  QTransform t;
  t.translate(kTransformPhotoWidth * 0.5, kTransformPhotoHeight * 0.5);
  t.rotate(kRotationDegrees);
  t.translate(-kTransformPhotoWidth * 0.5, -kTransformPhotoHeight * 0.5);
  return t;
}

void measureTransform(benchmark::State& state, std::vector<uchar>& sourcePixels, int sourceWidth, int sourceHeight,
                      int width, int height, const QTransform& t, bool highQuality) {
  std::vector<uchar> target(std::size_t(width) * height * 4, 0);
  const image::OvImage8Ptr source = wrapPixels(sourcePixels, sourceWidth, sourceHeight);
  const image::OvImage8Ptr destination = wrapPixels(target, width, height);
  for (auto _ : state) {
    if (!transformImage(source, destination, t, highQuality)) {
      state.SkipWithError("transformImage failed");
      break;
    }
    benchmark::DoNotOptimize(target.data());
  }
}

void BM_TransformDownsampleToLevel3(benchmark::State& state) {
  measureTransform(state, greenScreen(kTransformPhotoWidth, kTransformPhotoHeight).photo, kTransformPhotoWidth, kTransformPhotoHeight, kLevel3Width,
                   kLevel3Height, QTransform::fromScale(0.25, 0.25), true);
}
BENCHMARK(BM_TransformDownsampleToLevel3)->Apply(realTime);

void BM_OpenCvResizeAreaToLevel3(benchmark::State& state) {
  GreenScreen& photo = greenScreen(kTransformPhotoWidth, kTransformPhotoHeight);
  cv::Mat in(kTransformPhotoHeight, kTransformPhotoWidth, CV_8UC4, photo.photo.data());
  cv::Mat out(kLevel3Height, kLevel3Width, CV_8UC4);
  for (auto _ : state) {
    cv::resize(in, out, out.size(), 0, 0, cv::INTER_AREA);
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BM_OpenCvResizeAreaToLevel3)->Apply(realTime);

void BM_TransformLevel3IntoFullHdNearest(benchmark::State& state) {
  // Fitted to the preview's height and centred, as the editor shows it.
  const double scale = 1080.0 / kLevel3Height;
  QTransform t;
  t.translate((1920 - kLevel3Width * scale) * 0.5, 0.0);
  t.scale(scale, scale);
  measureTransform(state, level3Photo(), kLevel3Width, kLevel3Height, 1920, 1080, t, false);
}
BENCHMARK(BM_TransformLevel3IntoFullHdNearest)->Apply(realTime);

void BM_TransformRotateBicubic(benchmark::State& state) {
  measureTransform(state, greenScreen(kTransformPhotoWidth, kTransformPhotoHeight).photo, kTransformPhotoWidth, kTransformPhotoHeight, kTransformPhotoWidth,
                   kTransformPhotoHeight, rotationAboutCentre(), true);
}
BENCHMARK(BM_TransformRotateBicubic)->Apply(realTime);

void BM_OpenCvWarpAffineCubic(benchmark::State& state) {
  GreenScreen& photo = greenScreen(kTransformPhotoWidth, kTransformPhotoHeight);
  cv::Mat in(kTransformPhotoHeight, kTransformPhotoWidth, CV_8UC4, photo.photo.data());
  cv::Mat out(kTransformPhotoHeight, kTransformPhotoWidth, CV_8UC4, cv::Scalar::all(0));
  const QTransform t = rotationAboutCentre();
  const cv::Mat matrix = (cv::Mat_<double>(2, 3) << t.m11(), t.m21(), t.dx(), t.m12(), t.m22(), t.dy());
  for (auto _ : state) {
    // Transparent borders: pixels off the source keep their value, as ours do.
    cv::warpAffine(in, out, matrix, out.size(), cv::INTER_CUBIC, cv::BORDER_TRANSPARENT);
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BM_OpenCvWarpAffineCubic)->Apply(realTime);

}  // namespace
}  // namespace orv::bench
