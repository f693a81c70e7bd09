/*
 * Turns the border of an 8-bit BGRA image transparent by zeroing alpha outside a kept rectangle.
 * addAlphaCrop checks the four fractions and passes on a factory for a renderer that holds them;
 * each renderSlice call then copies one band of rows and clears alpha in it. Bands do not overlap,
 * so calls with different indices write separate rows and share only fractions they never change.
 */
#include "imaging/filters/alphacrop.h"

#include "imaging/core/unitmath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "imaging/core/chaindata.h"
#include "imaging/core/ovimagekeyer.h"

namespace orv::image {

namespace {


// Number of lines cut off: trunc(length x part), so 0 cuts nothing.
int cutLines(int length, double part) { return clampToInt(std::trunc(double(length) * part), 0, length); }

}  // namespace

AlphaCrop::AlphaCrop(double left, double top, double right, double bottom)
    : left_(left), top_(top), right_(right), bottom_(bottom) {}

void AlphaCrop::renderSlice(OvAbstractImage* source, OvAbstractImage* destination, uchar threadIndex,
                            uchar threadCount) {
  if (source == nullptr || destination == nullptr || threadCount == 0 || source->pixelType() != kPixelType8 ||
      source->format() != kFormatBGRA) {
    return;
  }
  const int width = source->width();
  const int height = source->height();
  if (destination->width() != width || destination->height() != height || width == 0 || height == 0) {
    return;
  }
  // Rounded up so that the bands reach the last row: 5 rows for 4 threads give 2 each, so 0-2,
  // 2-4, 4-5, and the limit to height leaves the fourth band empty.
  const auto rowsPerBand = static_cast<std::int64_t>(std::ceil(double(height) / double(threadCount)));
  const int y0 = static_cast<int>(std::min<std::int64_t>(height, threadIndex * rowsPerBand));
  const int y1 = static_cast<int>(std::min<std::int64_t>(height, (threadIndex + 1) * rowsPerBand));

  const int firstColumn = cutLines(width, left_);
  // Width 10 with 0.25 cut at both sides keeps columns 2 to 7. Cuts that meet or overlap keep no
  // column, so the whole image becomes transparent.
  const int endColumn = width - cutLines(width, right_);
  const int firstRow = cutLines(height, top_);
  const int endRow = height - cutLines(height, bottom_);

  const std::size_t stride = std::size_t(width) * 4;
  const uchar* in = pixelData(*source);
  uchar* out = pixelData(*destination);
  for (int y = y0; y < y1; ++y) {
    const uchar* row = in + std::size_t(y) * stride;
    uchar* target = out + std::size_t(y) * stride;
    // When both images share their pixels the row is already in place, and memcpy must not be
    // given overlapping memory.
    if (row != target) {
      std::memcpy(target, row, stride);
    }
    const bool rowKept = y >= firstRow && y < endRow;
    for (int x = 0; x < width; ++x) {
      if (!rowKept || x < firstColumn || x >= endColumn) {
        target[std::size_t(x) * 4 + 3] = 0;
      }
    }
  }
}

int OvImageKeyer::addAlphaCrop(double left, double top, double right, double bottom) {
  if (!isFraction(left) || !isFraction(top) || !isFraction(right) || !isFraction(bottom)) {
    return kOvOutOfRange;
  }
  return signIfAdded(d->add([&] { return std::make_shared<AlphaCrop>(left, top, right, bottom); }), 'a', left, top,
                     right, bottom);
}

}  // namespace orv::image
