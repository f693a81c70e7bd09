#pragma once

#include <QColor>
#include <QImage>

#include <Magick++/Blob.h>
#include <lcms2.h>

#include <algorithm>

#include "imaging/core/thread.h"

namespace Magick {
class Image;
}

namespace mtr::app {

// Colour conversions from one ICC profile to another. Each opens both
// profiles, does nothing when either is missing or does not open or when the
// two have the same description (they are taken to be the same profile),
// and otherwise converts the red, green and blue of every pixel with the
// caller's rendering intent and no Little CMS flags. The fourth byte of a
// pixel is never converted. None of them throws; a conversion that cannot
// be made leaves the pixels as they were.

// Converts the image in place from its own profile (the embedded one, else
// sRGB) to the target profile. Images whose pixels are not RGB or grey
// (CMYK, YCbCr, ...) are left as they are. Whether the pixels were
// converted (also when a failure may have left them partly converted).
bool transformMagickImage(Magick::Image& image, const Magick::Blob& targetProfile, int intent);

// Whether a conversion from `sourceProfile` to `targetProfile` would be
// made at all. False when either is missing or does not open or the two
// have the same description: every conversion between them then leaves the
// pixels as they are.
bool profilesMayConvert(const Magick::Blob& sourceProfile, const Magick::Blob& targetProfile);

// Converts a QImage in place. Only the 32-bit formats whose bytes lie in
// blue, green, red, alpha order (RGB32, ARGB32, ARGB32_Premultiplied) are
// converted; any other image is left as it is.
void transformQImage(const Magick::Blob& sourceProfile, QImage& image, const Magick::Blob& targetProfile,
                     int intent);

// Converts one colour; when converted, alpha becomes 255.
void transformQColor(const Magick::Blob& sourceProfile, QColor& color, const Magick::Blob& targetProfile,
                     int intent);

// Converts `count` pixels of 4 bytes with a transform of Little CMS, on as
// many slices as ThreadedDataProcessing gives for four per worker.
// Nothing happens when count is 0.
void transformPixelsThreaded(cmsHTRANSFORM transform, const uchar* in, uchar* out, unsigned count);

// One slice for every full 16,384 pixels started: below that a thread costs
// more than it saves.
constexpr unsigned kColorTransformSlicePixels = 16384;

// The slices a conversion of `count` pixels runs on: 1 when requestedThreads
// is 0 (or less), otherwise min(requestedThreads, count / 16384 + 1).
int colorTransformSliceCount(int requestedThreads, unsigned count);

// Cuts [0, total) into colorTransformSliceCount(requestedThreads, count)
// slices of total / slices indices, the last one taking the remainder, and
// calls body(begin, end) once per slice: slice 0 on the calling thread, the
// others on threads of their own (on the caller when one cannot start). All
// are joined before it returns. Callers pass total = count.
template <class Body>
void ThreadedDataProcessing(int total, int requestedThreads, unsigned count, const Body& body) {
  if (total < 1) {
    return;
  }
  orv::image::ThreadedForLoop_SE(total, colorTransformSliceCount(requestedThreads, count), body);
}

}  // namespace mtr::app
