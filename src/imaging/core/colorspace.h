#pragma once

#include "imaging/core/glsl.h"

namespace orv::image {

using uchar = unsigned char;

// (red, green, blue) in 0..1 to (hue, saturation, lightness) in 0..1, all in
// single precision; channels within 0.001 of each other count as grey.
GLSL::vec3 rgbToHsl(const GLSL::vec3& rgb);

struct Rgb8 {
  uchar red, green, blue;
};

// HSL on a byte scale (hue circle wraps at 255) to RGB bytes.
Rgb8 hsl255ToRgb(int hue, int saturation, int lightness);

}  // namespace orv::image
