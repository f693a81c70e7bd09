#pragma once

#include <memory>

#include "imaging/core/abstractrenderer.h"
#include "imaging/core/ovimage8.h"

namespace orv::image {

// The parameters of a bilateral blur step, as the filter item sets them.
struct BilateralBlurSettings {
  // 0 horizontal, 1 vertical, 2 horizontal then vertical, 3 vertical then
  // horizontal; any other value blurs nothing.
  int direction = 0;
  // How many times the whole direction is applied.
  int iterations = 1;
  // Percentages: the smoothing strength and the colour distance that stops it.
  double blur = 0.0;
  double threshold = 0.0;
  // The OvDownsampleFactor of the creating chain: previews sharpen the range
  // term so that the smaller image keeps edges like the full-size one.
  int level = 0;
};

// An edge-preserving blur: along each line an exponential smoothing runs
// forwards and backwards, its decay from one pixel to the next reduced by how
// far apart their colours are relative to the threshold, so a strong edge
// stops it. Colours are smoothed premultiplied by alpha, so transparent
// pixels lend no colour; alpha itself is never changed. Runs its own threads
// for every pass.
class BilateralBlurRenderer : public AbstractRenderer {
public:
  explicit BilateralBlurRenderer(const BilateralBlurSettings& settings);
  ~BilateralBlurRenderer() override;

  int mode() const override { return 2; }
  void prepare(OvAbstractImage*) override {}
  void renderSlice(OvAbstractImage*, OvAbstractImage*, uchar, uchar) override {}
  // The destination must have the source's size. With nothing to do
  // (iterations <= 0, another direction) the source is copied, so that a
  // step of a chain never leaves its cleared intermediate behind.
  void render(OvAbstractImage* source, OvAbstractImage* destination) override;

  const BilateralBlurSettings& settings() const { return *settings_; }

private:
  std::unique_ptr<BilateralBlurSettings> settings_;
};

}  // namespace orv::image
