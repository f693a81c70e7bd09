/*
 * Checks colour balance through whole chains, through the renderer's lookup tables and at the
 * limits of its factors. Factors are given in the order red, green, blue, while Bgra pixels list
 * blue first, so the two read in opposite directions.
 */
#include <gtest/gtest.h>

#include <limits>

#include "imaging/filters/colorbalance.h"
#include "pixeladjusttest.h"

namespace orv::image {
namespace {

using namespace test;

TEST(ColorBalance, NeutralLeavesThePictureUnchanged) {
  auto source = noiseImage(13, 5, 4, false);
  EXPECT_EQ(bytesOf(*runProcessor(source, [](OvImageProcessor& p) { return p.addColorBalance(1, 1, 1); })),
            bytesOf(*source));
}

TEST(ColorBalance, RedDoubledBlueRemoved) {
  ColorBalanceRenderer renderer(2, 1, 0);
  // The tables are read only after prepare, which needs no image here.
  renderer.prepare(nullptr);
  // Doubling 127 gives 254; 128 would give 256 and is held at 255.
  EXPECT_EQ(renderer.redTable()[127], 254);
  EXPECT_EQ(renderer.redTable()[128], 255);
  EXPECT_EQ(renderer.redTable()[255], 255);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(renderer.greenTable()[std::size_t(i)], i);
    EXPECT_EQ(renderer.blueTable()[std::size_t(i)], 0);
  }
  const Bgra out = adjustPixel({200, 90, 127, 9}, [](OvImageProcessor& p) { return p.addColorBalance(2, 1, 0); });
  EXPECT_TRUE((out == Bgra{0, 90, 254, 9}));
  // 0.7 x 10 = 7.000000000000001 in double; 0.29 x 100 = 28.999999999999996 truncates to 28.
  const Bgra fine = adjustPixel({100, 10, 0, 0}, [](OvImageProcessor& p) { return p.addColorBalance(1, 0.7, 0.29); });
  EXPECT_TRUE((fine == Bgra{28, 7, 0, 0}));
}

// Both ends, 0 and 2, are accepted. NaN compares false with everything, so a test for "below 0 or
// above 2" alone would let it through.
TEST(ColorBalance, EachFactorInZeroToTwo) {
  auto image = noiseImage(2, 2, 1);
  OvImageProcessor chain(image, image, nullptr, OvDownsampleFull);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(chain.addColorBalance(-0.0001, 1, 1), kOvOutOfRange);
  EXPECT_EQ(chain.addColorBalance(1, 2.0001, 1), kOvOutOfRange);
  EXPECT_EQ(chain.addColorBalance(1, 1, nan), kOvOutOfRange);
  EXPECT_EQ(chain.rendererCount(), 0);
  EXPECT_EQ(chain.addColorBalance(0, 2, 0), kOvSuccess);
  EXPECT_EQ(chain.addColorBalance(2, 0, 2), kOvSuccess);
}

}  // namespace
}  // namespace orv::image
