/*
 * Checks the bleach bypass step from its contrast curve to whole processed pixels. The curve is
 * read directly from prepared renderers, while the pixel tests build a step with bleachBypass and
 * run it through a chain. They follow the order in which a pixel changes: its grey goes through
 * the curve, is overlaid on the colour by strength, and the saturation is scaled last. The rest
 * covers missing blend tables, refused parameters and equal output at different worker counts.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

#include "colortest.h"
#include "imaging/filters/bleachbypass.h"

namespace orv::image {
namespace {

using namespace test;

// The three values are captured by copy, so the returned step stays valid after this call and can
// be added to a chain later.
AddStep bleachBypass(double contrast, double saturation, double strength) {
  return [=](OvImageProcessor& chain) { return chain.addBleachBypass(contrast, saturation, strength); };
}

TEST(BleachBypass, ContrastCurve) {
  // The curve is built in prepare, which gets no source image here, so the table can be read
  // without processing a picture.
  BleachBypassRenderer identity(1, 1, 1, sharedTables());
  identity.prepare(nullptr);
  BleachBypassRenderer flat(0, 1, 1, sharedTables());
  flat.prepare(nullptr);
  BleachBypassRenderer steep(2, 1, 1, sharedTables());
  steep.prepare(nullptr);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(identity.contrastTable()[i], i);
    EXPECT_EQ(flat.contrastTable()[i], 127);
  }
  // k = 512: 127 + 2 (i - 127), limited to 0..255.
  EXPECT_EQ(steep.contrastTable()[0], 0);
  // 127 + 2 * (100 - 127) is 73, while index 200 would reach 273 and is cut to 255.
  EXPECT_EQ(steep.contrastTable()[100], 73);
  EXPECT_EQ(steep.contrastTable()[200], 255);
}

TEST(BleachBypass, OverlaysTheCurvedGreyThenScalesSaturation) {
  // The grey is the truncated mean, 350 / 3 = 116. Overlaid on 50 it gives 2 * 116 * 50 / 255 =
  // 45, and on 200 it gives 255 - 2 * 139 * 55 / 255 = 195. Alpha stays 31 throughout.
  const Bgra orange{50, 100, 200, 31};
  // Grey 116 overlaid at weight 255: the dark channels fall, red rises.
  EXPECT_EQ(processedPixel(orange, bleachBypass(1, 1, 1)), (Bgra{45, 90, 195, 31}));
  // Saturation 2 takes that to full saturation at hue 18: (V, t, p) = (195, 58, 0).
  EXPECT_EQ(processedPixel(orange, bleachBypass(1, 2, 1)), (Bgra{0, 58, 195, 31}));
  // Saturation 0: grey at the maximum channel after the overlay.
  EXPECT_EQ(processedPixel(orange, bleachBypass(1, 0, 1)), (Bgra{195, 195, 195, 31}));
  // At strength 0 the overlay has no effect, so the largest channel is still 200 and not 195.
  EXPECT_EQ(processedPixel(orange, bleachBypass(1, 0, 0)), (Bgra{200, 200, 200, 31}));
}

TEST(BleachBypass, StrengthZeroAndSaturationOneChangeNothing) {
  auto source = noiseImage(17, 9, 12, false);
  // Contrast 1.7 bends the curve, but at weight 0 its result must not reach the picture.
  EXPECT_EQ(bytesOf(*processed(source, bleachBypass(1.7, 1, 0))), bytesOf(*source));
}

TEST(BleachBypass, HueRoundTripAtSaturationOne) {
  // With saturation exactly 1 the HSV step is skipped; just above it, it
  // runs and must bring every pure hue back within one step.
  auto source = noiseImage(16, 16, 2, true);
  auto direct = processed(source, bleachBypass(1, 1, 0));
  // Passing exactly 1 here would send both runs down the same path and the comparison would prove
  // nothing.
  auto viaHsv = processed(source, bleachBypass(1, 1.0000001, 0));
  const auto a = bytesOf(*direct);
  const auto b = bytesOf(*viaHsv);
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_LE(std::abs(int(a[i]) - int(b[i])), 1) << i;
  }
}

TEST(BleachBypass, MissingBlendTablesFailTheRun) {
  auto image = solidImage(3, 3, {1, 2, 3, 4});
  OvImageProcessor chain(image, image, nullptr, OvDownsampleFull);
  // Adding the step succeeds without tables; the error is reported only when the chain runs.
  ASSERT_EQ(chain.addBleachBypass(1, 1, 1), kOvSuccess);
  EXPECT_EQ(chain.process(), kOvInvalidArgument);
}

TEST(BleachBypass, AddRefusesParametersOutsideTheirRange) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Params {
    double contrast, saturation, strength;
    int expected;
  };
  // The limits themselves are accepted, as the last two cases show. NaN needs its own cases
  // because it compares false with both limits.
  const Params cases[] = {{2.0001, 1, 1, kOvOutOfRange}, {1, -0.1, 1, kOvOutOfRange}, {1, 1, 1.0001, kOvOutOfRange},
                          {nan, 1, 1, kOvOutOfRange},    {1, 1, nan, kOvOutOfRange},  {0, 0, 0, kOvSuccess},
                          {2, 2, 1, kOvSuccess}};
  auto image = solidImage(2, 2, {1, 2, 3, 4});
  for (const Params& p : cases) {
    OvImageProcessor chain(image, image, sharedTables(), OvDownsampleFull);
    EXPECT_EQ(chain.addBleachBypass(p.contrast, p.saturation, p.strength), p.expected);
    // A refused step must not stay in the chain. Each case has a new chain, so the count is 0 or
    // 1.
    EXPECT_EQ(chain.rendererCount(), p.expected == kOvSuccess ? 1 : 0);
  }
}

TEST(BleachBypass, SameBytesAtEveryWorkerCount) {
  expectSameAtEveryWorkerCount(noiseImage(23, 11, 7, false), bleachBypass(1.3, 1.6, 0.8));
}

}  // namespace
}  // namespace orv::image
