#pragma once

#include <cstddef>

#include <lcms2.h>

namespace mtr::app {

// Turns the C, M, Y, K bytes a JPEG stores into R, G, B bytes: through the
// file's own CMYK profile when one is given (to sRGB), else by the plain
// rule of the Adobe marker. Image editors and most libraries write CMYK
// with that marker and every value inverted (255 is no ink): then
// R = C x K / 255, and likewise G from M and B from Y. Without it the
// values are ink amounts: R = (255 - C) x (255 - K) / 255.
class CmykToRgb {
public:
  // `profile` of `size` bytes (none when null or empty, or not a profile of
  // CMYK data: the plain rule applies then).
  CmykToRgb(bool inverted, const void* profile = nullptr, std::size_t size = 0);
  ~CmykToRgb();
  CmykToRgb(const CmykToRgb&) = delete;
  CmykToRgb& operator=(const CmykToRgb&) = delete;

  // Whether the pixels go through the profile (their R, G, B are sRGB).
  bool throughProfile() const { return transform_ != nullptr; }

  // `count` pixels of 4 bytes in `cmyk` to 3 bytes each in `rgb`.
  void convert(const unsigned char* cmyk, unsigned char* rgb, std::size_t count) const;

private:
  bool inverted_ = true;
  cmsHTRANSFORM transform_ = nullptr;
};

}  // namespace mtr::app
