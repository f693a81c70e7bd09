#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "colortest.h"
#include "imaging/filters/autocolor.h"
#include "imaging/filters/autocontrast.h"
#include "imaging/filters/autolevels.h"

namespace orv::image {
namespace {

using namespace test;

AddStep autoLevels(double threshold, double blend) {
  return [=](OvImageProcessor& chain) { return chain.addAutoLevels(threshold, blend); };
}
AddStep autoContrast(double threshold, double blend) {
  return [=](OvImageProcessor& chain) { return chain.addAutoContrast(threshold, blend); };
}
AddStep autoColor(double threshold, double blend) {
  return [=](OvImageProcessor& chain) { return chain.addAutoColor(threshold, blend); };
}

// An image of the given pixels in one row.
OvImage8Ptr adjustRowOf(const std::vector<Bgra>& pixels) {
  auto image = std::make_shared<OvImage8>(static_cast<int>(pixels.size()), 1, kFormatBGRA, true);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    uchar* p = image->data() + i * 4;
    p[0] = pixels[i].b;
    p[1] = pixels[i].g;
    p[2] = pixels[i].r;
    p[3] = pixels[i].a;
  }
  return image;
}

TEST(AutoLevels, StretchesEachChannelBetweenItsExtremes) {
  // Ten counted pixels and threshold 0.01: t x C = 0.001 < 1, so the smallest
  // blue (50) maps to 0 and the largest (200) to 255. The transparent pixel
  // is not counted but still written.
  std::vector<Bgra> pixels(10, Bgra{100, 128, 128, 255});
  pixels[0] = {50, 128, 128, 255};
  pixels[1] = {200, 128, 128, 255};
  pixels.push_back({255, 128, 128, 0});
  pixels.push_back({30, 128, 128, 0});
  auto result = processed(adjustRowOf(pixels), autoLevels(0.01, 0));
  EXPECT_EQ(pixelAt(*result, 0, 0).b, 0);
  EXPECT_EQ(pixelAt(*result, 1, 0).b, 255);
  EXPECT_EQ(pixelAt(*result, 2, 0).b, 85);
  EXPECT_EQ(pixelAt(*result, 10, 0).b, 255);
  EXPECT_EQ(pixelAt(*result, 11, 0).b, 0);
  EXPECT_EQ(pixelAt(*result, 11, 0).a, 0);
}

TEST(AutoLevels, ClipsThresholdPercentAtEachEnd) {
  // Threshold 0.5 of 1000 pixels: 5 pixels are clipped at each end. Blue:
  // 3 at 250 and 2 at 240 make bin 240 the bright point; 990 at 0 the dark one.
  std::vector<Bgra> pixels(1000, Bgra{0, 9, 9, 255});
  for (int i = 0; i < 3; ++i) pixels[i].b = 250;
  for (int i = 3; i < 5; ++i) pixels[i].b = 240;
  for (int i = 5; i < 10; ++i) pixels[i].b = 120;
  auto result = processed(adjustRowOf(pixels), autoLevels(0.5, 0));
  EXPECT_EQ(pixelAt(*result, 0, 0).b, 255);
  EXPECT_EQ(pixelAt(*result, 3, 0).b, 255);
  EXPECT_EQ(pixelAt(*result, 5, 0).b, 127);
  EXPECT_EQ(pixelAt(*result, 500, 0).b, 0);
}

TEST(AutoAdjust, ThresholdZeroLeavesEveryByteUnchanged) {
  // high = 255 x 0.00392156 = 0.9999978, low = 0: every pixel scales by
  // about 1.0000022, which truncates back to the same byte.
  auto source = noiseImage(32, 16, 41, false);
  EXPECT_EQ(bytesOf(*processed(source, autoLevels(0, 0))), bytesOf(*source));
  EXPECT_EQ(bytesOf(*processed(source, autoContrast(0, 0))), bytesOf(*source));
}

TEST(AutoAdjust, BlendWithOriginalOf100ReturnsTheSource) {
  auto source = noiseImage(32, 16, 43, false);
  for (const AddStep& add : {autoLevels(3, 100), autoContrast(3, 100), autoColor(3, 100)}) {
    EXPECT_EQ(bytesOf(*processed(source, add)), bytesOf(*source));
  }
}

TEST(AutoAdjust, BlendOutsideZeroToHundredIsLimitedNotWrapped) {
  // 150 % would give (1 - 1.5) x stretched + 1.5 x source: below 0 or above
  // 255, wrapped into a byte. It is limited to 100 %, and NaN or a negative
  // weight to 0 %.
  auto source = noiseImage(32, 16, 47, false);
  for (const auto& make : {autoLevels, autoContrast, autoColor}) {
    EXPECT_EQ(bytesOf(*processed(source, make(3, 150))), bytesOf(*source));
    EXPECT_EQ(bytesOf(*processed(source, make(3, -20))), bytesOf(*processed(source, make(3, 0))));
    EXPECT_EQ(bytesOf(*processed(source, make(3, std::numeric_limits<double>::quiet_NaN()))),
              bytesOf(*processed(source, make(3, 0))));
  }
}

TEST(AutoAdjust, FullyTransparentImageIsWrittenUnchanged) {
  // Nothing is counted: f = 0 and the auto colour gains are all 1, but the
  // apply pass still writes every pixel of the cleared destination.
  auto source = noiseImage(20, 10, 53, false);
  for (std::uint32_t i = 3; i < source->byteSize(); i += 4) source->data()[i] = 0;
  for (const AddStep& add : {autoLevels(2, 0), autoContrast(2, 0), autoColor(2, 0)}) {
    EXPECT_EQ(bytesOf(*processed(source, add)), bytesOf(*source));
  }
}

TEST(AutoContrast, KeepsHueAndBlackensWhatIsBelowTheDarkPoint) {
  // A grey ramp 40..239, one pixel a level, and an uncounted black pixel.
  // Threshold 2.25 clips 4.5 pixels at each end: the dark point is the fifth
  // darkest level, the bright point the fifth brightest.
  std::vector<Bgra> pixels;
  for (int v = 40; v < 240; ++v) pixels.push_back({uchar(v), uchar(v), uchar(v), 255});
  pixels.push_back({0, 0, 0, 0});
  auto result = processed(adjustRowOf(pixels), autoContrast(2.25, 0));
  for (int x : {0, 1, 2}) {
    EXPECT_EQ(pixelAt(*result, x, 0), (Bgra{0, 0, 0, 255})) << x;
  }
  // Brightness 0 keeps m = 1 (no division by zero).
  EXPECT_EQ(pixelAt(*result, 200, 0), (Bgra{0, 0, 0, 0}));
  // Grey 140 lies about halfway between the points and stays grey.
  const Bgra mid = pixelAt(*result, 100, 0);
  EXPECT_EQ(mid.b, mid.g);
  EXPECT_EQ(mid.g, mid.r);
  EXPECT_NEAR(mid.b, 128, 3);
  // The brightest levels are clipped to white.
  EXPECT_EQ(pixelAt(*result, 199, 0), (Bgra{255, 255, 255, 255}));
}

TEST(AutoColor, BalancesTheChannelAveragesAtConstantBrightness) {
  // Blue averages twice red and green: gains (red, green, blue) = (0.5, 0.5, 1),
  // so red and green are doubled and the pixel scaled back to its brightness.
  auto source = solidImage(6, 5, {100, 50, 50, 255});
  auto result = processed(source, autoColor(0, 0));
  EXPECT_EQ(pixelAt(*result, 3, 2), (Bgra{66, 66, 66, 255}));
  // Auto contrast alone keeps the cast.
  EXPECT_EQ(pixelAt(*processed(source, autoContrast(0, 0)), 3, 2), (Bgra{100, 50, 50, 255}));
}

TEST(AutoAdjust, SameBytesAtEveryWorkerCount) {
  // 257 pixels and a 1 x 3 image (fewer pixels than workers: only the last works).
  for (const auto& source : {noiseImage(257, 1, 61, false), noiseImage(1, 3, 67, false), noiseImage(40, 31, 71)}) {
    expectSameAtEveryWorkerCount(source, autoLevels(0.5, 10));
    expectSameAtEveryWorkerCount(source, autoContrast(0.5, 10));
    expectSameAtEveryWorkerCount(source, autoColor(0.5, 10));
  }
}

}  // namespace
}  // namespace orv::image
