#pragma once

#include "imaging/core/ovimage8.h"
#include "imaging/filters/autoadjust.h"

namespace orv::image {

// Auto contrast plus a grey-world balance: channels whose average is low are
// lifted to the strongest one at constant brightness, removing a colour cast.
class AutoColorRenderer : public AutoAdjustRenderer {
public:
  explicit AutoColorRenderer(const AutoAdjustSettings& settings);

  void render(OvAbstractImage* source, OvAbstractImage* destination) override;
};

}  // namespace orv::image
