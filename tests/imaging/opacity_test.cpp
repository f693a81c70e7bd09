/*
 * Exercises the opacity step by two routes: as a link of an OvImageProcessor chain, and as an
 * OpacityRenderer called directly on one image that is both source and destination. The chain
 * route covers truncation, exact copying and the range check made when the step is added. The
 * direct route bypasses addOpacity and its check, which is how a NaN can get as far as the
 * renderer.
 */
#include <gtest/gtest.h>

#include <limits>

#include "imaging/filters/opacity.h"
#include "pixeladjusttest.h"

namespace orv::image {
namespace {

using namespace test;

auto opacity(double value) {
  return [value](OvImageProcessor& chain) { return chain.addOpacity(value); };
}

TEST(Opacity, ScalesAlphaByTruncationAndKeepsTheColour) {
  struct Case {
    double opacity;
    uchar alphaIn;
    uchar alphaOut;
  };
  // 0.5 x 255 = 127.5 gives 127 and 0.999 x 255 = 254.745 gives 254, where rounding to nearest
  // would give 128 and 255.
  const Case cases[] = {{1.0, 255, 255}, {1.0, 1, 1},   {0.0, 255, 0},    {0.5, 255, 127},
                        {0.5, 1, 0},     {0.5, 2, 1},   {0.25, 200, 50},  {0.999, 255, 254}};
  for (const Case& c : cases) {
    const Bgra out = adjustPixel({10, 20, 30, c.alphaIn}, opacity(c.opacity));
    EXPECT_EQ(out.a, c.alphaOut) << c.opacity << " x " << int(c.alphaIn);
    EXPECT_EQ(out.b, 10);
    EXPECT_EQ(out.g, 20);
    EXPECT_EQ(out.r, 30);
  }
}

TEST(Opacity, OneCopiesTheSourceExactly) {
  auto source = noiseImage(31, 7, 5, false);
  EXPECT_EQ(bytesOf(*runProcessor(source, opacity(1.0))), bytesOf(*source));
}

// The compositor scales a target's alpha with one direct, in-place band.
TEST(Opacity, DirectInPlaceBandWithoutPrepare) {
  auto image = noiseImage(9, 4, 3, false);
  const auto before = bytesOf(*image);
  OpacityRenderer renderer(0.5);
  renderer.renderSlice(image.get(), image.get(), 0, 1);
  const auto after = bytesOf(*image);
  // Every fourth byte is alpha. Integer halving matches the truncated product: 201 gives 100
  // either way.
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(after[i], i % 4 == 3 ? before[i] / 2 : before[i]) << i;
  }
}

TEST(Opacity, AcceptsTheLimitsAndRefusesAnythingOutsideThem) {
  auto image = noiseImage(2, 2, 1);
  OvImageProcessor chain(image, image, nullptr, OvDownsampleFull);
  for (double bad : {-0.0001, 1.0001, std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(chain.addOpacity(bad), kOvOutOfRange) << bad;
  }
  // A refused value must leave no renderer behind, or the count below would exceed 2.
  EXPECT_EQ(chain.rendererCount(), 0);
  EXPECT_EQ(chain.addOpacity(0.0), kOvSuccess);
  EXPECT_EQ(chain.addOpacity(1.0), kOvSuccess);
  EXPECT_EQ(chain.rendererCount(), 2);
}

// Built directly, a NaN opacity still reaches no float-to-int conversion
// unguarded: the alpha becomes 0.
TEST(Opacity, NanOpacityBuiltDirectlyGivesZeroAlpha) {
  auto image = solidImage(2, 1, {1, 2, 3, 200});
  OpacityRenderer renderer(std::numeric_limits<double>::quiet_NaN());
  renderer.renderSlice(image.get(), image.get(), 0, 1);
  EXPECT_TRUE((pixelAt(*image, 1, 0) == Bgra{1, 2, 3, 0}));
}

}  // namespace
}  // namespace orv::image
