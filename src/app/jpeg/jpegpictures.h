#pragma once

// The direct JPEG decode's pictures: libjpeg-turbo's rows written straight
// into a GraphicsMagick image as the library's own read would store them,
// or first into the 8-bit pixels the render takes, with the 16-bit picture
// and the key colour counts made from them while the decode goes on. Used
// by the photo loads of imagefiles.h, which decide when a file takes this
// road.

#include <Magick++.h>

#include <cstddef>

#include "app/files/imagefiles.h"
#include "imaging/core/ovimage8.h"

namespace mtr::app {

// libjpeg-turbo's decode of a JPEG file's `size` bytes at `data` as an
// image, with the attributes of `pinged` (the file's header), or an invalid
// image when the file is one libjpeg should not decode here (see decodeJpeg).
Magick::Image directJpeg(const void* data, std::size_t size, const Magick::Image& pinged, int scaleDenominator,
                         bool colourManaged);

// directJpeg at full size that also hands back the 8-bit pixels (and, when
// `detect`, the key colour detection): `pixels` are the stored picture's,
// not yet upright.
Magick::Image directJpegWithPixels(const void* data, std::size_t size, const Magick::Image& pinged,
                                   bool colourManaged, bool detect, PhotoPixels& pixels);

// The 8-bit pixels of directJpegWithPixels alone, with no 16-bit picture
// made: `pixels` are the stored picture's, not yet upright. False (and
// `pixels` unspecified) for every file directJpeg would leave to
// GraphicsMagick, and for a CMYK or YCCK file.
// With `detect` and a `levelFactor` of 2 or 4 that divides both sides, the
// thread that counts the rows also makes the level copy of those blocks.
bool directJpegPixelsOnly(const void* data, std::size_t size, bool detect, PhotoPixels& pixels,
                          int levelFactor = 0);

// For benchmarks and tests: a decode the window waits for takes at most
// `bands` bands (1 decodes it whole); 0 returns to the decoder's choice by
// the processors the program may use.
void setWindowJpegBandsForTesting(int bands);

// `stored` turned upright as applyExifOrientation turns a picture.
orv::image::OvImage8Ptr uprightPixels(const orv::image::OvImage8Ptr& stored, int orientation);

}  // namespace mtr::app
