#pragma once

#include "imaging/core/ovimage8.h"
#include "imaging/filters/autoadjust.h"

namespace orv::image {

// Stretches each colour channel between its own dark and bright clipping
// points, counted over the pixels that are not fully transparent.
class AutoLevelsRenderer : public AutoAdjustRenderer {
public:
  explicit AutoLevelsRenderer(const AutoAdjustSettings& settings);

  void render(OvAbstractImage* source, OvAbstractImage* destination) override;
};

}  // namespace orv::image
