/*
 * Checks the alpha crop of the image keyer, which clears alpha in bands along the four edges and
 * leaves colour alone. Each test queues a crop with addAlphaCrop, where the arguments are checked,
 * and then runs it with process. Results are compared with the source pixel by pixel or as whole
 * byte arrays, both for a separate destination and for an image cropped onto itself.
 */
#include <gtest/gtest.h>

#include <limits>

#include "imaging/core/ovimagekeyer.h"
#include "testsupport.h"

namespace orv::image {
namespace {

using test::bytesAtEveryWorkerCount;
using test::bytesOf;
using test::noiseImage;
using test::pixelAt;

// Parts of the width or height from 0 to 1, not pixel counts.
struct Crop {
  double left, top, right, bottom;
};

OvImage8Ptr crop(const OvImage8Ptr& source, Crop c) {
  auto destination = std::make_shared<OvImage8>(source->width(), source->height(), kFormatBGRA, true);
  OvImageKeyer keyer(source, destination, nullptr, OvDownsampleFull);
  EXPECT_EQ(keyer.addAlphaCrop(c.left, c.top, c.right, c.bottom), kOvSuccess);
  EXPECT_EQ(keyer.process(), kOvSuccess);
  return destination;
}

TEST(AlphaCrop, ZeroOnEverySideLeavesEveryAlpha) {
  auto source = noiseImage(37, 23, 5, false);
  EXPECT_EQ(bytesOf(*crop(source, {0, 0, 0, 0})), bytesOf(*source));
}

// Exactly trunc(size x part) lines go at each edge; colour is always kept.
TEST(AlphaCrop, ClearsExactlyTheCutLines) {
  struct Case {
    Crop crop;
    int keptColumns[2];  // [first, end)
    int keptRows[2];
  };
  // For the 100 x 20 image, top 0.5 cuts 10 rows and bottom 0.25 cuts 5, keeping rows 10 to 14.
  // Left 0.999 gives 99.9, truncated to 99, so one column survives; rounding would clear it.
  const Case cases[] = {
      {{0.1, 0, 0.1, 0}, {10, 90}, {0, 20}},
      {{0.25, 0, 0.25, 0}, {25, 75}, {0, 20}},
      {{0, 0.5, 0, 0.25}, {0, 100}, {10, 15}},
      {{0.999, 0, 0, 0}, {99, 100}, {0, 20}},
      {{1, 0, 0, 0}, {100, 100}, {0, 20}},
      {{0.6, 0, 0.6, 0}, {60, 40}, {0, 20}},  // overlapping cuts clear everything
  };
  auto source = noiseImage(100, 20, 11, false);
  for (const Case& c : cases) {
    auto out = crop(source, c.crop);
    for (int y = 0; y < 20; ++y) {
      for (int x = 0; x < 100; ++x) {
        const auto in = pixelAt(*source, x, y);
        const auto got = pixelAt(*out, x, y);
        // With both cuts at 0.6 the range is 60 to 40, which no x satisfies.
        const bool kept = x >= c.keptColumns[0] && x < c.keptColumns[1] && y >= c.keptRows[0] && y < c.keptRows[1];
        ASSERT_EQ(got.a, kept ? in.a : 0) << c.crop.left << " x " << x << " y " << y;
        ASSERT_TRUE(got.b == in.b && got.g == in.g && got.r == in.r);
      }
    }
  }
}

TEST(AlphaCrop, RefusesValuesOutsideZeroToOne) {
  auto image = noiseImage(4, 4, 1);
  OvImageKeyer keyer(image, image, nullptr, OvDownsampleFull);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // One bad value for each side. NaN compares false with everything, so a plain "below 0 or above
  // 1" test would let it pass.
  const Crop bad[] = {{1.0000001, 0, 0, 0}, {0, -0.1, 0, 0}, {0, 0, nan, 0}, {0, 0, 0, 2}};
  for (const Crop& c : bad) {
    EXPECT_EQ(keyer.addAlphaCrop(c.left, c.top, c.right, c.bottom), kOvOutOfRange);
  }
  // A refused crop must queue nothing, while exactly 1 is accepted.
  EXPECT_EQ(keyer.rendererCount(), 0);
  EXPECT_EQ(keyer.addAlphaCrop(1, 1, 0, 0), kOvSuccess);
}

TEST(AlphaCrop, SameBytesAtEveryWorkerCountAndInPlace) {
  auto source = noiseImage(61, 47, 3, false);
  const auto runs = bytesAtEveryWorkerCount([&] { return bytesOf(*crop(source, {0.13, 0.2, 0.3, 0.07})); });
  for (const auto& run : runs) EXPECT_EQ(run, runs[0]);

  // Needs the same noise arguments as the source above, since its bytes are held against that run.
  auto inPlace = noiseImage(61, 47, 3, false);
  OvImageKeyer keyer(inPlace, inPlace, nullptr, OvDownsampleFull);
  ASSERT_EQ(keyer.addAlphaCrop(0.13, 0.2, 0.3, 0.07), kOvSuccess);
  ASSERT_EQ(keyer.process(), kOvSuccess);
  EXPECT_EQ(bytesOf(*inPlace), runs[0]);
}

// Zero width with a height of 5 leaves no pixels, yet both calls must succeed.
TEST(AlphaCrop, EmptyImage) {
  auto empty = std::make_shared<OvImage8>(0, 5, kFormatBGRA, true);
  OvImageKeyer keyer(empty, empty, nullptr, OvDownsampleFull);
  ASSERT_EQ(keyer.addAlphaCrop(0.5, 0.5, 0, 0), kOvSuccess);
  EXPECT_EQ(keyer.process(), kOvSuccess);
}

}  // namespace
}  // namespace orv::image
