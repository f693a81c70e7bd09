/*
 * Checks the colour conversions between RGB and HSL in three number formats: whole numbers with
 * hue in degrees and the other two up to 360, whole numbers that run to 255, and floats from 0 to
 * 1. The first format is converted there and back, while the other two are checked in one
 * direction. Greys get their own cases because they have no hue.
 */
#include <gtest/gtest.h>

#include "imaging/core/colorspace.h"
#include "imaging/core/hslcolor.h"

namespace orv::image {
namespace {

struct HslCase {
  uchar rgb[3];
  int hue, lightness, saturation;
};

TEST(HslColor, ConvertsBothWays) {
  const HslCase cases[] = {
      {{255, 0, 0}, 0, 180, 360},     {{0, 255, 0}, 120, 180, 360}, {{0, 0, 255}, 240, 180, 360},
      {{200, 100, 50}, 20, 176, 216}, {{128, 128, 128}, -1, 181, 0}, {{255, 255, 255}, -1, 360, 0},
  };
  for (const HslCase& c : cases) {
    HslColor hsl;
    EXPECT_EQ(HslColor::fromRgb(c.rgb, hsl), 0);
    EXPECT_EQ(hsl.hue, c.hue) << int(c.rgb[0]) << "," << int(c.rgb[1]) << "," << int(c.rgb[2]);
    EXPECT_EQ(hsl.lightness, c.lightness);
    EXPECT_EQ(hsl.saturation, c.saturation);
    // Starts with values that no case expects, so a toRgb that wrote nothing would fail here.
    uchar back[3] = {1, 2, 3};
    EXPECT_EQ(hsl.toRgb(back), 0);
    EXPECT_EQ(back[0], c.rgb[0]);
    EXPECT_EQ(back[1], c.rgb[1]);
    EXPECT_EQ(back[2], c.rgb[2]);
  }
}

// Grey is marked by hue -1; saturation 0 with a real hue such as 30 leaves the output bytes
// untouched.
TEST(HslColor, GreyWithAHueWritesNothing) {
  HslColor hsl;
  hsl.hue = 30;
  hsl.lightness = 200;
  hsl.saturation = 0;
  uchar rgb[3] = {9, 8, 7};
  hsl.toRgb(rgb);
  EXPECT_EQ(rgb[0], 9);
  EXPECT_EQ(rgb[1], 8);
  EXPECT_EQ(rgb[2], 7);
}

TEST(Hsl255ToRgb, WrapsAt255) {
  const struct {
    int h, s, l;
    uchar r, g, b;
  } cases[] = {{0, 255, 128, 255, 1, 1}, {85, 255, 128, 1, 255, 1}, {0, 0, 77, 77, 77, 77}};
  for (const auto& c : cases) {
    const Rgb8 rgb = hsl255ToRgb(c.h, c.s, c.l);
    EXPECT_EQ(rgb.red, c.r) << c.h;
    EXPECT_EQ(rgb.green, c.g) << c.h;
    EXPECT_EQ(rgb.blue, c.b) << c.h;
  }
}

TEST(RgbToHsl, PrimariesAndNearGreys) {
  GLSL::vec3 red = rgbToHsl({1.0f, 0.0f, 0.0f});
  EXPECT_EQ(red.x, 0.0f);
  EXPECT_EQ(red.y, 1.0f);
  EXPECT_EQ(red.z, 0.5f);
  EXPECT_NEAR(rgbToHsl({0.0f, 1.0f, 0.0f}).x, 1.0f / 3.0f, 1e-6f);
  EXPECT_NEAR(rgbToHsl({0.0f, 0.0f, 1.0f}).x, 2.0f / 3.0f, 1e-6f);

  // Channels 0.0005 apart still count as grey, with lightness (0.5 + 0.5005) / 2 = 0.50025.
  const GLSL::vec3 nearGrey = rgbToHsl({0.5f, 0.5005f, 0.5f});
  EXPECT_EQ(nearGrey.x, 0.0f);
  EXPECT_EQ(nearGrey.y, 0.0f);
  EXPECT_FLOAT_EQ(nearGrey.z, 0.50025f);
  const GLSL::vec3 grey = rgbToHsl({0.3f, 0.3f, 0.3f});
  EXPECT_EQ(grey.x, 0.0f);
  EXPECT_EQ(grey.y, 0.0f);
  // Above the grey threshold the hue is defined again.
  EXPECT_GT(rgbToHsl({0.5f, 0.502f, 0.5f}).y, 0.0f);
}

}  // namespace
}  // namespace orv::image
