#pragma once

#include "imaging/core/abstractrenderer.h"
#include "imaging/core/ovimage8.h"
#include "imaging/filters/autoadjust.h"

namespace orv::image {

// Stretches the brightness of every pixel between the clipping points of a
// brightness histogram, scaling the pixel as a whole so that its hue stays;
// only pixels that are not fully transparent are counted.
class AutoContrastRenderer : public AbstractRenderer {
public:
  explicit AutoContrastRenderer(const AutoAdjustSettings& settings);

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
