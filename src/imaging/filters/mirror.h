#pragma once

#include "imaging/core/abstractrenderer.h"

namespace orv::image {

// Flips the picture: horizontally (x -> width - 1 - x), vertically
// (y -> height - 1 - y), both (a half turn), or neither (a plain copy).
class MirrorRenderer : public AbstractRenderer {
public:
  MirrorRenderer(bool horizontal, bool vertical);

  int mode() const override { return 0; }
  void prepare(OvAbstractImage* /*source*/) override {}
  // Out of place, the band is the destination pixels [begin, end), each
  // read from its mirror position. In place (source and destination the same
  // image) the band instead swaps each of its pixels with its mirror pixel
  // when the mirror comes later: mirroring is its own inverse, so every pair
  // is swapped by exactly one band and no two bands touch the same pixel.
  void renderSlice(OvAbstractImage* source, OvAbstractImage* destination, uchar threadIndex,
                   uchar threadCount) override;

  bool horizontal() const { return horizontal_; }
  bool vertical() const { return vertical_; }

private:
  bool horizontal_;
  bool vertical_;
};

}  // namespace orv::image
