#pragma once

#include "imaging/core/abstractrenderer.h"

namespace orv::image {

// Paints every pixel one flat colour and keeps its alpha: the subject's shape.
class SilhouetteRenderer : public AbstractRenderer {
public:
  SilhouetteRenderer(uchar red, uchar green, uchar blue);

  int mode() const override { return 0; }
  void prepare(OvAbstractImage* /*source*/) override {}
  void renderSlice(OvAbstractImage* source, OvAbstractImage* destination, uchar threadIndex,
                   uchar threadCount) override;

private:
  uchar red_;
  uchar green_;
  uchar blue_;
};

}  // namespace orv::image
