#pragma once

#include <cstdint>
#include <memory>

#include "imaging/core/chainbase.h"
#include "imaging/core/ovimage8.h"

namespace orv::image {

class BlendTable;

class OvAbstractImageProcessor {
public:
  virtual ~OvAbstractImageProcessor() = default;
  virtual OvAbstractImage* source() const = 0;
  virtual std::uint16_t rendererCount() const = 0;
  virtual int clearRenderers() = 0;
  virtual int process() = 0;
};

// The chain of filter and composite-effect renderers. The caller keeps both
// images and the blend tables alive as long as the chain.
class OvImageProcessor : public ChainBase<OvAbstractImageProcessor> {
public:
  using ChainBase::ChainBase;
};

}  // namespace orv::image
