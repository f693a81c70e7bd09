#pragma once

#include <array>

#include "imaging/core/abstractrenderer.h"
#include "imaging/core/ovimage8.h"

namespace orv::image {

class BlendTable;

// The "Defocus" filter: blurs the whole image and brightens it through a
// bloom curve, i / (1 - bloom), so that blurred highlights swell like those
// of an out-of-focus lens. Bloom 0 gives the blurred image itself.
//
// The blur goes into a copy of the step's source owned by the renderer: the
// source is often the layer's cached input and must come out unchanged, so
// that every render of the same input gives the same bytes. The copy starts
// as the source, so pixels the blur's rectangle misses keep their value, and
// the output alpha is the blurred alpha.
class DefocusRenderer : public AbstractRenderer {
public:
  DefocusRenderer(int radius, double bloom, double scale, OvDownsampleFactor level, const BlendTable* tables);

  int mode() const override { return 1; }
  void prepare(OvAbstractImage* source) override;
  void renderSlice(OvAbstractImage* source, OvAbstractImage* destination, uchar threadIndex,
                   uchar threadCount) override;
  void releaseScratch() override;

  const std::array<uchar, 256>& bloomTable() const { return bloomTable_; }

private:
  int radius_;
  double bloom_;
  double scale_;
  OvDownsampleFactor level_;
  const BlendTable* tables_;
  std::array<uchar, 256> bloomTable_{};
  OvImage8Ptr blurred_;
};

}  // namespace orv::image
