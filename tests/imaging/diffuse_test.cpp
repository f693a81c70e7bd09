#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <stdexcept>

#include "imaging/core/blendtable.h"
#include "imaging/core/ovimageprocessor.h"
#include "imaging/core/thread.h"
#include "imaging/filters/diffuse.h"
#include "testsupport.h"

namespace orv::image {
namespace {

using test::Bgra;
using test::bytesAtEveryWorkerCount;
using test::bytesOf;
using test::noiseImage;
using test::pixelAt;
using test::solidImage;

OvImage8Ptr diffuse(const OvImage8Ptr& source, int radius, double opacity, double scale) {
  auto destination = std::make_shared<OvImage8>(source->width(), source->height(), kFormatBGRA, true);
  OvImageProcessor chain(source, destination, sharedTables(), OvDownsampleFull);
  EXPECT_EQ(chain.addDiffuse(radius, opacity, scale), kOvSuccess);
  EXPECT_EQ(chain.process(), kOvSuccess);
  return destination;
}

// With radius 0 and scale 0 the bounded blur copies each pixel, except that
// the first and last column (and row) take their inner neighbours' values:
// a dark first column under a white image is blurred to white there.
OvImage8Ptr darkFirstColumn(uchar dark, uchar light, uchar alpha) {
  auto image = solidImage(6, 5, {light, light, light, alpha});
  for (int y = 0; y < 5; ++y) {
    uchar* p = image->data() + y * image->stride();
    p[0] = p[1] = p[2] = dark;
  }
  return image;
}

TEST(Diffuse, RefusesOpacityOutsideZeroToOne) {
  auto image = noiseImage(4, 4, 1);
  OvImageProcessor chain(image, image, sharedTables(), OvDownsampleFull);
  for (double bad : {1.01, -0.01, std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_EQ(chain.addDiffuse(3, bad, 1.0), kOvOutOfRange) << bad;
  }
  EXPECT_EQ(chain.rendererCount(), 0);
  EXPECT_EQ(chain.addDiffuse(3, 1, 1.0), kOvSuccess);
  EXPECT_EQ(chain.addDiffuse(3, 0, 1.0), kOvSuccess);
}

// Weight 255 at most: a source 0 under a blurred 255 gives 254.
TEST(Diffuse, FullOpacityStopsOneStepShort) {
  auto source = darkFirstColumn(0, 255, 255);
  auto out = diffuse(source, 0, 1.0, 0.0);
  for (int y = 0; y < 5; ++y) {
    const Bgra p = pixelAt(*out, 0, y);
    EXPECT_TRUE(p.b == 254 && p.g == 254 && p.r == 254 && p.a == 255) << y;
    EXPECT_EQ(pixelAt(*out, 3, y).r, 255);
  }
  // Half opacity: weight trunc(255 x 0.5) = 127, (255 x 127) >> 8 = 126.
  EXPECT_EQ(pixelAt(*diffuse(source, 0, 0.5, 0.0), 0, 2).g, 126);
  // Fading down floors: 255 under a blurred 0 at weight 255 reaches 0.
  EXPECT_EQ(pixelAt(*diffuse(darkFirstColumn(255, 0, 255), 0, 1.0, 0.0), 0, 2).g, 0);
}

TEST(Diffuse, NoWeightLeavesTheSource) {
  auto noisy = noiseImage(23, 19, 4, false);
  EXPECT_EQ(bytesOf(*diffuse(noisy, 4, 0.0, 1.0)), bytesOf(*noisy));
  // Fully transparent: the blurred alpha is 0 everywhere.
  auto transparent = darkFirstColumn(0, 255, 0);
  EXPECT_EQ(bytesOf(*diffuse(transparent, 3, 1.0, 1.0)), bytesOf(*transparent));
}

TEST(Diffuse, AlphaIsCopiedAndWorkerCountsAgree) {
  auto source = noiseImage(41, 33, 17, false);
  const auto runs = bytesAtEveryWorkerCount([&] { return bytesOf(*diffuse(source, 5, 0.7, 1.0)); });
  for (const auto& run : runs) EXPECT_EQ(run, runs[0]);
  const auto in = bytesOf(*source);
  for (std::size_t i = 3; i < in.size(); i += 4) ASSERT_EQ(runs[0][i], in[i]);
  EXPECT_NE(runs[0], in);
}

// The renderer keeps its blurred copy between runs; a second run over new
// pixels must match a fresh chain.
TEST(Diffuse, RunsAgainOnNewPixels) {
  auto source = noiseImage(101, 14, 1, false);
  auto destination = std::make_shared<OvImage8>(101, 14, kFormatBGRA, true);
  OvImageProcessor chain(source, destination, sharedTables(), OvDownsampleThird);
  ASSERT_EQ(chain.addDiffuse(9, 0.9, 0.33), kOvSuccess);
  ASSERT_EQ(chain.process(), kOvSuccess);
  auto next = noiseImage(101, 14, 2, false);
  std::memcpy(source->data(), next->data(), next->byteSize());
  ASSERT_EQ(chain.process(), kOvSuccess);

  auto fresh = std::make_shared<OvImage8>(101, 14, kFormatBGRA, true);
  OvImageProcessor freshChain(next, fresh, sharedTables(), OvDownsampleThird);
  ASSERT_EQ(freshChain.addDiffuse(9, 0.9, 0.33), kOvSuccess);
  ASSERT_EQ(freshChain.process(), kOvSuccess);
  EXPECT_EQ(bytesOf(*destination), bytesOf(*fresh));
}

TEST(Diffuse, FailedInnerBlurFailsTheStep) {
  auto source = noiseImage(20, 20, 3);
  test::WorkerCountGuard workers(2);
  DiffuseRenderer renderer(3, 0.5, 1.0, OvDownsampleFull, sharedTables());
  failThreadStartsAfter(0);
  EXPECT_THROW(renderer.prepare(source.get()), std::runtime_error);
  failThreadStartsAfter(-1);
}

TEST(Diffuse, EmptyImage) {
  auto empty = std::make_shared<OvImage8>(0, 3, kFormatBGRA, true);
  OvImageProcessor chain(empty, empty, sharedTables(), OvDownsampleFull);
  ASSERT_EQ(chain.addDiffuse(4, 0.5, 1.0), kOvSuccess);
  EXPECT_EQ(chain.process(), kOvSuccess);
}

}  // namespace
}  // namespace orv::image
