#pragma once

#include "imaging/core/abstractrenderer.h"

namespace orv::image {

// The "Crop" key: everything outside a rectangle, given as the parts of the
// width and height cut off at each edge (0..1), becomes fully transparent;
// colour is kept everywhere. Bands are rows.
class AlphaCrop : public AbstractRenderer {
public:
  AlphaCrop(double left, double top, double right, double bottom);

  int mode() const override { return 0; }
  void prepare(OvAbstractImage* /*source*/) override {}
  void renderSlice(OvAbstractImage* source, OvAbstractImage* destination, uchar threadIndex,
                   uchar threadCount) override;

private:
  double left_;
  double top_;
  double right_;
  double bottom_;
};

}  // namespace orv::image
