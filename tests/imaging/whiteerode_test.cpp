#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "imaging/core/ovimagekeyer.h"
#include "imaging/keyers/whiteerode.h"
#include "testsupport.h"

namespace orv::image {
namespace {

using test::Bgra;
using test::bytesOf;
using test::noiseImage;
using test::pixelAt;

// The erosion as plainly as it can be written: scan the window of every pixel,
// clipped to the image (positions outside count as 255 and never win).
std::vector<uchar> erodeByScan(const OvImage8& source, int direction, int distance) {
  const std::int64_t w = source.width();
  const std::int64_t h = source.height();
  const std::int64_t t = distance;
  std::int64_t left = t, right = t, up = t, down = t;
  if (direction == 1) {
    left = 2 * t, right = 0, up = 0, down = 0;
  } else if (direction != 0) {
    left = 0, right = 2 * t, up = 0, down = 0;
  }
  std::vector<uchar> out = bytesOf(source);
  for (std::int64_t y = 0; y < h; ++y) {
    for (std::int64_t x = 0; x < w; ++x) {
      int m = 255;
      for (std::int64_t yy = std::max<std::int64_t>(0, y - up); yy <= std::min(h - 1, y + down); ++yy) {
        for (std::int64_t xx = std::max<std::int64_t>(0, x - left); xx <= std::min(w - 1, x + right); ++xx) {
          m = std::min<int>(m, source.data()[(yy * w + xx) * 4 + 3]);
        }
      }
      out[(y * w + x) * 4 + 3] = static_cast<uchar>(m);
    }
  }
  return out;
}

std::vector<uchar> erodeByChain(const OvImage8Ptr& source, int direction, int distance,
                                OvDownsampleFactor level = OvDownsampleFull) {
  auto destination = std::make_shared<OvImage8>(source->width(), source->height(), kFormatBGRA, true);
  OvImageKeyer keyer(source, destination, nullptr, level);
  EXPECT_EQ(keyer.addWhiteErode(direction, distance), kOvSuccess);
  EXPECT_EQ(keyer.process(), kOvSuccess);
  return bytesOf(*destination);
}

// An opaque image with one transparent pixel.
OvImage8Ptr opaqueWithHole(int w, int h, int holeX, int holeY) {
  auto image = noiseImage(w, h, 17, true);
  image->data()[(std::int64_t(holeY) * w + holeX) * 4 + 3] = 0;
  return image;
}

// The running minimum must agree with the plain scan for every window size,
// including windows wider than the image, single rows and single columns, at
// every worker count.
TEST(WhiteErode, MatchesAPlainWindowScan) {
  // 70 columns give bands with whole groups of 16 columns and a rest at
  // every worker count; 37 x 50 and 16 x 35 give the row pass groups of 16
  // rows with and without a rest of columns and of rows.
  const std::pair<int, int> sizes[] = {{1, 1}, {1, 9}, {9, 1}, {17, 13}, {40, 3}, {5, 33}, {70, 29}, {37, 50}, {16, 35}};
  const int distances[] = {0, 1, 2, 5, 20, 1000, INT_MAX};
  const int directions[] = {0, 1, 2, -3};
  for (auto [w, h] : sizes) {
    const OvImage8Ptr source = noiseImage(w, h, 1234u + w * 31 + h, false);
    for (int distance : distances) {
      for (int direction : directions) {
        SCOPED_TRACE(testing::Message() << w << "x" << h << " distance " << distance << " direction "
                                        << direction);
        const int t = std::min(distance, ChainData::kMaxLength);
        const std::vector<uchar> expected = erodeByScan(*source, direction, t);
        if (distance == 0) {
          ASSERT_EQ(expected, bytesOf(*source));
        }
        const auto results =
            test::bytesAtEveryWorkerCount([&] { return erodeByChain(source, direction, distance); });
        for (const auto& bytes : results) {
          ASSERT_EQ(bytes, expected);
        }
      }
    }
  }
}

TEST(WhiteErode, DistanceScalesWithThePreviewLevel) {
  struct LevelCase {
    OvDownsampleFactor level;
    int windowSize;
  };
  // Distance 5: t = trunc(5 x scale), window 2t + 1.
  const LevelCase cases[] = {
      {OvDownsampleFull, 11}, {OvDownsampleHalf, 5}, {OvDownsampleThird, 3}, {OvDownsampleQuarter, 3}};
  const OvImage8Ptr source = opaqueWithHole(30, 3, 2, 1);
  for (const LevelCase& c : cases) {
    // Direction 1 makes the hole and windowSize - 1 pixels to its right transparent.
    auto destination = std::make_shared<OvImage8>(30, 3, kFormatBGRA, true);
    OvImageKeyer keyer(source, destination, nullptr, c.level);
    ASSERT_EQ(keyer.addWhiteErode(1, 5), kOvSuccess);
    ASSERT_EQ(keyer.process(), kOvSuccess);
    int transparent = 0;
    for (int x = 0; x < 30; ++x) {
      if (pixelAt(*destination, x, 1).a == 0) {
        EXPECT_GE(x, 2);
        ++transparent;
      }
    }
    EXPECT_EQ(transparent, c.windowSize) << "level " << c.level;
  }
}

TEST(WhiteErode, HoleGrowsIntoTheWindowShape) {
  const int w = 12;
  const int h = 10;
  struct ShapeCase {
    int direction;
    int holeX, holeY;
    int x0, x1, y0, y1;  // inclusive transparent rectangle
  };
  // Distance 2: window 5.
  const ShapeCase cases[] = {
      {0, 6, 5, 4, 8, 3, 7},   // centred square
      {0, 1, 0, 0, 3, 0, 2},   // clipped at the corner
      {1, 5, 4, 5, 9, 4, 4},   // the hole and four pixels to its right
      {2, 5, 4, 1, 5, 4, 4},   // the hole and four pixels to its left
      {1, 10, 4, 10, 11, 4, 4},  // clipped at the right border
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "direction " << c.direction << " hole " << c.holeX << "," << c.holeY);
    const OvImage8Ptr source = opaqueWithHole(w, h, c.holeX, c.holeY);
    const std::vector<uchar> out = erodeByChain(source, c.direction, 2);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const std::size_t at = (std::size_t(y) * w + x) * 4;
        const bool inside = x >= c.x0 && x <= c.x1 && y >= c.y0 && y <= c.y1;
        ASSERT_EQ(out[at + 3], inside ? 0 : 255) << x << "," << y;
        ASSERT_EQ(out[at], source->data()[at]);
        ASSERT_EQ(out[at + 1], source->data()[at + 1]);
        ASSERT_EQ(out[at + 2], source->data()[at + 2]);
      }
    }
  }
}

TEST(WhiteErode, OpaqueImageNeverErodesFromTheBorder) {
  const OvImage8Ptr source = noiseImage(9, 6, 3, true);
  for (int direction : {0, 1, 2}) {
    for (int distance : {1, 4, 100}) {
      EXPECT_EQ(erodeByChain(source, direction, distance), bytesOf(*source));
    }
  }
}

TEST(WhiteErode, AddOperationRefusesNegativeDistances) {
  auto image = noiseImage(4, 4, 1);
  OvImageKeyer keyer(image, image, nullptr, OvDownsampleFull);
  ASSERT_EQ(keyer.addWhiteErode(0, 3), kOvSuccess);
  EXPECT_EQ(keyer.addWhiteErode(0, -1), kOvOutOfRange);
  EXPECT_EQ(keyer.addWhiteErode(2, INT_MIN), kOvOutOfRange);
  EXPECT_EQ(keyer.rendererCount(), 1);
  // Direction is not checked, and the largest distance is accepted.
  EXPECT_EQ(keyer.addWhiteErode(-9, INT_MAX), kOvSuccess);
  EXPECT_EQ(keyer.rendererCount(), 2);
  EXPECT_EQ(keyer.process(), kOvSuccess);
}

TEST(WhiteErode, InPlaceMatchesOutOfPlace) {
  const OvImage8Ptr source = noiseImage(21, 14, 8, false);
  for (int direction : {0, 1, 2}) {
    const std::vector<uchar> expected = erodeByChain(source, direction, 3);
    auto image = std::make_shared<OvImage8>(21, 14, kFormatBGRA, false);
    const std::vector<uchar> original = bytesOf(*source);
    std::copy(original.begin(), original.end(), image->data());
    OvImageKeyer keyer(image, image, nullptr, OvDownsampleFull);
    ASSERT_EQ(keyer.addWhiteErode(direction, 3), kOvSuccess);
    ASSERT_EQ(keyer.process(), kOvSuccess);
    EXPECT_EQ(bytesOf(*image), expected) << direction;
  }
}

TEST(WhiteErode, OtherFormatsAndEmptyImagesAreLeftAlone) {
  const std::vector<uchar> noise = bytesOf(*noiseImage(6, 5, 4, false));
  auto source = std::make_shared<OvImage8>(6, 5, 2, false);
  std::copy(noise.begin(), noise.end(), source->data());
  auto destination = std::make_shared<OvImage8>(6, 5, 2, false);
  std::fill(destination->data(), destination->data() + destination->byteSize(), uchar(9));
  const std::vector<uchar> before = bytesOf(*destination);
  OvImageKeyer keyer(source, destination, nullptr, OvDownsampleFull);
  ASSERT_EQ(keyer.addWhiteErode(0, 2), kOvSuccess);
  EXPECT_EQ(keyer.process(), kOvSuccess);
  EXPECT_EQ(bytesOf(*destination), before);

  for (auto [w, h] : {std::pair{0, 0}, std::pair{0, 4}, std::pair{4, 0}}) {
    auto empty = std::make_shared<OvImage8>(w, h, kFormatBGRA, true);
    OvImageKeyer emptyKeyer(empty, empty, nullptr, OvDownsampleFull);
    ASSERT_EQ(emptyKeyer.addWhiteErode(0, 2), kOvSuccess);
    EXPECT_EQ(emptyKeyer.process(), kOvSuccess);
  }
}

// A chain step after the erosion sees its complete result, and running the
// chain again gives the same bytes (the row pass is rebuilt each time).
TEST(WhiteErode, TwoStepsInOneChainCompose) {
  const OvImage8Ptr source = noiseImage(19, 11, 42, false);
  auto destination = std::make_shared<OvImage8>(19, 11, kFormatBGRA, true);
  OvImageKeyer keyer(source, destination, nullptr, OvDownsampleFull);
  ASSERT_EQ(keyer.addWhiteErode(1, 1), kOvSuccess);
  ASSERT_EQ(keyer.addWhiteErode(0, 2), kOvSuccess);
  auto once = std::make_shared<OvImage8>(19, 11, kFormatBGRA, false);
  const std::vector<uchar> first = erodeByScan(*source, 1, 1);
  std::copy(first.begin(), first.end(), once->data());
  const std::vector<uchar> expected = erodeByScan(*once, 0, 2);
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(keyer.process(), kOvSuccess);
    EXPECT_EQ(bytesOf(*destination), expected);
  }
}

}  // namespace
}  // namespace orv::image
