/*
 * Exercises the hue colorizing step by comparing exact output bytes and add results. hueColorize
 * wraps the two arguments in a step that the shared helpers apply to a processor chain, so one
 * step can be run on single pixels, whole pictures and several worker counts.
 */
#include <gtest/gtest.h>

#include <limits>

#include "colortest.h"
#include "imaging/filters/huecolorize.h"

namespace orv::image {
namespace {

using namespace test;

AddStep hueColorize(double hue, double strength) {
  return [=](OvImageProcessor& chain) { return chain.addHueColorize(hue, strength); };
}

TEST(HueColorize, GivesEveryPixelTheHue) {
  // (200, 100, 50) is hue 20, lightness 176, saturation 216; at hue 200
  // (taken as 200.9 truncated) it becomes (50, 149, 200).
  const Bgra orange{50, 100, 200, 12};
  EXPECT_EQ(processedPixel(orange, hueColorize(200.9, 1)), (Bgra{200, 149, 50, 12}));
  // Half strength: 149 + (100 - 149) x 0.5 = 124.5, truncated.
  EXPECT_EQ(processedPixel(orange, hueColorize(200, 0.5)), (Bgra{125, 124, 125, 12}));
}

TEST(HueColorize, GreysAndStrengthZeroKeepTheSource) {
  // Equal channels mean saturation 0, so a new hue has nothing to tint.
  EXPECT_EQ(processedPixel({90, 90, 90, 255}, hueColorize(120, 1)), (Bgra{90, 90, 90, 255}));
  auto source = noiseImage(13, 11, 17, false);
  EXPECT_EQ(bytesOf(*processed(source, hueColorize(300, 0))), bytesOf(*source));
}

TEST(HueColorize, AddRefusesValuesOutsideTheirRange) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The expected code shares a double array with the arguments, hence the cast back to int below.
  // Both ends, 0 and 360, are accepted.
  const double cases[][3] = {{360.5, 1, kOvOutOfRange}, {-1, 1, kOvOutOfRange}, {10, 1.5, kOvOutOfRange},
                             {nan, 1, kOvOutOfRange},   {360, 1, kOvSuccess},   {0, 0, kOvSuccess}};
  auto image = solidImage(2, 2, {1, 2, 3, 4});
  for (const auto& c : cases) {
    OvImageProcessor chain(image, image, sharedTables(), OvDownsampleFull);
    EXPECT_EQ(chain.addHueColorize(c[0], c[1]), static_cast<int>(c[2]));
  }
}

TEST(HueColorize, SameBytesAtEveryWorkerCount) {
  expectSameAtEveryWorkerCount(noiseImage(31, 9, 19, false), hueColorize(75, 0.7));
}

}  // namespace
}  // namespace orv::image
