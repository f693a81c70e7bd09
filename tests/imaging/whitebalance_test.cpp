/*
 * Checks a filter that rescales a pixel's channels to correct for the colour cast of a given
 * reference. Expected values come from a table of single pixels run through a chain; further tests
 * compare worker counts and run an image with no pixels. References are written red first, pixels
 * blue first.
 */
#include <gtest/gtest.h>

#include "colortest.h"
#include "imaging/core/colorspace.h"
#include "imaging/filters/whitebalance.h"

namespace orv::image {
namespace {

using namespace test;

AddStep whiteBalance(Rgb8 reference) {
  return [reference](OvImageProcessor& chain) { return chain.addWhiteBalance(reference); };
}

struct WhiteBalanceCase {
  const char* name;
  Rgb8 reference;
  Bgra in;
  Bgra out;
};

TEST(WhiteBalance, CorrectsTowardTheReference) {
  // In the row with blue at half, blue doubles against the others while the sum stays 300: 100,
  // 100, 100 becomes 150, 75, 75.
  const WhiteBalanceCase cases[] = {
      {"white reference changes nothing", {255, 255, 255}, {10, 200, 77, 33}, {10, 200, 77, 33}},
      {"neutral grey reference changes nothing", {128, 128, 128}, {250, 3, 128, 255}, {250, 3, 128, 255}},
      // Green and blue shares are raised to 0.001: x1000 before the brightness scaling.
      {"missing channels of a red reference", {255, 0, 0}, {100, 100, 100, 255}, {112, 112, 0, 255}},
      {"blue at half the others doubles blue", {128, 128, 64}, {100, 100, 100, 7}, {150, 75, 75, 7}},
      {"black stays black", {255, 0, 0}, {0, 0, 0, 200}, {0, 0, 0, 200}},
      {"results above 255 are limited", {128, 128, 64}, {255, 20, 20, 255}, {255, 10, 10, 255}},
  };
  for (const WhiteBalanceCase& c : cases) {
    EXPECT_EQ(processedPixel(c.in, whiteBalance(c.reference)), c.out) << c.name;
  }
}

TEST(WhiteBalance, SameBytesAtEveryWorkerCount) {
  // 37 x 11 pixels do not split evenly over 2, 3 or 8 workers.
  expectSameAtEveryWorkerCount(noiseImage(37, 11, 5, false), whiteBalance({200, 150, 90}));
}

TEST(WhiteBalance, EmptyImageIsLeftAlone) {
  // Width 0 with height 5 gives rows without pixels, so there are no bytes to compare, only the
  // run itself.
  auto empty = std::make_shared<OvImage8>(0, 5, kFormatBGRA, true);
  runProcessor(empty, empty, whiteBalance({255, 0, 0}));
}

}  // namespace
}  // namespace orv::image
