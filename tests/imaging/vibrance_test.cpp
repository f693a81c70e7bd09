#include <gtest/gtest.h>

#include <limits>

#include "colortest.h"
#include "imaging/filters/stackblur.h"
#include "imaging/filters/vibrance.h"

namespace orv::image {
namespace {

using namespace test;

AddStep vibrance(int radius, double intensity, int iterations, double scale = 1.0) {
  return [=](OvImageProcessor& chain) { return chain.addVibrance(VibranceSettings{radius, intensity, iterations}, scale); };
}

constexpr Bgra kOpaqueOrange{50, 100, 200, 255};

TEST(Vibrance, OverlaysTheMixedInverse) {
  // A uniform image blurs to itself at radii other than 6, so these are the
  // per-pixel results of the mix and the overlay.
  struct Case {
    const char* name;
    int radius;
    double intensity;
    int iterations;
    Bgra out;
  };
  const Case cases[] = {
      {"inverse overlaid once", 0, 1, 1, {80, 121, 168, 255}},
      {"same at radius 3", 3, 1, 1, {80, 121, 168, 255}},
      {"half mix is mid grey, twice", 5, 0.5, 2, {48, 98, 198, 255}},
      {"intensity 0 overlays the image with itself", 2, 0, 1, {19, 78, 231, 255}},
      {"iterations 0 copy the source", 4, 1, 0, kOpaqueOrange},
      {"negative iterations copy the source", 4, 1, -3, kOpaqueOrange},
  };
  for (const Case& c : cases) {
    auto result = processed(solidImage(9, 7, kOpaqueOrange), vibrance(c.radius, c.intensity, c.iterations));
    EXPECT_EQ(pixelAt(*result, 4, 3), c.out) << c.name;
    EXPECT_EQ(bytesOf(*result), bytesOf(*solidImage(9, 7, c.out))) << c.name;
  }
}

TEST(Vibrance, IntensityAboveOneSaturatesTheMixInsteadOfWrapping) {
  // Intensity 2: the mix is 2 x inverse - source, (360, 210, -90) for blue,
  // green and red; limited to (255, 210, 0) it overlays to (75, 132, 172).
  auto result = processed(solidImage(5, 5, {50, 100, 200, 128}), vibrance(1, 2, 1));
  EXPECT_EQ(pixelAt(*result, 2, 2), (Bgra{75, 132, 172, 128}));
}

TEST(Vibrance, TransparentPixelsAndAlphaStayAsTheSource) {
  // A fully transparent blurred pixel leaves the base unchanged; the final
  // alpha is always the source's.
  auto transparent = noiseImage(12, 10, 77, false);
  for (std::uint32_t i = 3; i < transparent->byteSize(); i += 4) transparent->data()[i] = 0;
  EXPECT_EQ(bytesOf(*processed(transparent, vibrance(3, 0.6, 2))), bytesOf(*transparent));

  auto source = noiseImage(12, 10, 79, false);
  auto result = processed(source, vibrance(2, 0.8, 3));
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 12; ++x) {
      EXPECT_EQ(pixelAt(*result, x, y).a, pixelAt(*source, x, y).a);
    }
  }
}

TEST(Vibrance, BlurRadiusFollowsScaleAndLevel) {
  const auto radius = [](int r, double scale, int level) {
    return VibranceRenderer(VibranceSettings{r, 1, 1}, scale, level).blurRadius();
  };
  EXPECT_EQ(radius(30, 1, 2), 10);  // 30 x 0.33333334, not 30 x 0.33 = 9.9
  EXPECT_EQ(radius(30, 1, 1), 15);
  EXPECT_EQ(radius(30, 1, 3), 7);
  EXPECT_EQ(radius(30, 0.5, 0), 15);
  EXPECT_EQ(radius(30, 1, 7), 30);
  // Outside what the blur holds: limited, never negative, NaN blurs nothing.
  EXPECT_EQ(radius(1000000, 1, 0), kMaxStackBlurRadius);
  EXPECT_EQ(radius(-5, 1, 0), 0);
  EXPECT_EQ(radius(5, -1, 0), 0);
  EXPECT_EQ(radius(5, std::numeric_limits<double>::quiet_NaN(), 0), 0);
}

TEST(Vibrance, InPlaceGivesTheSameResult) {
  // The inverse is built in the destination; in place it must not destroy
  // the source that the mix and overlay still read.
  auto source = noiseImage(15, 11, 83, false);
  const auto expected = bytesOf(*processed(source, vibrance(2, 0.7, 2)));
  runProcessor(source, source, vibrance(2, 0.7, 2));
  EXPECT_EQ(bytesOf(*source), expected);
}

TEST(Vibrance, SameBytesAtEveryWorkerCount) {
  expectSameAtEveryWorkerCount(noiseImage(23, 17, 89, false), vibrance(4, 0.65, 2));
  expectSameAtEveryWorkerCount(noiseImage(40, 30, 97, false), vibrance(12, 0.3, 1, 0.8));
}

}  // namespace
}  // namespace orv::image
