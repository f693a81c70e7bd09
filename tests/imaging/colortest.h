#pragma once

// Helpers shared by the colour filter tests: run one processor chain on a
// small image and read single pixels.

#include <gtest/gtest.h>

#include <functional>

#include "imaging/core/blendtable.h"
#include "imaging/core/ovimageprocessor.h"
#include "testsupport.h"

namespace orv::image::test {

using AddStep = std::function<int(OvImageProcessor&)>;

// Runs the steps that `add` appends from source into destination (which may
// be the source itself, as for composite effects); expects both the add and
// the run to succeed.
inline void runProcessor(const OvImage8Ptr& source, const OvImage8Ptr& destination, const AddStep& add,
                         OvDownsampleFactor level = OvDownsampleFull) {
  OvImageProcessor chain(source, destination, sharedTables(), level);
  ASSERT_EQ(add(chain), kOvSuccess);
  ASSERT_EQ(chain.process(), kOvSuccess);
}

// The result of the chain in a new destination of the source's shape.
inline OvImage8Ptr processed(const OvImage8Ptr& source, const AddStep& add,
                             OvDownsampleFactor level = OvDownsampleFull) {
  auto destination = std::make_shared<OvImage8>(source->width(), source->height(), kFormatBGRA, true);
  runProcessor(source, destination, add, level);
  return destination;
}

// One pixel through the chain.
inline Bgra processedPixel(Bgra in, const AddStep& add) {
  return pixelAt(*processed(solidImage(1, 1, in), add), 0, 0);
}

// Bytes of the chain's result at every worker count (1, 2, 3, 8); all must agree.
inline void expectSameAtEveryWorkerCount(const OvImage8Ptr& source, const AddStep& add) {
  const auto results = bytesAtEveryWorkerCount([&] { return bytesOf(*processed(source, add)); });
  for (std::size_t i = 1; i < results.size(); ++i) {
    EXPECT_EQ(results[i], results[0]) << "worker count " << workerCountsToCompare()[i];
  }
}

inline std::ostream& operator<<(std::ostream& os, const Bgra& p) {
  return os << "(B " << int(p.b) << ", G " << int(p.g) << ", R " << int(p.r) << ", A " << int(p.a) << ")";
}

}  // namespace orv::image::test
