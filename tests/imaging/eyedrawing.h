#pragma once

#include <cstdint>

#include "imaging/core/glsl.h"
#include "imaging/core/ovimage8.h"
#include "imaging/keyers/texelgrid.h"
#include "testsupport.h"

// Synthetic faces and eyes drawn in code for the red-eye tests.
namespace orv::image::test {

// Colours as (blue, green, red, alpha).
constexpr Bgra kSkin{180, 200, 235, 255};      // pale skin: not red enough to group with pupils
constexpr Bgra kPupilRed{30, 30, 200, 255};    // a flash-lit red pupil
constexpr Bgra kIris{30, 40, 60, 255};         // dark brown iris
constexpr Bgra kCatchLight{255, 255, 255, 255};
constexpr Bgra kDarkRed{80, 80, 150, 255};     // reddish but too dull to be a pupil

inline void setPixel(OvImage8& image, int x, int y, Bgra c) {
  if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) {
    return;
  }
  uchar* p = image.data() + (std::int64_t(y) * image.width() + x) * 4;
  p[0] = c.b;
  p[1] = c.g;
  p[2] = c.r;
  p[3] = c.a;
}

// Every pixel whose centre lies within `radius` of (cx, cy).
inline void drawDisc(OvImage8& image, double cx, double cy, double radius, Bgra c) {
  for (int y = int(cy - radius) - 1; y <= int(cy + radius) + 1; ++y) {
    for (int x = int(cx - radius) - 1; x <= int(cx + radius) + 1; ++x) {
      if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius) {
        setPixel(image, x, y, c);
      }
    }
  }
}

inline void drawRect(OvImage8& image, int x0, int y0, int w, int h, Bgra c) {
  for (int y = y0; y < y0 + h; ++y) {
    for (int x = x0; x < x0 + w; ++x) {
      setPixel(image, x, y, c);
    }
  }
}

// A red-eye: a dark iris ring around a red pupil, optionally with a 2 x 2
// white catch light just off the centre.
inline void drawEye(OvImage8& image, int cx, int cy, double pupilRadius, double irisRadius, bool catchLight) {
  drawDisc(image, cx, cy, irisRadius, kIris);
  drawDisc(image, cx, cy, pupilRadius, kPupilRed);
  if (catchLight) {
    drawRect(image, cx - 1, cy - 1, 2, 2, kCatchLight);
  }
}

// The pixels of a rectangle as (red, green, blue) texels.
inline PerformEyeDetectionNS::TexelGrid<GLSL::cvec3> patchOf(const OvImage8& image, int x0, int y0, int w, int h) {
  PerformEyeDetectionNS::TexelGrid<GLSL::cvec3> patch;
  patch.create(w, h);
  for (int i = 0; i < h; ++i) {
    for (int j = 0; j < w; ++j) {
      const Bgra p = pixelAt(image, x0 + j, y0 + i);
      patch.at(i, j) = {p.r, p.g, p.b};
    }
  }
  return patch;
}

}  // namespace orv::image::test
