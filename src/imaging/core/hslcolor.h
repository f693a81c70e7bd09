#pragma once

namespace orv::image {

using uchar = unsigned char;

// Integer HSL: hue 0..360 (-1 for grey), lightness and saturation 0..360.
struct HslColor {
  int hue = -1;
  int lightness = 0;
  int saturation = 0;

  // rgb is red, green, blue. Always returns 0.
  static int fromRgb(const uchar rgb[3], HslColor& out);
  // Writes red, green, blue; a colour of saturation 0 with a hue other than
  // -1 writes nothing, which leaves grey pixels unchanged under a hue shift.
  int toRgb(uchar rgb[3]) const;
};

}  // namespace orv::image
