#pragma once

#include "imaging/core/thread.h"

namespace mtr::app::helper::transform {

// The workers of the transform are the image library's thread objects, so
// that every start and join goes through its checked runThreads.
using Thread = orv::image::Thread;

// A rectangle inside a pixel buffer; stride counts pixels, not bytes.
struct ImageView {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  int stride = 0;
};

// The part of a destination that a transform writes.
struct Region {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

}  // namespace mtr::app::helper::transform
