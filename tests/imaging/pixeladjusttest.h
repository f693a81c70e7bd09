#pragma once

#include <functional>

#include "imaging/core/ovimageprocessor.h"
#include "testsupport.h"

namespace orv::image::test {

// Runs a one-step processor chain that `add` fills, from source into a new
// cleared destination of the same size, and returns the destination.
inline OvImage8Ptr runProcessor(const OvImage8Ptr& source, const std::function<int(OvImageProcessor&)>& add) {
  auto destination = std::make_shared<OvImage8>(source->width(), source->height(), kFormatBGRA, true);
  OvImageProcessor chain(source, destination, nullptr, OvDownsampleFull);
  EXPECT_EQ(add(chain), kOvSuccess);
  EXPECT_EQ(chain.process(), kOvSuccess);
  return destination;
}

// One pixel (B, G, R, A) through the chain; the image has a few pixels so
// that several bands exist.
inline Bgra adjustPixel(Bgra in, const std::function<int(OvImageProcessor&)>& add) {
  return pixelAt(*runProcessor(solidImage(3, 2, in), add), 2, 1);
}

}  // namespace orv::image::test
