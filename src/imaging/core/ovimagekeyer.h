#pragma once

#include <cstdint>
#include <memory>

#include "imaging/core/chainbase.h"
#include "imaging/core/ovimage8.h"

namespace orv::image {

class BlendTable;
struct AutoChromaKeySettings;
struct RedEyeSettings;
struct SpillSuppressionSettings;

class OvAbstractImageKeyer {
public:
  virtual ~OvAbstractImageKeyer() = default;
  virtual OvAbstractImage* source() const = 0;
  virtual std::uint16_t rendererCount() const = 0;
  virtual int clearRenderers() = 0;
  virtual int process() = 0;
};

// The chain of keying renderers: matte generation and matte refinement. The
// caller keeps both images and the blend tables alive as long as the chain.
class OvImageKeyer : public ChainBase<OvAbstractImageKeyer> {
public:
  using ChainBase::ChainBase;

  // Add operations, each defined beside the renderer it creates.
  int addAutoChromaKeyer(const AutoChromaKeySettings& settings);
  int addColorDifferenceKeyer(int backdrop, double keyDetail, double greyDetail, double greyThreshold);
  int addSpillSuppressor(const SpillSuppressionSettings& settings);
  int addWhiteErode(int direction, int distance);
  int addRedEyeCorrection(const RedEyeSettings& settings);
  int addYUVBlur(unsigned radius, int blurType);
  int addAlphaCrop(double left, double top, double right, double bottom);
  int addStackBlur(unsigned radius);
  int addSuperContrast(double blackLevel, double whiteLevel);
};

}  // namespace orv::image
