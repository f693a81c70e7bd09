/*
 * Makes the blurred copies that other filters mix with their source, and holds the checks and band
 * splitting those filters use while rendering. A copy starts as a buffer that is cleared or filled
 * with the source, then an inner processing chain blurs the source into it within a rectangle. It
 * reaches the caller's pointer only after the blur succeeds. Failures of the inner chain leave as
 * exceptions.
 */
#include "imaging/filters/innerblur.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "imaging/core/chaindata.h"
#include "imaging/core/imagelayout.h"
#include "imaging/core/ovimageprocessor.h"
#include "imaging/core/thread.h"
#include "imaging/filters/pixelband.h"

namespace orv::image::focus {

namespace {

// Rethrows a chain's result code as the exception type that maps back to
// it, so the outer chain reports the same code. Codes without an exception
// of their own (a worker's 1001, say) become a runtime error, 2.
[[noreturn]] void throwForResult(int code) {
  switch (code) {
    case kOvOutOfMemory: throw std::bad_alloc();
    case kOvLogicError: throw std::logic_error("Inner blur failed");
    case kOvInvalidArgument: throw std::invalid_argument("Inner blur failed");
    case kOvOutOfRange: throw std::out_of_range("Inner blur failed");
    default: throw std::runtime_error("Inner blur failed with code " + std::to_string(code));
  }
}

// The inverse of the level's scale, so that the bounded blur's own scaling
// lands on the image's last pixel (0.33 x 3 falls short by a hair, which the
// truncation absorbs).
int innerLevelFactor(OvDownsampleFactor level) {
  switch (static_cast<int>(level)) {
    case 1: return 2;
    case 2: return 3;
    case 3: return 4;
    default: return 1;
  }
}

}  // namespace

// At quarter level a width of 500 becomes 2000 here, which the blur's own scaling brings back to
// 500. Lengths above kMaxLength are cut to it.
QRect fullImageBounds(const OvAbstractImage& image, OvDownsampleFactor level) {
  const double f = innerLevelFactor(level);
  const int right = clampToInt(std::trunc(double(image.width()) * f), 0, ChainData::kMaxLength);
  const int bottom = clampToInt(std::trunc(double(image.height()) * f), 0, ChainData::kMaxLength);
  QRect bounds;
  bounds.setTopLeft(QPoint(0, 0));
  // The corner holds the full lengths, not length minus one; QRect counts this edge as inside, so
  // its width() reads one more than `right`.
  bounds.setBottomRight(QPoint(right, bottom));
  return bounds;
}

OvImage8Ptr blurTarget(OvImage8Ptr previous, const OvAbstractImage& source, bool copySource) {
  OvImage8Ptr target = std::move(previous);
  // The old buffer is reused only if no one else holds it, since its pixels are overwritten below;
  // the caller must therefore move its pointer in, as a copy would raise the count to 2.
  if (!target || target.use_count() != 1 || !target->owns() || !isSameSize(*target, source) ||
      target->format() != source.format()) {
    // Frees the old buffer first, so the two need not fit in memory together.
    target.reset();
    target = std::make_shared<OvImage8>(source.width(), source.height(), source.format(), false);
  }
  const uchar* from = pixelData(source);
  uchar* to = target->data();
  forEachByteChunk(target->byteSize(), [&](std::int64_t first, std::int64_t count) {
    // This choice decides what remains outside the blur's rectangle: source pixels or zeros.
    if (copySource) {
      std::memcpy(to + first, from + first, std::size_t(count));
    } else {
      std::memset(to + first, 0, std::size_t(count));
    }
  });
  return target;
}

void blurWithinBounds(OvAbstractImage& source, const OvImage8Ptr& target, int radius, const QRect& bounds,
                      double scale, const BlendTable* tables, OvDownsampleFactor level) {
  // The inner chain wants shared images: wrap the source's pixels, no copy.
  auto wrapped = std::make_shared<OvImage8>(pixelData(source), source.width(), source.height(), source.format());
  OvImageProcessor inner(wrapped, target, tables, level);
  // Without the lower limit, a radius of -1 would turn into 4294967295 when made unsigned.
  int code = inner.addBoundedStackBlur(static_cast<unsigned>(std::max(radius, 0)), bounds, scale);
  if (code == kOvSuccess) {
    code = inner.process();
  }
  if (code != kOvSuccess) {
    throwForResult(code);
  }
}

namespace {

bool isBlurrable(const OvAbstractImage* source) {
  return source != nullptr && isBgra8(*source) && source->width() != 0 && source->height() != 0;
}

}  // namespace

void prepareBlurredCopy(OvImage8Ptr& blurred, OvAbstractImage* source, bool copySource, int radius,
                        const QRect& bounds, double scale, const BlendTable* tables, OvDownsampleFactor level) {
  if (!isBlurrable(source)) {
    blurred.reset();
    return;
  }
  // The caller's pointer is empty from here until the last line, so if the blur throws, it stays
  // null and canMix turns the slices away.
  auto copy = blurTarget(std::move(blurred), *source, copySource);
  blurWithinBounds(*source, copy, radius, bounds, scale, tables, level);
  blurred = std::move(copy);
}

void prepareBlurredCopy(OvImage8Ptr& blurred, OvAbstractImage* source, bool copySource, int radius, double scale,
                        const BlendTable* tables, OvDownsampleFactor level) {
  // The source may be null here, so its size is read only after the check; the empty rectangle
  // goes unused because the call below returns early.
  const QRect bounds = isBlurrable(source) ? fullImageBounds(*source, level) : QRect();
  prepareBlurredCopy(blurred, source, copySource, radius, bounds, scale, tables, level);
}

// The null tests come first because the helpers after them take references.
bool canMix(const OvAbstractImage* source, const OvAbstractImage* destination, const OvAbstractImage* blurred) {
  return source != nullptr && destination != nullptr && blurred != nullptr && isBgra8(*source) &&
         isSameSize(*source, *destination) && isSameSize(*source, *blurred);
}

Band pixelBand(const OvAbstractImage& image, int index, int count) {
  // Widened first: 70000 x 70000 pixels is 4.9 billion, more than a 32-bit int holds.
  return pixelBand(std::int64_t(image.width()) * image.height(), index, count);
}

Band pixelBand(std::int64_t pixels, int index, int count) {
  const PixelBand band = bandOfPixels(pixels, index, count);
  return {band.begin, band.end};
}

bool isBgra8(const OvAbstractImage& image) {
  return image.pixelType() == kPixelType8 && image.format() == kFormatBGRA;
}

bool isSameSize(const OvAbstractImage& a, const OvAbstractImage& b) {
  return a.width() == b.width() && a.height() == b.height();
}

}  // namespace orv::image::focus
