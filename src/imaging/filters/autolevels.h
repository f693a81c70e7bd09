#pragma once

#include "imaging/core/abstractrenderer.h"
#include "imaging/core/ovimage8.h"
#include "imaging/filters/autoadjust.h"

namespace orv::image {

// Stretches each colour channel between its own dark and bright clipping
// points, counted over the pixels that are not fully transparent.
class AutoLevelsRenderer : public AbstractRenderer {
public:
  explicit AutoLevelsRenderer(const AutoAdjustSettings& settings);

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
