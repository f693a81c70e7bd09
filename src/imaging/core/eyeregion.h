#pragma once

#include <vector>

namespace orv::image {

// One eye circle, in pixels of the full-resolution photograph. A radius below
// 0 marks a manual seed not yet refined, 0 a seed whose refinement failed:
// neither takes part in red-eye correction.
struct EyeRegion {
  double originX = 0.0;
  double originY = 0.0;
  double radius = 0.0;
};

using EyeRegionList = std::vector<EyeRegion>;

}  // namespace orv::image
