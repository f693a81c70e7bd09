#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <limits>

#include "imaging/filters/halftone.h"
#include "imaging/filters/stackblur.h"
#include "pixeladjusttest.h"

namespace orv::image {
namespace {

using namespace test;

QRect canvasOf(int width, int height) { return QRect(QPoint(0, 0), QPoint(width, height)); }

OvImage8Ptr halfTone(const OvImage8Ptr& source, const HalfToneSettings& settings, double scale, const QRect& canvas,
                     OvDownsampleFactor level = OvDownsampleFull) {
  auto destination = std::make_shared<OvImage8>(source->width(), source->height(), kFormatBGRA, true);
  OvImageProcessor chain(source, destination, nullptr, level);
  EXPECT_EQ(chain.addHalfTone(settings, scale, canvas), kOvSuccess);
  EXPECT_EQ(chain.process(), kOvSuccess);
  return destination;
}

OvImage8Ptr halfToneColor(const OvImage8Ptr& source, const HalfToneColorSettings& settings, double scale,
                          const QRect& canvas, OvDownsampleFactor level = OvDownsampleFull) {
  auto destination = std::make_shared<OvImage8>(source->width(), source->height(), kFormatBGRA, true);
  OvImageProcessor chain(source, destination, nullptr, level);
  EXPECT_EQ(chain.addHalfToneColor(settings, scale, canvas), kOvSuccess);
  EXPECT_EQ(chain.process(), kOvSuccess);
  return destination;
}

// Smallest and largest byte of one channel (0 blue .. 3 alpha).
std::pair<int, int> channelRange(const OvImage8& image, int channel) {
  int low = 255;
  int high = 0;
  const auto bytes = bytesOf(image);
  for (std::size_t i = std::size_t(channel); i < bytes.size(); i += 4) {
    low = std::min<int>(low, bytes[i]);
    high = std::max<int>(high, bytes[i]);
  }
  return {low, high};
}

// Share of the pixels of the image that equal the pixel `period` columns to
// their right: near 1 when the dot grid repeats with that period.
double horizontalRepeat(const OvImage8& image, int period) {
  int same = 0;
  int total = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x + period < image.width(); ++x, ++total) {
      same += pixelAt(image, x, y) == pixelAt(image, x + period, y);
    }
  }
  return double(same) / total;
}

TEST(HalfTone, BlackPictureBecomesSolidDots) {
  auto source = solidImage(60, 40, {0, 0, 0, 90});
  const auto out = halfTone(source, HalfToneSettings{}, 1.0, canvasOf(60, 40));
  for (int c = 0; c < 3; ++c) EXPECT_EQ(channelRange(*out, c), std::make_pair(0, 0)) << c;
  EXPECT_EQ(channelRange(*out, 3), std::make_pair(90, 90));
}

// At a dot's centre a white picture still has coverage 0.957: 244.
TEST(HalfTone, WhitePictureShowsFaintDots) {
  HalfToneSettings settings;
  settings.resolution = 20;  // cells of 10 pixels
  auto source = solidImage(200, 100, {255, 255, 255, 255});
  const auto out = halfTone(source, settings, 1.0, canvasOf(200, 100));
  for (int c = 0; c < 3; ++c) EXPECT_EQ(channelRange(*out, c), std::make_pair(244, 255)) << c;
}

// Dots lighter than the background size by brightness, not darkness.
TEST(HalfTone, LightDotsOnDarkBackground) {
  HalfToneSettings settings;
  settings.resolution = 20;
  std::fill(std::begin(settings.dotColor), std::end(settings.dotColor), uchar(255));
  std::fill(std::begin(settings.backgroundColor), std::end(settings.backgroundColor), uchar(0));
  const auto white = halfTone(solidImage(200, 100, {255, 255, 255, 255}), settings, 1.0, canvasOf(200, 100));
  EXPECT_EQ(channelRange(*white, 1), std::make_pair(255, 255));
  const auto black = halfTone(solidImage(200, 100, {0, 0, 0, 255}), settings, 1.0, canvasOf(200, 100));
  EXPECT_EQ(channelRange(*black, 1), std::make_pair(0, 10));
}

// The pitch follows the canvas: one cell is scale x (longer canvas side) /
// resolution source pixels. 200 cells across a 2000-pixel side are 10
// pixels; a half-size preview of the same layer has 5-pixel cells.
TEST(HalfTone, CellsFollowTheCanvasAndTheScale) {
  HalfToneSettings settings;
  settings.angle = 0.0;
  const Bgra grey{90, 90, 90, 255};
  const auto full = halfTone(solidImage(2000, 1000, grey), settings, 1.0, canvasOf(2000, 1000));
  EXPECT_GT(horizontalRepeat(*full, 10), 0.99);
  EXPECT_LT(horizontalRepeat(*full, 5), 0.5);
  const auto preview = halfTone(solidImage(1000, 500, grey), settings, 0.5, canvasOf(2000, 1000));
  EXPECT_GT(horizontalRepeat(*preview, 5), 0.99);
  EXPECT_LT(horizontalRepeat(*preview, 3), 0.8);
  // Portrait: the canvas height and the source height set the pitch, 10
  // pixels here (taking the width would give 5-pixel cells).
  settings.resolution = 100;
  const auto portrait = halfTone(solidImage(500, 1000, grey), settings, 0.5, canvasOf(1000, 2000));
  EXPECT_GT(horizontalRepeat(*portrait, 10), 0.99);
  EXPECT_LT(horizontalRepeat(*portrait, 5), 0.5);
}

TEST(HalfTone, ShiftsWrapIntoHalfACell) {
  auto source = noiseImage(40, 30, 6);
  HalfToneSettings base;
  base.resolution = 7;
  const QRect canvas = canvasOf(40, 30);
  const struct {
    double given, same;
  } cases[] = {{1.0, 0.0}, {0.75, -0.25}, {-0.75, 0.25}, {0.5, 0.5}};
  for (const auto& c : cases) {
    HalfToneSettings given = base;
    HalfToneSettings same = base;
    given.shiftX = c.given;
    same.shiftX = c.same;
    given.shiftY = c.given;
    same.shiftY = c.same;
    EXPECT_EQ(bytesOf(*halfTone(source, given, 1.0, canvas)), bytesOf(*halfTone(source, same, 1.0, canvas)))
        << c.given;
  }
  HalfToneSettings quarter = base;
  quarter.shiftX = 0.25;
  EXPECT_NE(bytesOf(*halfTone(source, quarter, 1.0, canvas)), bytesOf(*halfTone(source, base, 1.0, canvas)));
}

// smoothSource 4 at level 2 and scale 1 blurs with radius trunc(4 x
// 0.33333334) = 1 and samples colour and alpha from the blurred picture;
// at level 3 and scale 0.5 the radius truncates to 0: no smoothing.
TEST(HalfTone, SmoothingRadiusAndSampledAlpha) {
  auto source = noiseImage(48, 36, 17, false);
  const QRect canvas = canvasOf(48, 36);
  HalfToneSettings plain;
  plain.resolution = 9;
  HalfToneSettings smooth = plain;
  smooth.smoothSource = 4;

  auto blurred = std::make_shared<OvImage8>(48, 36, kFormatBGRA, true);
  StackBlurRenderer blur(1, 5);
  blur.prepare(source.get());
  blur.renderSlice(source.get(), blurred.get(), 0, 1);

  const auto smoothed = halfTone(source, smooth, 1.0, canvas, OvDownsampleThird);
  EXPECT_EQ(bytesOf(*smoothed), bytesOf(*halfTone(blurred, plain, 1.0, canvas, OvDownsampleThird)));
  for (int y = 0; y < 36; y += 7) {
    for (int x = 0; x < 48; x += 5) EXPECT_EQ(pixelAt(*smoothed, x, y).a, pixelAt(*blurred, x, y).a);
  }
  EXPECT_EQ(bytesOf(*halfTone(source, smooth, 0.5, canvas, OvDownsampleQuarter)),
            bytesOf(*halfTone(source, plain, 0.5, canvas, OvDownsampleQuarter)));
  const auto unsmoothed = halfTone(source, plain, 1.0, canvas);
  for (int y = 0; y < 36; y += 7) {
    for (int x = 0; x < 48; x += 5) EXPECT_EQ(pixelAt(*unsmoothed, x, y).a, pixelAt(*source, x, y).a);
  }
}

TEST(HalfTone, SameBytesAtEveryWorkerCount) {
  auto source = noiseImage(61, 47, 23, false);
  HalfToneSettings settings;
  settings.resolution = 11;
  settings.angle = 33.0;
  settings.smoothSource = 2;
  settings.shiftX = 0.3;
  settings.offset = -0.1;
  settings.dotColor[0] = 200;
  const auto runs = bytesAtEveryWorkerCount([&] { return bytesOf(*halfTone(source, settings, 1.0, canvasOf(61, 47))); });
  for (const auto& run : runs) EXPECT_EQ(run, runs[0]);
}

// The add operation takes any values, but the grid divides by resolution,
// scale and the canvas's sides: those are limited to a usable frame
// (resolution 1, scale 1, sides of 1 pixel) instead of dividing by zero, and
// the smoothing radius stays within the blur's exact range.
TEST(HalfTone, UnusableFramesAreLimited) {
  auto source = noiseImage(24, 16, 2);
  const QRect canvas = canvasOf(24, 16);
  HalfToneSettings one;
  one.resolution = 1;
  HalfToneSettings zero = one;
  zero.resolution = 0;
  HalfToneSettings negative = one;
  negative.resolution = -5;
  const auto reference = bytesOf(*halfTone(source, one, 1.0, canvas));
  EXPECT_EQ(bytesOf(*halfTone(source, zero, 1.0, canvas)), reference);
  EXPECT_EQ(bytesOf(*halfTone(source, negative, 1.0, canvas)), reference);
  for (double scale : {0.0, -2.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(bytesOf(*halfTone(source, one, scale, canvas)), reference) << scale;
  }
  const auto tiny = bytesOf(*halfTone(source, one, 1.0, canvasOf(1, 1)));
  EXPECT_EQ(bytesOf(*halfTone(source, one, 1.0, QRect())), tiny);
  EXPECT_EQ(bytesOf(*halfTone(source, one, 1.0, canvasOf(0, 0))), tiny);

  HalfToneSettings huge;
  huge.smoothSource = INT_MAX;
  halfTone(source, huge, 1e300, canvas);
  HalfToneColorSettings hugeColor;
  hugeColor.smoothSource = -INT_MAX;
  hugeColor.resolution = INT_MIN;
  halfToneColor(source, hugeColor, 0.0, QRect(QPoint(INT_MIN, 5), QPoint(INT_MAX, 4)));
}

TEST(HalfTone, EmptyImages) {
  for (const auto& size : {std::pair{0, 0}, std::pair{0, 3}, std::pair{3, 0}}) {
    auto source = std::make_shared<OvImage8>(size.first, size.second, kFormatBGRA, true);
    halfTone(source, HalfToneSettings{}, 1.0, canvasOf(10, 10));
    halfToneColor(source, HalfToneColorSettings{}, 1.0, canvasOf(10, 10));
  }
}

TEST(HalfToneColor, WhiteAndBlackPictures) {
  const QRect canvas = canvasOf(200, 100);
  HalfToneColorSettings additive;
  additive.resolution = 20;
  HalfToneColorSettings subtractive = additive;
  subtractive.colorType = 1;
  auto white = solidImage(200, 100, {255, 255, 255, 77});
  auto black = solidImage(200, 100, {0, 0, 0, 77});

  const auto lit = halfToneColor(white, additive, 1.0, canvas);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(channelRange(*lit, c), std::make_pair(255, 255)) << c;
  EXPECT_EQ(channelRange(*lit, 3), std::make_pair(77, 77));

  // With zero shifts the three ink screens coincide: grey dots.
  const auto inked = halfToneColor(white, subtractive, 1.0, canvas);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(channelRange(*inked, c), std::make_pair(244, 255)) << c;
  for (int y = 0; y < 100; y += 3) {
    for (int x = 0; x < 200; ++x) {
      const Bgra p = pixelAt(*inked, x, y);
      ASSERT_TRUE(p.b == p.g && p.g == p.r) << x << "," << y;
    }
  }

  const auto dark = halfToneColor(black, additive, 1.0, canvas);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(channelRange(*dark, c), std::make_pair(0, 10)) << c;
}

// Each screen follows its own channel and its own shift.
TEST(HalfToneColor, ScreensAreIndependent) {
  const QRect canvas = canvasOf(90, 60);
  HalfToneColorSettings settings;
  settings.resolution = 9;
  settings.angle = 20;
  auto source = noiseImage(90, 60, 31);
  const auto base = halfToneColor(source, settings, 1.0, canvas);
  HalfToneColorSettings shifted = settings;
  shifted.greenShiftX = 0.4;
  const auto moved = halfToneColor(source, shifted, 1.0, canvas);
  bool greenChanged = false;
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 90; ++x) {
      const Bgra a = pixelAt(*base, x, y);
      const Bgra b = pixelAt(*moved, x, y);
      ASSERT_EQ(a.b, b.b);
      ASSERT_EQ(a.r, b.r);
      greenChanged |= a.g != b.g;
    }
  }
  EXPECT_TRUE(greenChanged);
}

TEST(HalfToneColor, SameBytesAtEveryWorkerCount) {
  auto source = noiseImage(59, 43, 4, false);
  for (int colorType : {0, 1}) {
    HalfToneColorSettings settings;
    settings.colorType = colorType;
    settings.resolution = 8;
    settings.smoothSource = 3;
    settings.offset = 0.05;
    settings.redShiftX = 0.2;
    settings.blueShiftY = -0.3;
    const auto runs =
        bytesAtEveryWorkerCount([&] { return bytesOf(*halfToneColor(source, settings, 1.0, canvasOf(59, 43))); });
    for (const auto& run : runs) EXPECT_EQ(run, runs[0]);
  }
}

}  // namespace
}  // namespace orv::image
