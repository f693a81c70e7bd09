#include <gtest/gtest.h>

#include <limits>

#include "colortest.h"
#include "imaging/filters/leavecolor.h"

namespace orv::image {
namespace {

using namespace test;

AddStep leaveColor(const LeaveColorSettings& s) {
  return [s](OvImageProcessor& chain) { return chain.addLeaveColor(s); };
}

LeaveColorSettings settings(uchar red, uchar green, uchar blue, double tolerance, double edge, int match = 0,
                            int composite = 0, bool invert = false, double blend = 0) {
  LeaveColorSettings s;
  s.red = red;
  s.green = green;
  s.blue = blue;
  s.blendWithOriginal = blend;
  s.tolerance = tolerance;
  s.edgeSoftness = edge;
  s.colorMatch = match;
  s.composite = composite;
  s.invert = invert;
  return s;
}

constexpr Bgra kOrange{50, 100, 200, 90};  // R 200, G 100, B 50

struct LeaveColorCase {
  const char* name;
  LeaveColorSettings s;
  Bgra in;
  Bgra out;
};

TEST(LeaveColor, DrainsEverythingButTheColourToLeave) {
  const LeaveColorCase cases[] = {
      // Tolerance 0 and edge 0: everything but an exact match becomes its grey.
      {"intensity grey", settings(0, 255, 0, 0, 0, 0, 0), kOrange, {105, 105, 105, 90}},
      {"lightness grey", settings(0, 255, 0, 0, 0, 0, 1), kOrange, {125, 125, 125, 90}},
      {"luminosity grey", settings(0, 255, 0, 0, 0, 0, 2), kOrange, {124, 124, 124, 90}},
      {"black", settings(0, 255, 0, 0, 0, 0, 3), kOrange, {0, 0, 0, 90}},
      {"composite outside 0..3 is black", settings(0, 255, 0, 0, 0, 0, 9), kOrange, {0, 0, 0, 90}},
      {"exact match is kept", settings(200, 100, 50, 0, 0), kOrange, kOrange},
      {"inverted: exact match is greyed", settings(200, 100, 50, 0, 0, 0, 0, true), kOrange, {105, 105, 105, 90}},
      {"inverted: others are kept", settings(0, 255, 0, 0, 0, 0, 0, true), kOrange, kOrange},
      {"tolerance 100 keeps everything", settings(0, 255, 0, 100, 0), kOrange, kOrange},
      {"blend 100 keeps everything", settings(0, 255, 0, 0, 0, 0, 3, false, 100), kOrange, kOrange},
      // Hue matching (b, g, r fed as the first, second, third component):
      // red against cyan is half the circle apart, so l = 1 and o = 1.
      {"hue: cyan is far from red", settings(255, 0, 0, 0, 100, 1, 3), {255, 255, 0, 255}, {0, 0, 0, 255}},
      {"hue: red matches red", settings(255, 0, 0, 0, 0, 1, 3), {0, 0, 255, 255}, {0, 0, 255, 255}},
      // A grey has hue 0, like pure blue in this channel order.
      {"hue: grey matches blue", settings(0, 0, 255, 0, 0, 1, 3), {77, 77, 77, 255}, {77, 77, 77, 255}},
      {"hue: red does not match blue", settings(0, 0, 255, 0, 0, 1, 3), {0, 0, 255, 255}, {0, 0, 0, 255}},
  };
  for (const LeaveColorCase& c : cases) {
    EXPECT_EQ(processedPixel(c.in, leaveColor(c.s)), c.out) << c.name;
  }
}

TEST(LeaveColor, HalfBlendWithOriginalMixesHalfway) {
  // keep = 0.5: 0.5 x c + 0.5 x 0 for the black composite.
  EXPECT_EQ(processedPixel({100, 50, 200, 255}, leaveColor(settings(0, 255, 0, 0, 0, 0, 3, false, 50))),
            (Bgra{50, 25, 100, 255}));
}

TEST(LeaveColor, NonFiniteSettingsNeverReachTheByteConversion) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // A NaN weight counts as 0 (nothing drained); an infinite blend takes every channel out of range.
  EXPECT_EQ(processedPixel(kOrange, leaveColor(settings(0, 255, 0, nan, 0))), kOrange);
  EXPECT_EQ(processedPixel(kOrange, leaveColor(settings(0, 255, 0, 0, nan))), kOrange);
  const Bgra drained = processedPixel(kOrange, leaveColor(settings(0, 255, 0, 0, 0, 0, 0, false, inf)));
  EXPECT_EQ(drained.a, 90);
}

TEST(LeaveColor, AlphaIsNeverChanged) {
  auto source = noiseImage(16, 9, 21, false);
  auto result = processed(source, leaveColor(settings(30, 200, 60, 10, 20, 0, 2)));
  for (int y = 0; y < 9; ++y) {
    for (int x = 0; x < 16; ++x) {
      EXPECT_EQ(pixelAt(*result, x, y).a, pixelAt(*source, x, y).a);
    }
  }
}

TEST(LeaveColor, SameBytesAtEveryWorkerCount) {
  // 1000 pixels: 63 slices of 16 are possible, so 8 workers all get work.
  expectSameAtEveryWorkerCount(noiseImage(40, 25, 8, false), leaveColor(settings(30, 200, 60, 10, 20, 0, 2)));
  expectSameAtEveryWorkerCount(noiseImage(40, 25, 9, false), leaveColor(settings(255, 0, 0, 5, 30, 1, 1, true)));
}

}  // namespace
}  // namespace orv::image
