#pragma once

#include <cstdint>
#include <memory>

#include "imaging/core/chaindata.h"

namespace orv::image {

// The keyer and processor chains differ only in their add operations; this
// carries everything else for both interfaces.
template <class Interface>
class ChainBase : public Interface {
public:
  ChainBase(const OvImage8Ptr& source, const OvImage8Ptr& destination, const BlendTable* tables,
            OvDownsampleFactor level)
      : d(std::make_unique<ChainData>(source, destination, tables, level)) {}

  ChainBase(const ChainBase&) = delete;
  ChainBase& operator=(const ChainBase&) = delete;

  OvAbstractImage* source() const override { return d->source; }
  std::uint16_t rendererCount() const override { return d->rendererCount(); }
  int clearRenderers() override { return d->clearRenderers(); }
  int process() override { return d->process(); }
  // See ChainData::stop; the flag outlives the run.
  void setStop(const std::atomic<bool>* stop) { d->stop = stop; }

protected:
  std::unique_ptr<ChainData> d;
};

}  // namespace orv::image
