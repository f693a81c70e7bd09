/*
 * Compares image layouts, copies pixels between images of equal layout, and finds rectangle
 * centres. A copy checks layout first, so the source's byte size holds for both images.
 */
#include "imaging/core/imagelayout.h"

#include <cstring>

namespace orv::image {

bool isSameImageLayout(const OvAbstractImage& a, const OvAbstractImage& b) {
  return a.width() == b.width() && a.height() == b.height() && a.format() == b.format() &&
         a.pixelType() == b.pixelType();
}

int copyImagePixels(const OvAbstractImage& source, OvAbstractImage& destination) {
  if (!isSameImageLayout(source, destination)) {
    return kOvLayoutMismatch;
  }
  if (source.pixelType() != kPixelType8) {
    return kOvUnsupported;
  }
  const uchar* from = pixelData(source);
  uchar* to = pixelData(destination);
  const std::int64_t bytes = source.byteSize();
  if (from == to || bytes == 0) {
    return kOvSuccess;
  }
  // Only disjoint buffers may be split among workers; with overlap, one chunk could overwrite
  // source bytes another has yet to read.
  if (to + bytes <= from || from + bytes <= to) {
    forEachByteChunk(bytes, [&](std::int64_t first, std::int64_t count) {
      std::memcpy(to + first, from + first, std::size_t(count));
    });
  } else {
    std::memmove(to, from, std::size_t(bytes));  // overlapping views of one buffer
  }
  return kOvSuccess;
}

// QRect's right is left + width - 1, so left 0 and width 4 give 1.5.
QPointF rectCenterF(const QRect& r) {
  return QPointF((double(r.left()) + r.right()) * 0.5, (double(r.top()) + r.bottom()) * 0.5);
}

}  // namespace orv::image
