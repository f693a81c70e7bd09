#pragma once

// The picture the wait dialog shows: a PNG carried inside the plug-in's own
// library, so that no file beside it can go missing.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mattoraplug {

// Eight-bit R, G, B, rows of exactly width x 3 bytes.
struct RgbPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;

  bool empty() const { return rgb.empty(); }
};

// Any PNG in memory as RGB: grey and palette pictures expanded, 16-bit
// channels cut to 8, transparency laid on (240, 240, 240), the dialog's
// background. Empty when the bytes are no PNG libpng can read.
RgbPicture decodePngPicture(const uint8_t* bytes, size_t size);

// The splash, decoded the first time it is asked for.
const RgbPicture& splashPicture();

}  // namespace mattoraplug
