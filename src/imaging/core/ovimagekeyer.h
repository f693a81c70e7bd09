#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "imaging/core/chainbase.h"
#include "imaging/core/eyeregion.h"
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

  // What the chain computes, as bytes: its level and every renderer added so
  // far with the values it was made with. Chains with equal signatures write
  // the same pixels from the same source, so a keyed image made earlier can
  // stand in for running the chain again.
  std::string signature() const {
    std::string bytes(1, char(d->level));
    return bytes + m_signature;
  }

private:
  // Records a renderer's values once it was added; `result` passes through.
  template <class... Values>
  int signIfAdded(int result, char tag, const Values&... values) {
    if (result == kOvSuccess) {
      m_signature += tag;
      (appendBytes(values), ...);
    }
    return result;
  }
  template <class T>
  void appendBytes(const T& value) {
    static_assert(std::is_arithmetic_v<T>, "only plain numbers have a stable byte form");
    m_signature.append(reinterpret_cast<const char*>(&value), sizeof value);
  }
  template <class T, std::size_t N>
  void appendBytes(const T (&values)[N]) {
    for (const T& value : values) appendBytes(value);
  }
  void appendBytes(const std::vector<EyeRegion>& eyes) {
    appendBytes(eyes.size());
    for (const EyeRegion& eye : eyes) {
      appendBytes(eye.originX);
      appendBytes(eye.originY);
      appendBytes(eye.radius);
    }
  }

  std::string m_signature;
};

}  // namespace orv::image
