#pragma once

#include "imaging/core/abstractrenderer.h"
#include "imaging/core/ovimage8.h"
#include "imaging/filters/autoadjust.h"

namespace orv::image {

// Auto contrast plus a grey-world balance: channels whose average is low are
// lifted to the strongest one at constant brightness, removing a colour cast.
class AutoColorRenderer : public AbstractRenderer {
public:
  explicit AutoColorRenderer(const AutoAdjustSettings& settings);

  int mode() const override { return 2; }
  void prepare(OvAbstractImage* /*source*/) override {}
  void renderSlice(OvAbstractImage* /*source*/, OvAbstractImage* /*destination*/, uchar /*threadIndex*/,
                   uchar /*threadCount*/) override {}
  void render(OvAbstractImage* source, OvAbstractImage* destination) override;

  const AutoAdjustSettings& settings() const { return settings_; }

private:
  AutoAdjustSettings settings_;
};

}  // namespace orv::image
