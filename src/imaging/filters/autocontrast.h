#pragma once

#include "imaging/core/ovimage8.h"
#include "imaging/filters/autoadjust.h"

namespace orv::image {

// Stretches the brightness of every pixel between the clipping points of a
// brightness histogram, scaling the pixel as a whole so that its hue stays;
// only pixels that are not fully transparent are counted.
class AutoContrastRenderer : public AutoAdjustRenderer {
public:
  explicit AutoContrastRenderer(const AutoAdjustSettings& settings);

  void render(OvAbstractImage* source, OvAbstractImage* destination) override;
};

}  // namespace orv::image
