#pragma once

namespace orv::image {

class BlendTable;

// How a top value is laid onto a base value. The numbers are stored in
// project files ("blendMode"), so they never change: 9 is normal, 13 replace.
enum BlendMode : int {
  BlendAdd = 0,
  BlendColorBurn = 1,
  BlendColorDodge = 2,
  BlendDarken = 3,
  BlendDifference = 4,
  BlendExclusion = 5,
  BlendHardLight = 6,
  BlendLighten = 7,
  BlendMultiply = 8,
  BlendNormal = 9,
  BlendOverlay = 10,
  BlendScreen = 11,
  BlendSoftLight = 12,
  BlendReplace = 13,
};

constexpr int kBlendModeCount = 14;

// True for the fourteen defined modes.
inline bool isBlendMode(int mode) { return static_cast<unsigned>(mode) < unsigned(kBlendModeCount); }

// Blends one channel: F(top, base) of the mode, then faded back toward the
// base by weight / 256 as base + (((F - base) x weight) >> 8), the shift
// flooring a negative product. Replace returns top whatever the weight.
// base and top are 0..255, weight 0..256; the result is then 0..255. A mode
// outside 0..13 acts as normal. `tables` must have been built in full; it is
// not read for add, normal and replace.
int blendChannel(int base, int top, int weight, const BlendTable* tables, int mode);

}  // namespace orv::image
