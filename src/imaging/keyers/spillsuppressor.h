#pragma once

#include <cstdint>
#include <memory>

#include "imaging/core/abstractrenderer.h"
#include "imaging/core/ovimage8.h"

namespace orv::image {

// What the spill suppression key item hands to the keyer chain. Colours are
// red, green, blue; the percent values of the spill simulation stay percent.
struct SpillSuppressionSettings {
  uchar keyColor[3] = {0, 255, 0};
  // 0 standard, 1 extended, 2 advanced, 3 spill simulation; others work as 0.
  int spillType = 0;
  double transparency = 1.0;
  double redStrength = 0.0;
  double greenStrength = 0.0;
  double blueStrength = 0.0;
  double advancedBias = 1.0;
  // 0 result, 1 despill map.
  int simulateView = 0;
  double simulateAmount = 100.0;
  double simulateHueRange = 0.0;
  double simulateBalance = 0.0;
  double simulateHueBalance = 0.0;
  double simulateLuminance = 0.0;
  uchar simulateColor[3] = {128, 128, 128};
};

// Removes the backdrop's colour cast from the colour channels; alpha is never
// changed. Runs its own workers over disjoint pixel ranges, each reading a
// pixel before writing it, so source and destination may be one image.
class SpillSuppressor : public AbstractRenderer {
public:
  explicit SpillSuppressor(const SpillSuppressionSettings& settings);
  ~SpillSuppressor() override;

  SpillSuppressor(const SpillSuppressor&) = delete;
  SpillSuppressor& operator=(const SpillSuppressor&) = delete;

  int mode() const override { return 2; }
  void prepare(OvAbstractImage* /*source*/) override {}
  void renderSlice(OvAbstractImage* /*source*/, OvAbstractImage* /*destination*/, uchar /*threadIndex*/,
                   uchar /*threadCount*/) override {}
  void render(OvAbstractImage* source, OvAbstractImage* destination) override;

  // The share of worker threadIndex out of threadCount for each spill type.
  void suppressStandard(OvAbstractImage* source, OvAbstractImage* destination, uchar threadIndex,
                        uchar threadCount) const;
  void suppressExtended(OvAbstractImage* source, OvAbstractImage* destination, uchar threadIndex,
                        uchar threadCount) const;
  void suppressAdvanced(OvAbstractImage* source, OvAbstractImage* destination, uchar threadIndex,
                        uchar threadCount) const;

  const SpillSuppressionSettings& settings() const { return *settings_; }

  // The standard (or, with extended, the extended) limiter over pixels
  // [first, last) of BGRA bytes; out may be in. Without eightAtATime every
  // pixel goes through the one-pixel form (for tests); both give the same bytes.
  static void limitSpill(const uchar* in, uchar* out, std::int64_t first, std::int64_t last, const uchar keyColor[3],
                         bool extended, double transparency, bool eightAtATime = true);

private:
  std::unique_ptr<const SpillSuppressionSettings> settings_;
};

}  // namespace orv::image
