/*
 * Converts RGB bytes to integer HSL and back, with hue in degrees and the other two on a 360
 * scale. Added half divisors round most of the integer divisions. The way back reads each channel
 * off a curve that climbs for 60 degrees, stays high until 180 and falls until 240.
 */
#include "imaging/core/hslcolor.h"

#include <algorithm>

namespace orv::image {

int HslColor::fromRgb(const uchar rgb[3], HslColor& out) {
  const int r = rgb[0];
  const int g = rgb[1];
  const int b = rgb[2];
  const int maxC = std::max(std::max(r, g), b);
  const int minC = std::min(std::min(r, g), b);
  out.lightness = (360 * (maxC + minC) + 255) / 510;
  // Grey must leave before the divisions: delta is 0 here, and so is sum for black and 510 - sum
  // for white.
  if (maxC == minC) {
    out.saturation = 0;
    out.hue = -1;
    return 0;
  }
  const int delta = maxC - minC;
  const int sum = maxC + minC;
  out.saturation = out.lightness <= 180 ? (360 * delta + sum / 2) / sum
                                        : (360 * delta + (510 - sum) / 2) / (510 - sum);
  // These offsets are truncated, not rounded. Magenta (255, 0, 255) has dg = 60 and db = 0, so its
  // hue is -60, wrapped below to 300.
  const float k = 1.0f / static_cast<float>(delta);
  const int dr = static_cast<int>(static_cast<float>(60 * (maxC - r)) * k);
  const int dg = static_cast<int>(static_cast<float>(60 * (maxC - g)) * k);
  const int db = static_cast<int>(static_cast<float>(60 * (maxC - b)) * k);
  int hue;
  if (r == maxC) {
    hue = db - dg;
  } else if (g == maxC) {
    hue = dr - db + 120;
  } else {
    hue = dg - dr + 240;
  }
  if (hue < 0) {
    hue += 360;
  }
  if (hue > 360) {
    hue -= 360;
  }
  out.hue = hue;
  return 0;
}

namespace {

int hslChannel(int h, int m1, int m2) {
  if (h < 0) {
    h += 360;
  } else if (h > 360) {
    h -= 360;
  }
  if (h < 60) return m1 + ((m2 - m1) * h + 30) / 60;
  if (h < 180) return m2;
  if (h >= 240) return m1;
  return m1 + ((m2 - m1) * (240 - h) + 30) / 60;
}

}  // namespace

int HslColor::toRgb(uchar rgb[3]) const {
  if (saturation != 0) {
    // Pure red (hue 0, lightness 180, saturation 360) gives m2 = 360 and m1 = 0, which scale back
    // to 255, 0, 0.
    const int m2 = lightness <= 180 ? (lightness * (saturation + 360) + 180) / 360
                                    : lightness + saturation - (lightness * saturation + 180) / 360;
    const int m1 = 2 * lightness - m2;
    rgb[0] = static_cast<uchar>((hslChannel(hue + 120, m1, m2) * 255 + 180) / 360);
    rgb[1] = static_cast<uchar>((hslChannel(hue, m1, m2) * 255 + 180) / 360);
    rgb[2] = static_cast<uchar>((hslChannel(hue - 120, m1, m2) * 255 + 180) / 360);
  } else if (hue == -1) {
    const auto v = static_cast<uchar>(lightness * 255 / 360);
    rgb[0] = rgb[1] = rgb[2] = v;
  }
  return 0;
}

}  // namespace orv::image
