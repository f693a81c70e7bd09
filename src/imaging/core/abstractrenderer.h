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
  // Frees the scratch memory of a finished step (blurred copies, pass
  // buffers), so that a chain of many filters holds one step's worth at a
  // time; the next run allocates it again.
  virtual void releaseScratch() {}
};

using AbstractRendererPtr = std::shared_ptr<AbstractRenderer>;

}  // namespace orv::image
