#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "imaging/core/blendtable.h"
#include "imaging/core/ovimage8.h"
#include "imaging/core/ovimagekeyer.h"
#include "imaging/keyers/colordifferencekeyer.h"
#include "testsupport.h"

namespace orv::image {
namespace {

using test::Bgra;

OvImage8Ptr differenceRowOf(const std::vector<Bgra>& pixels) {
  auto image = std::make_shared<OvImage8>(static_cast<int>(pixels.size()), 1, kFormatBGRA, false);
  uchar* p = image->data();
  for (const Bgra& px : pixels) {
    *p++ = px.b;
    *p++ = px.g;
    *p++ = px.r;
    *p++ = px.a;
  }
  return image;
}

// Runs one colour difference keyer through a keyer chain into a new image.
OvImage8Ptr key(const OvImage8Ptr& source, int backdrop, double keyDetail, double greyDetail = 0.0,
                double greyThreshold = 0.0) {
  auto destination = std::make_shared<OvImage8>(source->width(), source->height(), kFormatBGRA, true);
  OvImageKeyer keyer(source, destination, &(*sharedTables()), OvDownsampleFull);
  EXPECT_EQ(keyer.addColorDifferenceKeyer(backdrop, keyDetail, greyDetail, greyThreshold), kOvSuccess);
  EXPECT_EQ(keyer.process(), kOvSuccess);
  return destination;
}

// A green pixel whose difference G - max(R, B) is d (chroma d as well).
Bgra greenBy(int d, uchar alpha = 255) { return {0, static_cast<uchar>(d), 0, alpha}; }

TEST(ColorDifferenceKeyer, AddChecksItsThreeFractions) {
  auto image = test::solidImage(2, 2, {0, 200, 0, 255});
  OvImageKeyer keyer(image, image, &(*sharedTables()), OvDownsampleFull);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double keyDetail, greyDetail, greyThreshold;
    int expected;
  };
  const std::vector<Case> cases{
      {0.0, 0.0, 0.0, kOvSuccess},       {1.0, 1.0, 1.0, kOvSuccess},     {1.0, 0.0, 0.33, kOvSuccess},
      {-0.0001, 0.5, 0.5, kOvOutOfRange}, {1.0001, 0.5, 0.5, kOvOutOfRange}, {0.5, -0.0001, 0.5, kOvOutOfRange},
      {0.5, 1.0001, 0.5, kOvOutOfRange},  {0.5, 0.5, -0.0001, kOvOutOfRange}, {0.5, 0.5, 1.0001, kOvOutOfRange},
      {nan, 0.5, 0.5, kOvOutOfRange},     {0.5, nan, 0.5, kOvOutOfRange},   {0.5, 0.5, nan, kOvOutOfRange},
      {inf, 0.5, 0.5, kOvOutOfRange},     {0.5, -inf, 0.5, kOvOutOfRange},
  };
  for (const Case& c : cases) {
    const auto before = keyer.rendererCount();
    EXPECT_EQ(keyer.addColorDifferenceKeyer(1, c.keyDetail, c.greyDetail, c.greyThreshold), c.expected)
        << c.keyDetail << " " << c.greyDetail << " " << c.greyThreshold;
    EXPECT_EQ(keyer.rendererCount(), before + (c.expected == kOvSuccess ? 1 : 0));
  }
  // The backdrop code itself is not checked: an unknown one keys nothing.
  EXPECT_EQ(keyer.addColorDifferenceKeyer(7, 0.5, 0.5, 0.5), kOvSuccess);
  EXPECT_EQ(keyer.process(), kOvSuccess);
}

TEST(ColorDifferenceKeyer, DifferenceOfAGreenBackdrop) {
  // (R 30, G 200, B 60) rises 140 above its other channels; (R 200, G 100,
  // B 50) lies 100 below and is neither stored nor counted.
  const auto image = differenceRowOf({{60, 200, 30, 255}, {50, 100, 200, 255}});
  ColorDifferenceKeyer keyer(1, 1.0, 0.0, 0.0, &(*sharedTables()));
  keyer.prepare(image.get());
  EXPECT_EQ(keyer.currentBackdrop(), 1);
  EXPECT_EQ(keyer.differenceAt(0), 140);
  EXPECT_EQ(keyer.differenceAt(1), 0);
  EXPECT_EQ(keyer.currentMinDifference(), 140.0);
  EXPECT_EQ(keyer.currentThreshold(), 140.0);
}

TEST(ColorDifferenceKeyer, ThresholdLiesBetweenMidRangeAndMean) {
  // Differences 10, 20, 40 and 90 and two pixels without a positive one:
  // min 10, max 90, mid 50, mean 40.
  const std::vector<Bgra> pixels{greenBy(10, 200), greenBy(20, 200), greenBy(40, 200),
                                 greenBy(90, 200), {0, 0, 0, 200},   {0, 50, 90, 200}};
  const auto image = differenceRowOf(pixels);
  struct Case {
    double keyDetail;
    double threshold;
    std::vector<uchar> alpha;
  };
  const std::vector<Case> cases{
      // 20: m = trunc(10 / 30 x 255) = 85, alpha floor(200 x 170 / 255) = 133;
      // 40 equals the threshold and becomes transparent; 10 equals the minimum.
      {1.0, 40.0, {200, 133, 0, 0, 200, 200}},
      // 20: m = trunc(10 / 40 x 255) = 63, alpha floor(200 x 192 / 255);
      // 40: m = 191, alpha floor(200 x 64 / 255).
      {0.0, 50.0, {200, 150, 50, 0, 200, 200}},
      // Threshold 45: m = 72 and 218.
      {0.5, 45.0, {200, 143, 29, 0, 200, 200}},
  };
  for (const Case& c : cases) {
    ColorDifferenceKeyer probe(1, c.keyDetail, 0.0, 0.0, &(*sharedTables()));
    probe.prepare(image.get());
    EXPECT_EQ(probe.currentMinDifference(), 10.0);
    EXPECT_EQ(probe.currentThreshold(), c.threshold);
    const auto out = key(image, 1, c.keyDetail);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      const Bgra px = test::pixelAt(*out, static_cast<int>(i), 0);
      EXPECT_EQ(px.a, c.alpha[i]) << "keyDetail " << c.keyDetail << " pixel " << i;
      EXPECT_EQ(px.b, pixels[i].b);
      EXPECT_EQ(px.g, pixels[i].g);
      EXPECT_EQ(px.r, pixels[i].r);
    }
  }
}

TEST(ColorDifferenceKeyer, GreyAttenuation) {
  // greyDetail 0.5 gives the level trunc(127.5) = 127; greyThreshold 0.5 the floor 63.5.
  struct Case {
    int difference, chroma;
    int expected;
  };
  const std::vector<Case> cases{
      {100, 40, 0},    {100, 63, 0},    {100, 64, 0},  // trunc(100 x 0.5 / 63.5)
      {100, 95, 49},   {100, 126, 98}, {100, 127, 100}, {100, 200, 100},
      {-50, 95, -24},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ColorDifferenceKeyer::attenuate(c.difference, c.chroma, 127, 0.5), c.expected)
        << c.difference << " at chroma " << c.chroma;
  }
  // greyThreshold 1 removes every difference below the level; level 0 none.
  EXPECT_EQ(ColorDifferenceKeyer::attenuate(100, 126, 127, 1.0), 0);
  EXPECT_EQ(ColorDifferenceKeyer::attenuate(100, 0, 0, 1.0), 100);

  // Through the renderer: the statistics see the differences before attenuation.
  const auto image = differenceRowOf({greenBy(40), greenBy(95), greenBy(126), greenBy(127), greenBy(200)});
  ColorDifferenceKeyer keyer(1, 1.0, 0.5, 0.5, &(*sharedTables()));
  keyer.prepare(image.get());
  const std::vector<int> stored{0, 47, 124, 127, 200};
  for (std::size_t i = 0; i < stored.size(); ++i) {
    EXPECT_EQ(keyer.differenceAt(static_cast<std::int64_t>(i)), stored[i]) << i;
  }
  EXPECT_EQ(keyer.currentMinDifference(), 40.0);
}

TEST(ColorDifferenceKeyer, UnknownBackdropKeysNothing) {
  const auto image = test::noiseImage(23, 17, 99, false);
  const auto out = key(image, 3, 1.0, 0.2, 0.3);
  EXPECT_EQ(test::bytesOf(*out), test::bytesOf(*image));
}

TEST(ColorDifferenceKeyer, ImageWithoutPositiveDifferenceKeepsItsAlpha) {
  const auto image = differenceRowOf({{200, 10, 10, 77}, {10, 10, 200, 255}, {0, 0, 0, 3}});
  EXPECT_EQ(test::bytesOf(*key(image, 1, 0.5)), test::bytesOf(*image));
}

TEST(ColorDifferenceKeyer, DetectedBlueBackdropKeysByBlue) {
  // A blue backdrop with a warm subject; the backdrop differences B - max(R, G)
  // are 130..135, the subject's none.
  auto image = test::solidImage(30, 20, {190, 60, 30, 255});
  for (int y = 5; y < 15; ++y) {
    for (int x = 10; x < 20; ++x) {
      uchar* p = image->data() + (y * 30 + x) * 4;
      p[0] = 90;
      p[1] = 140;
      p[2] = 210;
    }
  }
  image->data()[0] = 195;  // one backdrop pixel a little bluer
  ColorDifferenceKeyer probe(0, 1.0, 0.0, 0.0, &(*sharedTables()));
  probe.prepare(image.get());
  EXPECT_EQ(probe.currentBackdrop(), 2);
  const auto out = key(image, 0, 1.0);
  EXPECT_EQ(test::pixelAt(*out, 0, 0).a, 0);
  EXPECT_EQ(test::pixelAt(*out, 29, 19).a, 255);  // at the minimum difference
  EXPECT_EQ(test::pixelAt(*out, 15, 10).a, 255);  // subject
  // Keyed as green instead, the blue backdrop stays.
  EXPECT_EQ(test::pixelAt(*key(image, 1, 1.0), 0, 0).a, 255);
}

TEST(ColorDifferenceKeyer, SameBytesAtEveryWorkerCount) {
  const auto image = test::noiseImage(61, 37, 2024, false);
  for (int backdrop : {0, 1, 2}) {
    const auto results = test::bytesAtEveryWorkerCount(
        [&] { return test::bytesOf(*key(image, backdrop, 0.7, 0.4, 0.25)); });
    for (std::size_t i = 1; i < results.size(); ++i) {
      EXPECT_EQ(results[i], results[0]) << "backdrop " << backdrop << " run " << i;
    }
  }
}

TEST(ColorDifferenceKeyer, SumOfDifferencesDoesNotWrapOnLargePhotos) {
  // 255 x 8,421,505 passes 2^31 - 1: the smallest green photo (2902 x 2902,
  // 34 MB) whose 32-bit sum would wrap and put the threshold below zero.
  constexpr int kSide = 2902;
  static_assert(std::int64_t(kSide) * kSide * 255 > std::numeric_limits<std::int32_t>::max());
  auto image = test::solidImage(kSide, kSide, {0, 255, 0, 255});
  uchar* p = image->data();
  p[0 * 4 + 1] = 10;   // the smallest difference
  p[1 * 4 + 1] = 200;  // one on the way to the threshold
  for (int workers : {1, 8}) {
    test::WorkerCountGuard guard(workers);
    ColorDifferenceKeyer keyer(1, 1.0, 0.0, 0.0, &(*sharedTables()));
    keyer.prepare(image.get());
    const double count = double(kSide) * kSide;
    const double mean = (255.0 * (count - 2) + 210.0) / count;
    EXPECT_DOUBLE_EQ(keyer.currentThreshold(), (mean - 132.5) * 1.0 + 132.5);
    auto out = std::make_shared<OvImage8>(kSide, kSide, kFormatBGRA, false);
    keyer.renderSlice(image.get(), out.get(), 0, 1);
    EXPECT_EQ(test::pixelAt(*out, 0, 0).a, 255);
    // trunc(190 / (mean - 10) x 255) = 197: partly transparent, not fully.
    EXPECT_EQ(test::pixelAt(*out, 1, 0).a, 255 - 197);
    EXPECT_EQ(test::pixelAt(*out, 2, 0).a, 0);
  }
}

TEST(ColorDifferenceKeyer, MeasuringEightAtATimeGivesTheOnePixelBytes) {
  // Noise, then every mix of the channel extremes and their neighbours, so
  // that ties, differences of +-255 and chroma right at each grey level occur.
  std::vector<uchar> pixels = test::bytesOf(*test::noiseImage(257, 3, 77, false));
  const uchar levels[] = {0, 1, 126, 127, 128, 254, 255};
  for (uchar b : levels) {
    for (uchar g : levels) {
      for (uchar r : levels) {
        pixels.insert(pixels.end(), {b, g, r, uchar(b ^ g)});
      }
    }
  }
  const auto n = static_cast<std::int64_t>(pixels.size() / 4);
  struct Range {
    std::int64_t first, last;
  };
  // Whole, empty, shorter than a group, and bands that start and end off the groups of eight.
  const Range ranges[] = {{0, n}, {0, 0}, {5, 12}, {3, 3 + 8}, {1, n - 1}, {13, n - 6}, {n - 7, n}};
  const struct {
    int backdrop, greyLevel;
    double greyThreshold;
  } cases[] = {{1, 0, 0.33},   {2, 0, 0.33},   {3, 0, 0.0},    {0, 127, 0.5}, {1, 127, 0.5},
               {2, 127, 0.5},  {1, 255, 0.0},  {2, 255, 1.0},  {1, 1, 0.25},  {1, 128, 1.0},
               {2, 64, 0.999}, {1, 200, 0.01}, {2, 255, 0.33}};
  for (const auto& c : cases) {
    for (const Range& range : ranges) {
      std::vector<uchar> lanes(pixels.size() / 4, 7);
      std::vector<uchar> scalar = lanes;
      ColorDifferenceKeyer::MatteInfo laneInfo;
      ColorDifferenceKeyer::MatteInfo scalarInfo;
      ColorDifferenceKeyer::measureDifferences(pixels.data(), lanes.data(), range.first, range.last, c.backdrop,
                                               c.greyLevel, c.greyThreshold, laneInfo, true);
      ColorDifferenceKeyer::measureDifferences(pixels.data(), scalar.data(), range.first, range.last, c.backdrop,
                                               c.greyLevel, c.greyThreshold, scalarInfo, false);
      const std::string where = "backdrop " + std::to_string(c.backdrop) + " grey " + std::to_string(c.greyLevel) +
                                " threshold " + std::to_string(c.greyThreshold) + " pixels " +
                                std::to_string(range.first) + ".." + std::to_string(range.last);
      ASSERT_EQ(lanes, scalar) << where;
      EXPECT_EQ(laneInfo.count, scalarInfo.count) << where;
      EXPECT_EQ(laneInfo.sum, scalarInfo.sum) << where;
      EXPECT_EQ(laneInfo.min, scalarInfo.min) << where;
      EXPECT_EQ(laneInfo.max, scalarInfo.max) << where;
    }
  }
}

TEST(ColorDifferenceKeyer, MattePassGivesTheOnePixelBytesInEveryBand) {
  // Widths around the groups of four, at several band counts, with and
  // without the chain's tables; each byte is checked against the matte
  // formula applied to the stored difference.
  for (const BlendTable* table : {&(*sharedTables()), static_cast<const BlendTable*>(nullptr)}) {
    for (int width : {1, 3, 4, 5, 8, 13, 67}) {
      const auto image = test::noiseImage(width, 5, 300u + width, false);
      ColorDifferenceKeyer keyer(1, 0.6, 0.3, 0.4, table);
      keyer.prepare(image.get());
      const double low = keyer.currentMinDifference();
      const double high = keyer.currentThreshold();
      for (int bands : {1, 2, 3, 7}) {
        auto out = std::make_shared<OvImage8>(width, 5, kFormatBGRA, true);
        for (int band = 0; band < bands; ++band) {
          keyer.renderSlice(image.get(), out.get(), static_cast<uchar>(band), static_cast<uchar>(bands));
        }
        for (std::int64_t i = 0; i < std::int64_t(width) * 5; ++i) {
          const uchar* s = image->data() + 4 * i;
          const uchar* d = out->data() + 4 * i;
          const int t = keyer.differenceAt(i);
          const int matte = t <= low ? 0 : t >= high ? 255 : int((t - low) / (high - low) * 255.0);
          const auto keep = static_cast<uchar>(255 - matte);
          const uchar alpha = table != nullptr ? table->multiplyAlpha(s[3], keep) : uchar(s[3] * keep / 255);
          SCOPED_TRACE(testing::Message() << "width " << width << " bands " << bands << " pixel " << i);
          ASSERT_EQ(d[0], s[0]);
          ASSERT_EQ(d[1], s[1]);
          ASSERT_EQ(d[2], s[2]);
          ASSERT_EQ(d[3], alpha);
        }
      }
    }
  }
}

TEST(ColorDifferenceKeyer, EmptyAndMismatchedImages) {
  for (auto size : {std::pair{0, 0}, std::pair{0, 5}, std::pair{5, 0}}) {
    auto empty = std::make_shared<OvImage8>(size.first, size.second, kFormatBGRA, true);
    OvImageKeyer keyer(empty, empty, &(*sharedTables()), OvDownsampleFull);
    ASSERT_EQ(keyer.addColorDifferenceKeyer(0, 1.0, 0.5, 0.5), kOvSuccess);
    EXPECT_EQ(keyer.process(), kOvSuccess);
  }
  // A destination of another shape is refused before anything is written.
  auto source = test::solidImage(8, 8, {0, 255, 0, 255});
  auto small = test::solidImage(3, 2, {1, 2, 3, 4});
  OvImageKeyer keyer(source, small, &(*sharedTables()), OvDownsampleFull);
  ASSERT_EQ(keyer.addColorDifferenceKeyer(1, 1.0, 0.0, 0.0), kOvSuccess);
  EXPECT_EQ(keyer.process(), kOvLayoutMismatch);
  EXPECT_EQ(test::pixelAt(*small, 2, 1).a, 4);
  // A slice without a prepare has nothing to read.
  ColorDifferenceKeyer unprepared(1, 1.0, 0.0, 0.0, &(*sharedTables()));
  unprepared.renderSlice(source.get(), source.get(), 0, 1);
  EXPECT_EQ(test::pixelAt(*source, 0, 0).a, 255);
}

TEST(ColorDifferenceKeyer, ExtremeSettingsNeverCrash) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const auto image = test::noiseImage(9, 7, 5, false);
  for (double v : {nan, inf, -inf, 1e300, -1e300, 2.0}) {
    for (int which = 0; which < 4; ++which) {
      ColorDifferenceKeyer keyer(1, which == 0 || which == 3 ? v : 0.5, which == 1 || which == 3 ? v : 0.5,
                                 which == 2 || which == 3 ? v : 0.5, &(*sharedTables()));
      auto out = std::make_shared<OvImage8>(9, 7, kFormatBGRA, true);
      keyer.prepare(image.get());
      keyer.renderSlice(image.get(), out.get(), 0, 1);
    }
  }
  ColorDifferenceKeyer withoutTables(1, 1.0, 0.0, 0.0, nullptr);
  withoutTables.prepare(image.get());
  auto viaTables = key(image, 1, 1.0);
  auto direct = std::make_shared<OvImage8>(9, 7, kFormatBGRA, true);
  withoutTables.renderSlice(image.get(), direct.get(), 0, 1);
  EXPECT_EQ(test::bytesOf(*direct), test::bytesOf(*viaTables));
}

}  // namespace
}  // namespace orv::image
