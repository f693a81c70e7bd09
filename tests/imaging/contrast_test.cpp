/*
 * Checks the contrast filter, first through the 256-entry table its renderer builds and then
 * through a processor chain on one pixel. Each entry scales the distance from 127 by the contrast
 * and is limited to 0..255. The last test covers the accepted range.
 */
#include <gtest/gtest.h>

#include <limits>

#include "imaging/filters/contrast.h"
#include "pixeladjusttest.h"

namespace orv::image {
namespace {

using namespace test;

std::array<uchar, 256> contrastTable(double contrast) {
  ContrastRenderer renderer(contrast, 4);
  // The table depends on the contrast alone, so no image is needed, but prepare() has to run
  // before table() is read.
  renderer.prepare(nullptr);
  return renderer.table();
}

TEST(Contrast, TableExamples) {
  const auto doubled = contrastTable(2.0);
  // 127 + (63 - 127) x 2 = -1 is limited to 0, while 64 gives 1.
  EXPECT_EQ(doubled[63], 0);
  EXPECT_EQ(doubled[64], 1);
  EXPECT_EQ(doubled[127], 127);
  EXPECT_EQ(doubled[191], 255);
  EXPECT_EQ(doubled[190], 253);
  const auto identity = contrastTable(1.0);
  const auto flat = contrastTable(0.0);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(identity[std::size_t(i)], i);
    EXPECT_EQ(flat[std::size_t(i)], 127);
  }
  // Both sides truncate toward zero: 0.5 x 256 = 128; (0 - 127) x 128 / 256 = -63.5 -> -63.
  const auto half = contrastTable(0.5);
  EXPECT_EQ(half[0], 64);
  EXPECT_EQ(half[255], 191);
}

TEST(Contrast, ColourOnlyAlphaCopied) {
  const Bgra out = adjustPixel({0, 127, 255, 3}, [](OvImageProcessor& p) { return p.addContrast(2.0); });
  EXPECT_TRUE((out == Bgra{0, 127, 255, 3}));
  const Bgra half = adjustPixel({0, 100, 255, 200}, [](OvImageProcessor& p) { return p.addContrast(0.5); });
  EXPECT_TRUE((half == Bgra{64, 114, 191, 200}));
}

TEST(Contrast, AcceptsZeroToTwo) {
  auto image = noiseImage(2, 2, 1);
  OvImageProcessor chain(image, image, nullptr, OvDownsampleFull);
  for (double bad : {-0.0001, 2.0001, std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_EQ(chain.addContrast(bad), kOvOutOfRange) << bad;
  }
  // Refused calls must leave no renderer behind in the chain.
  EXPECT_EQ(chain.rendererCount(), 0);
  EXPECT_EQ(chain.addContrast(0.0), kOvSuccess);
  EXPECT_EQ(chain.addContrast(2.0), kOvSuccess);
}

}  // namespace
}  // namespace orv::image
