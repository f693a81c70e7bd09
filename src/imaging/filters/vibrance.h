#pragma once

#include "imaging/core/abstractrenderer.h"
#include "imaging/core/ovimage8.h"
#include "imaging/core/thread.h"

namespace orv::image {

// The vibrance filter's parameters.
struct VibranceSettings {
  int radius = 0;          // blur radius in full-resolution pixels, before scaling
  double intensity = 0.0;  // weight of the blurred inverse in the mix
  int iterations = 0;      // how often the overlay is laid on
};

// Thread base of the vibrance loops; the same object as every other thread
// of the library.
using VibranceThread = Thread;

// Blurs the colour-inverted image, mixes that blur with the source by the
// intensity and lays the mix over the image with the overlay blend, once
// per iteration. The final alpha is always the source's.
class VibranceRenderer : public AbstractRenderer {
public:
  VibranceRenderer(const VibranceSettings& settings, double scale, int level);

  int mode() const override { return 2; }
  void prepare(OvAbstractImage* /*source*/) override {}
  void renderSlice(OvAbstractImage* /*source*/, OvAbstractImage* /*destination*/, uchar /*threadIndex*/,
                   uchar /*threadCount*/) override {}
  void render(OvAbstractImage* source, OvAbstractImage* destination) override;

  // The blur radius at this scale and level, limited to what the stack
  // blur sums hold (0 .. kMaxStackBlurRadius).
  int blurRadius() const;

  const VibranceSettings& settings() const { return settings_; }
  double scale() const { return scale_; }
  int level() const { return level_; }

private:
  VibranceSettings settings_;
  double scale_;
  int level_;
};

}  // namespace orv::image
