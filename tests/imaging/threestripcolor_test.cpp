/*
 * Checks a colour filter that darkens channels where the others stand out. The curve test reads
 * the lookup table straight from a prepared renderer; the rest go through a processing chain,
 * which range-checks the strengths when the step is added. The pixel tests share one helper that
 * packs the three strengths into such a step.
 */
#include <gtest/gtest.h>

#include <limits>

#include "colortest.h"
#include "imaging/filters/threestripcolor.h"

namespace orv::image {
namespace {

using namespace test;

AddStep threeStrip(double red, double green, double blue) {
  return [=](OvImageProcessor& chain) { return chain.addThreeStripColor(red, green, blue); };
}

TEST(ThreeStripColor, Curves) {
  ThreeStripColorRenderer identity(0, 0, 0);
  // Strength 0 must give the identity curve and strength 1 an all-zero one; both are read only
  // after prepare().
  identity.prepare(nullptr);
  ThreeStripColorRenderer dark(1, 1, 1);
  dark.prepare(nullptr);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(identity.redCurve()[i], i);
    EXPECT_EQ(dark.redCurve()[i], 0);
  }
}

TEST(ThreeStripColor, GreyLosesOneStepAtStrengthZero) {
  // No excess anywhere: both factors 255, (v x 510) >> 9.
  const int cases[][2] = {{255, 254}, {128, 127}, {1, 0}, {0, 0}};
  for (const auto& c : cases) {
    const uchar v = static_cast<uchar>(c[0]);
    const uchar w = static_cast<uchar>(c[1]);
    EXPECT_EQ(processedPixel({v, v, v, 9}, threeStrip(0, 0, 0)), (Bgra{w, w, w, 9})) << c[0];
  }
}

TEST(ThreeStripColor, ReducesChannelsWhereTheOthersStandOut) {
  // Red excess 125 with red strength 0.5: fR = 5, so blue and green nearly vanish.
  EXPECT_EQ(processedPixel({50, 100, 200, 66}, threeStrip(0.5, 0.2, 0.8)), (Bgra{25, 50, 197, 66}));
  // Strength 1 everywhere: black, alpha kept.
  EXPECT_EQ(processedPixel({50, 100, 200, 66}, threeStrip(1, 1, 1)), (Bgra{0, 0, 0, 66}));
}

TEST(ThreeStripColor, AddRefusesStrengthsOutsideZeroToOne) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The expected status shares the row of doubles and is cast back to int below. NaN gets its own
  // row because it compares false with both limits.
  const double cases[][4] = {{1.0001, 0, 0, kOvOutOfRange}, {0, -0.0001, 0, kOvOutOfRange},
                             {0, 0, nan, kOvOutOfRange},    {1, 1, 1, kOvSuccess},
                             {0, 0, 0, kOvSuccess}};
  auto image = solidImage(2, 2, {1, 2, 3, 4});
  for (const auto& c : cases) {
    // A fresh chain per row keeps accepted steps from piling up.
    OvImageProcessor chain(image, image, sharedTables(), OvDownsampleFull);
    EXPECT_EQ(chain.addThreeStripColor(c[0], c[1], c[2]), static_cast<int>(c[3]));
  }
}

TEST(ThreeStripColor, SameBytesAtEveryWorkerCount) {
  expectSameAtEveryWorkerCount(noiseImage(29, 7, 14, false), threeStrip(0.3, 0.6, 0.1));
}

}  // namespace
}  // namespace orv::image
