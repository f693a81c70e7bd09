#pragma once

#include <QRect>

#include <cstdint>

#include "imaging/core/ovimage8.h"

namespace orv::image {

class BlendTable;

namespace focus {

// What the focus filters (defocus, diffuse, sharpen, depth of field, soft
// focus) share: the blurred copy they mix with, and their pixel bands.

// The rectangle that covers the whole of `image` once the bounded blur's add
// operation has scaled it back by the level: corners (0, 0) and
// (trunc(width x f), trunc(height x f)) with f = 1, 2, 3, 4 for levels
// 0..3. It reaches one pixel past the image; the blur clamps it.
QRect fullImageBounds(const OvAbstractImage& image, OvDownsampleFactor level);

// The image the blur writes into: `previous` again when it has the source's
// size and format and nothing else holds it (so that renders of the same
// layer do not fault in fresh pages each time), else a new one. It is filled
// with the source's pixels (copySource) or with zeros, on all workers.
OvImage8Ptr blurTarget(OvImage8Ptr previous, const OvAbstractImage& source, bool copySource);

// Blurs `source` into `target` (an image of the same size) inside `bounds`
// through an inner processor chain holding one bounded stack blur; pixels
// outside the rectangle keep what `target` held. `source` is only read. A
// negative radius blurs nothing. When the inner chain fails this throws an
// exception that maps to the chain's code, so the outer step fails instead
// of mixing with a half-written copy.
void blurWithinBounds(OvAbstractImage& source, const OvImage8Ptr& target, int radius, const QRect& bounds,
                      double scale, const BlendTable* tables, OvDownsampleFactor level);

// What a focus filter's prepare() ends with: `blurred` becomes the blurred
// copy of `source` within `bounds` (blurTarget, then blurWithinBounds), or
// empty for a source the focus filters cannot read (none, not 8-bit BGRA,
// empty). When the blur throws, `blurred` is left empty.
void prepareBlurredCopy(OvImage8Ptr& blurred, OvAbstractImage* source, bool copySource, int radius,
                        const QRect& bounds, double scale, const BlendTable* tables, OvDownsampleFactor level);

// The same over the whole image (fullImageBounds).
void prepareBlurredCopy(OvImage8Ptr& blurred, OvAbstractImage* source, bool copySource, int radius, double scale,
                        const BlendTable* tables, OvDownsampleFactor level);

// Whether a renderSlice() can mix the source with its blurred copy: all
// three images there, the source 8-bit BGRA, all of one size.
bool canMix(const OvAbstractImage* source, const OvAbstractImage* destination, const OvAbstractImage* blurred);

// Per-pixel band of worker index out of count over `pixels` pixels:
// S = ceil(pixels / count) in double, band [index x S, min((index + 1) x S, pixels)).
struct Band {
  std::int64_t begin;
  std::int64_t end;
};
Band pixelBand(std::int64_t pixels, int index, int count);

// The band over all of `image`'s pixels.
Band pixelBand(const OvAbstractImage& image, int index, int count);

// An 8-bit BGRA image: the only kind the focus filters write.
bool isBgra8(const OvAbstractImage& image);

// Same width and height.
bool isSameSize(const OvAbstractImage& a, const OvAbstractImage& b);

}  // namespace focus
}  // namespace orv::image
