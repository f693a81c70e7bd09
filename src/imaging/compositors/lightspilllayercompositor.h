#pragma once

#include <memory>
#include <vector>

#include "imaging/compositors/abstractcompositor.h"
#include "imaging/core/abstractrenderer.h"
#include "imaging/core/ovimage8.h"

namespace orv::image {

class BlendTable;

// Lays a keyed subject onto the background in the target and lets the
// background's light wrap around the subject's edges: prepare() knocks the
// subject out of the target's alpha and stack-blurs the result into a light
// image; the banded pass mixes the subject's colour with that light through
// a blend mode, weighted by the light's alpha, and composites it like a
// layer in alpha mode 2.
class LightSpillLayerCompositor : public AbstractCompositor {
public:
  // The layer has the target's layout (the add operation refuses any
  // other); radius is in pixels of the current level; opacity 0..1.
  LightSpillLayerCompositor(OvImage8* layer, int radius, double opacity, int blendMode, const BlendTable* tables);
  ~LightSpillLayerCompositor() override;

  int mode() const override { return 1; }
  // Returns the last non-zero code of its blur workers in join order, 0 when
  // all succeeded; after a failure the light image is transparent, so the
  // subject is still composited, without wrap. Throws std::bad_alloc when
  // that code is out of memory.
  int prepare(OvImage8* target) override;
  void compositeSlice(OvImage8* target, uchar threadIndex, uchar threadCount) override;

  int radius() const { return radius_; }
  double opacity() const { return opacity_; }
  const std::shared_ptr<OvImage8>& lightImage() const { return lightImage_; }

protected:
  // The blur that turns the knock-out image into the light image: a stack
  // blur of all four channels with this compositor's radius.
  virtual AbstractRendererPtr makeBlurRenderer() const;

private:
  std::shared_ptr<OvImage8> lightImage_;
  OvImage8* layer_;
  int radius_;
  double opacity_;
  int blendMode_;
  const BlendTable* tables_;
  // F(light, subject) of the blend mode before the fade by the light's
  // alpha, indexed light x 256 + subject; built by the first prepare().
  std::vector<uchar> blended_;
};

}  // namespace orv::image
