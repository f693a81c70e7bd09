#pragma once

#include "imaging/core/ovimage8.h"

namespace orv::image {

// Estimates the backdrop colour at every pixel for the adaptive chroma key.
// On entry the destination holds the raw matte of a first matte pass (hard
// matte in bytes 0..2, soft matte in byte 3); on return bytes 0..2 hold the
// plate colour (blue, green, red) and byte 3 is of no further use.
void buildBackdropPlate(const OvAbstractImage* source, OvAbstractImage* destination, unsigned threadCount);

// Fills the pixels of alpha below 128 of a size[0] x size[1] BGRA buffer from
// a recursive half-resolution copy of the pixels of alpha 255. The work area
// needs size[0] x size[1] pixels, and two for a single-pixel buffer.
void pushPullFill(uchar* pixels, uchar* workArea, const int size[2], unsigned threadCount);

}  // namespace orv::image
