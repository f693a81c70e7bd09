#pragma once

#include "imaging/core/ovimage8.h"

namespace orv::image {

// One step of a keyer or processor chain. Mode 0 (per pixel) and 1 (reads
// neighbours) run prepare() on the caller, then renderSlice() on every worker;
// mode 2 does all its work, on threads of its own, in render(). A renderer
// reports failure by throwing; workers write disjoint parts of the destination.
class AbstractRenderer {
public:
  virtual ~AbstractRenderer() = default;
  virtual int mode() const = 0;
  virtual void prepare(OvAbstractImage* source) = 0;
  virtual void renderSlice(OvAbstractImage* source, OvAbstractImage* destination, uchar threadIndex,
                           uchar threadCount) = 0;
  virtual void render(OvAbstractImage* /*source*/, OvAbstractImage* /*destination*/) {}
};

using AbstractRendererPtr = std::shared_ptr<AbstractRenderer>;

}  // namespace orv::image
