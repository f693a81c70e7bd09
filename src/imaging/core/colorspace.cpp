/*
 * Converts colours between RGB and HSL, floats in 0..1 towards HSL and integers on a 255 scale
 * towards RGB. The two directions share no code or state. The way back derives a low and a high
 * level, then reads each channel off one hue curve, shifted by a third of the circle.
 */
#include "imaging/core/colorspace.h"

#include <algorithm>

namespace orv::image {

GLSL::vec3 rgbToHsl(const GLSL::vec3& rgb) {
  const float r = rgb.x;
  const float g = rgb.y;
  const float b = rgb.z;
  const float maxC = std::max(std::max(r, g), b);
  const float minC = std::min(std::min(r, g), b);
  const float l = (maxC + minC) * 0.5f;
  const float delta = maxC - minC;
  // For inputs in 0..1 this also keeps the divisors below from being zero.
  if (delta <= 0.001f) {
    return {0.0f, 0.0f, l};
  }
  const float s = l < 0.5f ? delta / (maxC + minC) : delta / (2.0f - maxC - minC);
  const float inverse = 1.0f / delta;
  const float dr = ((maxC - r) * 0.16666667f + delta * 0.5f) * inverse;
  const float dg = ((maxC - g) * 0.16666667f + delta * 0.5f) * inverse;
  const float db = ((maxC - b) * 0.16666667f + delta * 0.5f) * inverse;
  float h;
  // The halves cancel in each difference: magenta (1, 0, 1) gives 0.5 - 0.667 = -0.167, wrapped
  // below to 0.833.
  if (r == maxC) {
    h = db - dg;
  } else if (g == maxC) {
    h = 0.33333334f + dr - db;
  } else {
    h = 0.6666667f + dg - dr;
  }
  if (h < 0.0f) {
    h += 1.0f;
  } else if (h > 1.0f) {
    h -= 1.0f;
  }
  return {h, s, l};
}

namespace {

int hsl255Channel(int h, int m1, int m2) {
  if (h < 0) {
    h += 255;
  } else if (h > 255) {
    h -= 255;
  }
  if (h < 42) return m1 + ((m2 - m1) * h + 21) / 42;
  if (h < 127) return m2;
  if (h >= 170) return m1;
  return m1 + ((m2 - m1) * (170 - h) + 21) / 42;
}

}  // namespace

Rgb8 hsl255ToRgb(int hue, int saturation, int lightness) {
  if (saturation == 0) {
    const auto v = static_cast<uchar>(lightness);
    return {v, v, v};
  }
  // Hue 0, saturation 255 and lightness 127 give m2 = 64897 / 255 = 254 and m1 = 0, hence (254, 0,
  // 0).
  const int m2 = lightness <= 127 ? ((saturation + 255) * lightness + 127) / 255
                                  : saturation + lightness - (saturation * lightness + 127) / 255;
  const int m1 = 2 * lightness - m2;
  return {static_cast<uchar>(hsl255Channel(hue + 85, m1, m2)), static_cast<uchar>(hsl255Channel(hue, m1, m2)),
          static_cast<uchar>(hsl255Channel(hue - 85, m1, m2))};
}

}  // namespace orv::image
