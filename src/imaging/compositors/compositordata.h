#pragma once

#include <exception>
#include <vector>

#include "imaging/compositors/abstractcompositor.h"
#include "imaging/core/ovimage8.h"

namespace orv::image {

class BlendTable;

// The private record of OvImageCompositor, shared with the .cpp files that
// define its add operations.
struct CompositorData {
  OvImage8* target = nullptr;
  double opacity = 1.0;
  const BlendTable* tables = nullptr;
  OvDownsampleFactor level = OvDownsampleFull;
  std::vector<AbstractCompositorPtr> layers;

  // trunc(length x downsampleScale(level)) in double, limited to 0..high.
  int scaleRadius(double length, int high) const;

  // Appends the layer compositor that make() builds; nothing is added when
  // it throws.
  template <class Make>
  int add(Make make) noexcept {
    try {
      AbstractCompositorPtr layer = make();
      layers.push_back(std::move(layer));
      return kOvSuccess;
    } catch (const std::exception& e) {
      return errorCodeFromException(e, kOvRuntimeError);
    }
  }
};

}  // namespace orv::image
