/*
 * Checks the contrast levels in two steps: first the 256-entry table built from a black and a
 * white level, then the way processor and keyer chains apply it. The chain tests look up source
 * bytes in that table, or use its threshold form, to predict every output byte, so they rely on
 * the table test. The rest covers refused levels and equal output at different worker counts.
 */
#include <gtest/gtest.h>

#include <limits>

#include "imaging/core/ovimagekeyer.h"
#include "imaging/core/ovimageprocessor.h"
#include "imaging/filters/supercontrast.h"
#include "testsupport.h"

namespace orv::image {
namespace {

using test::bytesAtEveryWorkerCount;
using test::bytesOf;
using test::noiseImage;

std::array<uchar, 256> contrastTableFor(double black, double white) {
  SuperContrastRenderer renderer(black, white, 5);
  // The table comes from the two levels alone, so prepare needs no image here, but it must run
  // before table() is read. The array is returned by value and outlives the renderer.
  renderer.prepare(nullptr);
  return renderer.table();
}

TEST(SuperContrast, LevelsTable) {
  const auto identity = contrastTableFor(0, 1);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(identity[i], i);

  // lo = hi = 127, scale 256: a threshold above 127.
  const auto threshold = contrastTableFor(0.5, 0.5);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(threshold[i], i <= 127 ? 0 : 255) << i;

  // Black above white: "above hi" is tested first.
  const auto crossed = contrastTableFor(0.8, 0.2);
  // Black is 204 and white is 51 here, so a value of 100 is both below black and above white; the
  // order of the tests makes it 255.
  for (int i = 0; i < 256; ++i) EXPECT_EQ(crossed[i], i <= 51 ? 0 : 255) << i;

  // Slope 256 / (hi - lo + 1): the value at hi stays below 255.
  const auto half = contrastTableFor(0, 0.5);
  EXPECT_EQ(half[126], 252);
  EXPECT_EQ(half[127], 254);
  EXPECT_EQ(half[128], 255);

  // lo 51, hi 204: scale 256 / 154.
  const auto middle = contrastTableFor(0.2, 0.8);
  EXPECT_EQ(middle[50], 0);
  EXPECT_EQ(middle[51], 0);
  EXPECT_EQ(middle[100], 81);  // trunc(49 x 1.6623...)
  // (204 - 51) x 1.6623 is about 254.3, so the top of the slope truncates to 254 and 255 starts
  // one level higher.
  EXPECT_EQ(middle[204], 254);
  EXPECT_EQ(middle[205], 255);
}

// Runs the processor's levels on a noise image with every channel selection.
TEST(SuperContrast, ChannelSelection) {
  auto source = noiseImage(33, 17, 9, false);
  const auto table = contrastTableFor(0.2, 0.8);
  for (int select : {3, 4, 5, 6, -1}) {
    // The destination starts with noise from another seed, so bytes that were never written can be
    // told from bytes copied from the source.
    auto destination = noiseImage(33, 17, 77, false);
    const auto before = bytesOf(*destination);
    OvImageProcessor chain(source, destination, nullptr, OvDownsampleFull);
    ASSERT_EQ(chain.addSuperContrast(0.2, 0.8, select), kOvSuccess);
    ASSERT_EQ(chain.process(), kOvSuccess);
    const auto in = bytesOf(*source);
    const auto out = bytesOf(*destination);
    for (std::size_t i = 0; i < in.size(); ++i) {
      const bool alpha = i % 4 == 3;
      uchar expected = before[i];  // other values write nothing
      if (select == 5 || (select == 3 && alpha) || (select == 4 && !alpha)) {
        expected = table[in[i]];
      } else if (select == 3 || select == 4) {
        // With selection 3 or 4 the channels left out of the table are still copied from the
        // source.
        expected = in[i];
      }
      ASSERT_EQ(out[i], expected) << "select " << select << " byte " << i;
    }
  }
}

TEST(SuperContrast, KeyerTouchesAlphaOnly) {
  auto source = noiseImage(20, 9, 4, false);
  auto destination = std::make_shared<OvImage8>(20, 9, kFormatBGRA, true);
  OvImageKeyer keyer(source, destination, nullptr, OvDownsampleFull);
  ASSERT_EQ(keyer.addSuperContrast(0.5, 0.5), kOvSuccess);
  ASSERT_EQ(keyer.process(), kOvSuccess);
  const auto in = bytesOf(*source);
  const auto out = bytesOf(*destination);
  for (std::size_t i = 0; i < in.size(); ++i) {
    ASSERT_EQ(out[i], i % 4 == 3 ? (in[i] > 127 ? 255 : 0) : in[i]) << i;
  }
}

TEST(SuperContrast, RefusesLevelsOutsideZeroToOne) {
  auto image = noiseImage(2, 2, 1);
  OvImageKeyer keyer(image, image, nullptr, OvDownsampleFull);
  OvImageProcessor processor(image, image, nullptr, OvDownsampleFull);
  // NaN makes every ordered comparison false, so a check of the form "below 0 or above 1" would
  // let it through; a range check has to be written to fail on it.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (auto [black, white] : {std::pair{-0.01, 1.0}, {0.0, 1.0001}, {nan, 1.0}, {0.0, nan}}) {
    EXPECT_EQ(keyer.addSuperContrast(black, white), kOvOutOfRange);
    EXPECT_EQ(processor.addSuperContrast(black, white, 5), kOvOutOfRange);
  }
  // A refused call must leave no renderer behind. The counts are read before the accepted call
  // below adds one.
  EXPECT_EQ(keyer.rendererCount(), 0);
  EXPECT_EQ(processor.rendererCount(), 0);
  EXPECT_EQ(processor.addSuperContrast(0, 1, 42), kOvSuccess);  // the selection is not checked
}

TEST(SuperContrast, SameBytesAtEveryWorkerCount) {
  auto source = noiseImage(57, 31, 21, false);
  const auto runs = bytesAtEveryWorkerCount([&] {
    auto destination = std::make_shared<OvImage8>(57, 31, kFormatBGRA, true);
    OvImageProcessor chain(source, destination, nullptr, OvDownsampleFull);
    EXPECT_EQ(chain.addSuperContrast(0.1, 0.7, 4), kOvSuccess);
    EXPECT_EQ(chain.process(), kOvSuccess);
    return bytesOf(*destination);
  });
  // This proves agreement between the runs, not correct values; ChannelSelection covers those.
  for (const auto& run : runs) EXPECT_EQ(run, runs[0]);
}

}  // namespace
}  // namespace orv::image
