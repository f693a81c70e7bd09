#pragma once

// Small conversions between bytes and unit floats, and parameter checks,
// shared by the renderers. Each renderer's results are byte-exact, so these
// are the very expressions the renderers used.

#include <algorithm>

namespace orv::image {

// 1/255, rounded so that byte -> float -> byte is the identity.
inline constexpr float kByteToUnit = 0.003921569f;
inline constexpr float kPercent = 0.01f;
inline constexpr float kPi = 3.1415927f;
// Keeps dark, colourless texels of an eye from dividing by nearly nothing.
inline constexpr float kRednessFloor = 0.0546875f;  // 14/256

// Clamped to [0, 1]; NaN counts as 0, so that a later byte conversion stays
// defined.
inline float unitOrZero(float v) {
  if (!(v > 0.0f)) return 0.0f;
  return v > 1.0f ? 1.0f : v;
}

// Clamped to [0, 1]; NaN passes through.
inline float clampUnit(float v) { return std::clamp(v, 0.0f, 1.0f); }

inline bool inRange(double v, double low, double high) { return v >= low && v <= high; }  // false for NaN
inline bool isFraction(double value) { return value >= 0.0 && value <= 1.0; }           // false for NaN

}  // namespace orv::image
