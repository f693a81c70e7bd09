#pragma once

// The key to beat: a plain YCrCb chroma-distance key with a soft ramp and a
// simple despill, its two thresholds tuned per scene against the truth.

#include <cstdint>
#include <vector>

#include "scene.h"

namespace mtr::keyquality {

struct ReferenceKey {
  float keyCr = 0, keyCb = 0;  // the backdrop's chroma
  float low = 0, high = 0;     // chroma distances: transparent up to low, opaque from high
  double sad = 0;              // its SAD (thousands)
  std::vector<std::uint8_t> keyed;  // B, G, R, A
};

// photo: the decoded camera photo, B, G, R, A bytes. The backdrop chroma is
// the median over pixels that truly show only backdrop, and the thresholds
// minimise the SAD over a grid: the best this key can do on the scene.
ReferenceKey tuneReferenceKey(const Scene& scene, const std::vector<std::uint8_t>& photo);

}  // namespace mtr::keyquality
