/*
 * Exercises the hue shift step through exact pixel results, identities that must hold for whole
 * pictures, and the accepted argument ranges. hueShift captures hue and strength by value and
 * returns a callable that adds the step to whichever chain the shared helpers pass in.
 */
#include <gtest/gtest.h>

#include <limits>

#include "imaging/filters/hueshift.h"
#include "pixeladjusttest.h"

namespace orv::image {
namespace {

using namespace test;

auto hueShift(double hue, double strength) {
  return [=](OvImageProcessor& chain) { return chain.addHueShift(hue, strength); };
}

TEST(HueShift, PixelExamples) {
  // The turn is 360 minus the given hue: 240 turns by 120 degrees, 120 by 240 and 300 by 60.
  // Colours are listed blue, green, red, alpha, so {0, 0, 255, 9} is red.
  const struct {
    double hue, strength;
    Bgra in, out;
  } cases[] = {
      {240, 1.0, {0, 0, 255, 9}, {0, 255, 0, 9}},      // red turned by 120 degrees: green
      {120, 1.0, {0, 0, 255, 9}, {255, 0, 0, 9}},      // by 240: blue
      {240, 0.5, {0, 0, 255, 9}, {0, 127, 127, 9}},    // halfway: 127.5 truncates
      {300, 1.0, {50, 100, 200, 1}, {50, 200, 149, 1}},  // hue 20 + 60 in the integer model
      {0, 0.0, {50, 100, 200, 1}, {50, 100, 200, 1}},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(adjustPixel(c.in, hueShift(c.hue, c.strength)) == c.out) << c.hue << "/" << c.strength;
  }
}

TEST(HueShift, StrengthZeroReturnsTheSource) {
  auto source = noiseImage(17, 6, 9, false);
  EXPECT_EQ(bytesOf(*runProcessor(source, hueShift(123.0, 0.0))), bytesOf(*source));
}

TEST(HueShift, GreysNeverChange) {
  for (double hue : {0.0, 1.0, 90.5, 359.0, 360.0}) {
    for (int v : {0, 1, 128, 255}) {
      const Bgra grey{uchar(v), uchar(v), uchar(v), 50};
      EXPECT_TRUE(adjustPixel(grey, hueShift(hue, 1.0)) == grey) << hue << " on " << v;
    }
  }
}

// A turn of 360 and one of 0 must take the same path through rounding, byte for byte.
TEST(HueShift, ZeroAndFullCircleAgree) {
  auto source = noiseImage(19, 11, 21, false);
  EXPECT_EQ(bytesOf(*runProcessor(source, hueShift(0.0, 1.0))),
            bytesOf(*runProcessor(source, hueShift(360.0, 1.0))));
}

TEST(HueShift, Ranges) {
  auto image = noiseImage(2, 2, 1);
  OvImageProcessor chain(image, image, nullptr, OvDownsampleFull);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double bad[][2] = {{-0.0001, 0.5}, {360.0001, 0.5}, {nan, 0.5}, {10, -0.0001}, {10, 1.0001}, {10, nan}};
  for (const auto& b : bad) EXPECT_EQ(chain.addHueShift(b[0], b[1]), kOvOutOfRange) << b[0] << "/" << b[1];
  // Counted before the valid adds below: a refused call must leave no renderer behind.
  EXPECT_EQ(chain.rendererCount(), 0);
  EXPECT_EQ(chain.addHueShift(0, 0), kOvSuccess);
  EXPECT_EQ(chain.addHueShift(360, 1), kOvSuccess);
}

}  // namespace
}  // namespace orv::image
