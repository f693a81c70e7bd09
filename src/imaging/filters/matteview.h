#pragma once

#include "imaging/core/abstractrenderer.h"

namespace orv::image {

// Shows the matte: every pixel becomes the opaque grey of its alpha.
class MatteViewRenderer : public AbstractRenderer {
public:
  MatteViewRenderer() = default;

  int mode() const override { return 0; }
  void prepare(OvAbstractImage* /*source*/) override {}
  void renderSlice(OvAbstractImage* source, OvAbstractImage* destination, uchar threadIndex,
                   uchar threadCount) override;
};

}  // namespace orv::image
