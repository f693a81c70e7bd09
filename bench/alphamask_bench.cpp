// Alpha masks of a layer: combining a mask raster with the layer's alpha
// (beside the nearest OpenCV counterpart, a per-element minimum of the alpha
// plane with the inverted mask, and a copy of the same bytes as the
// bandwidth floor), and a whole uncached mask render: outline, feather blur,
// preparation and combination.

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include <QPainterPath>
#include <QTransform>

#include <cstring>
#include <memory>
#include <vector>

#include "app/items/mask.h"
#include "app/items/maskhandle.h"
#include "app/render/alphamask.h"
#include "benchsupport.h"

namespace orv::bench {
namespace {

using image::uchar;

std::shared_ptr<image::OvImage8> layerImage(int width, int height) {
  auto image = std::make_shared<image::OvImage8>(width, height, image::kFormatBGRA, false);
  std::memset(image->data(), 200, image->byteSize());
  return image;
}

// A raster with a soft diagonal ramp, so that every rule takes both branches.
std::shared_ptr<mtr::app::AlphaMask> rampMask(int width, int height) {
  auto mask = std::make_shared<mtr::app::AlphaMask>(unsigned(width), unsigned(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) mask->data[std::size_t(y) * width + x] = uchar((x + y) & 0xff);
  return mask;
}

// A closed outline of eight corners around the middle of the picture.
std::shared_ptr<mtr::app::Mask> octagon(int width, int height, int feather) {
  auto mask = std::make_shared<mtr::app::Mask>(QStringLiteral("bench"), true, false, true, true, feather);
  const double w = width;
  const double h = height;
  for (const QPointF& p : {QPointF(0.3 * w, 0.1 * h), QPointF(0.7 * w, 0.1 * h), QPointF(0.9 * w, 0.3 * h),
                           QPointF(0.9 * w, 0.7 * h), QPointF(0.7 * w, 0.9 * h), QPointF(0.3 * w, 0.9 * h),
                           QPointF(0.1 * w, 0.7 * h), QPointF(0.1 * w, 0.3 * h)}) {
    mask->addHandle(std::make_shared<mtr::app::MaskHandle>(p));
  }
  return mask;
}

void BM_MaskCombine(benchmark::State& state) {
  const int width = int(state.range(0));
  const int height = int(state.range(1));
  const auto image = layerImage(width, height);
  const auto mask = rampMask(width, height);
  for (auto _ : state) {
    if (!mtr::app::applyMaskToAlpha(mask, image, true, false)) state.SkipWithError("workers failed");
    benchmark::DoNotOptimize(image->data());
  }
}
BENCHMARK(BM_MaskCombine)->Apply(photoSizes);

// OpenCV: the alpha plane's minimum with the inverted mask (one thread, no
// interleaving: an easier job than the library's).
void BM_MaskCombineOpenCvMin(benchmark::State& state) {
  const int width = int(state.range(0));
  const int height = int(state.range(1));
  cv::Mat alpha(height, width, CV_8UC1, cv::Scalar(200));
  cv::Mat mask(height, width, CV_8UC1);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) mask.at<uchar>(y, x) = uchar((x + y) & 0xff);
  const cv::Mat inverted = cv::Scalar(255) - mask;
  for (auto _ : state) {
    cv::min(alpha, inverted, alpha);
    benchmark::DoNotOptimize(alpha.data);
  }
}
BENCHMARK(BM_MaskCombineOpenCvMin)->Apply(photoSizes);

// The floor: reading the mask and writing the layer once.
void BM_MaskCombineMemcpyFloor(benchmark::State& state) {
  const std::size_t pixels = std::size_t(state.range(0)) * std::size_t(state.range(1));
  std::vector<uchar> from(pixels * 5, 1);
  std::vector<uchar> to(pixels * 5, 0);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), to.size());
    benchmark::DoNotOptimize(to.data());
  }
}
BENCHMARK(BM_MaskCombineMemcpyFloor)->Apply(photoSizes);

// One remove mask rendered without a cache, feathered by 10 pixels: what a
// full-resolution output pays per mask.
void BM_MaskRenderUncached(benchmark::State& state) {
  const int width = int(state.range(0));
  const int height = int(state.range(1));
  const auto image = layerImage(width, height);
  const std::vector<std::shared_ptr<mtr::app::Mask>> masks{octagon(width, height, 10)};
  QPainterPath clip;
  clip.addRect(0, 0, width, height);
  for (auto _ : state) {
    const int result = mtr::app::applyMasksFullResolution(masks, image, &blendTables(), QTransform(), clip);
    if (result != 0) state.SkipWithError("mask render failed");
    benchmark::DoNotOptimize(image->data());
  }
}
BENCHMARK(BM_MaskRenderUncached)->Apply(photoSizes);

}  // namespace
}  // namespace orv::bench
