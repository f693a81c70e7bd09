#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "imaging/core/ovimage8.h"

namespace orv::image {

// One layer compositor of an OvImageCompositor: it lays its layer (or its
// shadow, or its light wrap) onto the target in place. Mode 0 works pixel by
// pixel; mode 1 needs whole-image work in prepare() first. The compositor
// calls prepare() for every mode, then compositeSlice() on every worker; a
// layer compositor reports failure by throwing.
class AbstractCompositor {
public:
  virtual ~AbstractCompositor() = default;
  virtual int mode() const = 0;
  // Whole-image work on the calling thread, which may start workers of its
  // own and joins them before returning. Returns 0, or the result code of a
  // worker of its own that failed: the compositor reports that code and
  // still runs the banded pass, as a chain goes on after a failed worker.
  virtual int prepare(OvImage8* target) = 0;
  // Composites the pixels of worker threadIndex of threadCount.
  virtual void compositeSlice(OvImage8* target, uchar threadIndex, uchar threadCount) = 0;
};

using AbstractCompositorPtr = std::shared_ptr<AbstractCompositor>;

// The pixels one worker of a compositor step owns, [begin, end) in memory
// order: every layer compositor cuts the target the same way.
struct CompositeRange {
  std::int64_t begin = 0;
  std::int64_t end = 0;
};

// Range threadIndex of threadCount over width x height pixels: n = ceil(P /
// threadCount) taken in double, worker i takes [i x n, min((i + 1) x n, P)).
// False when there is nothing to do (no pixel, no worker, or a worker past
// the last pixel).
inline bool compositeRange(int width, int height, uchar threadIndex, uchar threadCount, CompositeRange& range) {
  if (threadCount == 0 || width <= 0 || height <= 0) {
    return false;
  }
  const std::int64_t pixels = std::int64_t(width) * height;
  const auto share = static_cast<std::int64_t>(std::ceil(double(pixels) / double(threadCount)));
  range.begin = std::min(pixels, std::int64_t(threadIndex) * share);
  range.end = std::min(pixels, std::int64_t(threadIndex + 1) * share);
  return range.begin < range.end;
}

}  // namespace orv::image
