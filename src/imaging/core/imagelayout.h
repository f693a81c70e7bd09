#pragma once

#include <QPointF>
#include <QRect>

#include <algorithm>
#include <cstdint>

#include "imaging/core/ovimage8.h"
#include "imaging/core/thread.h"

namespace orv::image {

// Same width, height, format and pixel type.
bool isSameImageLayout(const OvAbstractImage& a, const OvAbstractImage& b);

// 1000 for different layouts, 10 for a pixel type other than 0, else copies
// the pixels and returns 0.
int copyImagePixels(const OvAbstractImage& source, OvAbstractImage& destination);

// Calls body(first, count) for consecutive byte ranges covering [0, bytes),
// spread over the workers: copies and fills of large buffers run at memory
// speed and first-touch fresh pages in parallel. Chunks are big enough that
// handing one to a worker costs little against its copy; a buffer of one
// chunk stays on the calling thread.
template <class Body>
void forEachByteChunk(std::int64_t bytes, const Body& body) {
  constexpr std::int64_t kChunk = std::int64_t(1) << 18;
  if (bytes <= 0) {
    return;
  }
  const int chunks = static_cast<int>((bytes + kChunk - 1) / kChunk);
  ThreadedForLoop_SE(chunks, workerCount(), [&](int begin, int end) {
    const std::int64_t first = begin * kChunk;
    body(first, std::min(bytes, end * kChunk) - first);
  });
}

// The exact centre of the stored corners, not rounded like QRect::center.
QPointF rectCenterF(const QRect& r);

}  // namespace orv::image
