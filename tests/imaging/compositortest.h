#pragma once

// Helpers shared by the compositor tests: tables, copies of images, and a
// direct run of one layer compositor the way the compositor runs it.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "imaging/compositors/abstractcompositor.h"
#include "imaging/compositors/ovimagecompositor.h"
#include "imaging/core/blendtable.h"
#include "imaging/core/thread.h"
#include "testsupport.h"

namespace orv::image::test {

// Precomputed once: only such a table may be read by several workers.
inline const BlendTable* compositorTables() {
  static const BlendTable tables(true);
  return &tables;
}

// prepare() and the banded pass at the current worker count; the last
// non-zero code, as OvImageCompositor::process reports it.
inline int runCompositor(const AbstractCompositorPtr& compositor, OvImage8* target) {
  int result = compositor->prepare(target);
  const int code = runCompositeWorkers(compositor, target, workerCount());
  return code != kOvSuccess ? code : result;
}

// An image whose alpha bytes favour the values a matte has most: 0 and 255
// for most pixels, anything between for the rest.
inline OvImage8Ptr matteImage(int width, int height, std::uint32_t seed) {
  auto image = noiseImage(width, height, seed, false);
  uchar* p = image->data();
  for (std::int64_t i = 0; i < std::int64_t(width) * height; ++i) {
    const uchar a = p[4 * i + 3];
    if (a < 80) {
      p[4 * i + 3] = 0;
    } else if (a > 170) {
      p[4 * i + 3] = 255;
    }
  }
  return image;
}

}  // namespace orv::image::test
