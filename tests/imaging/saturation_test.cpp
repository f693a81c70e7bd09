/*
 * Pins down the saturation adjustment by exact pixel values, its accepted range and its
 * independence from the worker count. The saturate() helper runs a one-step OvImageProcessor chain
 * into a new destination, and most tests compare its output. The range test works on a chain
 * directly, because there the add call itself has to fail.
 */
#include <gtest/gtest.h>

#include <array>
#include <limits>

#include "imaging/core/ovimageprocessor.h"
#include "testsupport.h"

namespace orv::image {
namespace {

using test::bytesAtEveryWorkerCount;
using test::bytesOf;
using test::noiseImage;
using test::pixelAt;
using test::solidImage;
using SaturationRgb = std::array<int, 3>;

OvImage8Ptr saturate(const OvImage8Ptr& source, double saturation) {
  auto destination = std::make_shared<OvImage8>(source->width(), source->height(), kFormatBGRA, true);
  OvImageProcessor chain(source, destination, nullptr, OvDownsampleFull);
  EXPECT_EQ(chain.addSaturation(saturation), kOvSuccess);
  EXPECT_EQ(chain.process(), kOvSuccess);
  return destination;
}

TEST(Saturation, PixelExamples) {
  struct Case {
    double saturation;
    SaturationRgb in;
    SaturationRgb out;
  };
  // The largest channel stays and the others move towards or away from it. For 0.5 on {20, 200,
  // 100}, the saturation 180/200 = 0.9 becomes 0.45, so red is (1 - 0.45) x 200 = 110 and blue
  // lands at 150. For 2 on {100, 50, 20}, 0.8 doubles to 1.6 and is capped at 1, so blue reaches 0
  // and green 37.5 truncates to 37.
  const Case cases[] = {
      {1, {255, 0, 0}, {255, 0, 0}},
      {1, {200, 100, 50}, {200, 100, 50}},
      {1, {100, 50, 20}, {100, 50, 19}},  // (1 - 0.8) x 100 truncates to 19
      {0, {100, 50, 20}, {100, 100, 100}},
      {2, {100, 50, 20}, {100, 37, 0}},
      {0.5, {0, 0, 0}, {0, 0, 0}},
      {1.5, {90, 90, 90}, {90, 90, 90}},
      {0.5, {20, 200, 100}, {110, 200, 150}},
      {0.5, {60, 40, 200}, {129, 120, 200}},  // (1 - 0.35) x 200 falls just short of 130
      {2, {200, 10, 200}, {200, 0, 200}},  // red wins the tie: hue 300
  };
  for (const Case& c : cases) {
    // Cases are written as red, green, blue, but the image stores blue first, hence the reversed
    // indices.
    auto source = solidImage(3, 2, {uchar(c.in[2]), uchar(c.in[1]), uchar(c.in[0]), 77});
    const auto got = pixelAt(*saturate(source, c.saturation), 2, 1);
    EXPECT_EQ((SaturationRgb{got.r, got.g, got.b}), c.out) << c.in[0] << "," << c.in[1] << "," << c.in[2] << " x "
                                                  << c.saturation;
    EXPECT_EQ(got.a, 77);
  }
}

TEST(Saturation, GreyPixelsNeverChange) {
  for (double saturation : {0.0, 0.3, 1.0, 2.0}) {
    for (int v : {0, 1, 128, 255}) {
      auto source = solidImage(2, 2, {uchar(v), uchar(v), uchar(v), 3});
      EXPECT_EQ(bytesOf(*saturate(source, saturation)), bytesOf(*source));
    }
  }
}

TEST(Saturation, RefusesValuesOutsideZeroToTwo) {
  auto image = noiseImage(2, 2, 1);
  OvImageProcessor chain(image, image, nullptr, OvDownsampleFull);
  // NaN needs its own entry because it is neither below 0 nor above 2, so a check for those two
  // conditions alone would let it in.
  for (double bad : {-0.001, 2.0001, std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_EQ(chain.addSaturation(bad), kOvOutOfRange);
  }
  EXPECT_EQ(chain.rendererCount(), 0);
  // Both ends of the range are allowed, and the refused calls have not made the chain unusable.
  EXPECT_EQ(chain.addSaturation(2), kOvSuccess);
  EXPECT_EQ(chain.addSaturation(0), kOvSuccess);
}

TEST(Saturation, SameBytesAtEveryWorkerCount) {
  auto source = noiseImage(53, 29, 8, false);
  const auto runs = bytesAtEveryWorkerCount([&] { return bytesOf(*saturate(source, 1.37)); });
  for (const auto& run : runs) EXPECT_EQ(run, runs[0]);
}

}  // namespace
}  // namespace orv::image
