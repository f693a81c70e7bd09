#pragma once

#include <vector>

#include "imaging/core/abstractrenderer.h"
#include "imaging/core/ovimage8.h"

namespace orv::image {

class BlendTable;

// The "Sharpen" filter, an unsharp mask with a threshold: each colour
// channel moves away from its blurred value by `sharpness` (0..1) times the
// difference, unless the two differ by less than half of threshold x 255.
// Alpha is copied from the source.
class SharpenRenderer : public AbstractRenderer {
public:
  SharpenRenderer(int radius, double sharpness, double threshold, double scale, OvDownsampleFactor level,
                  const BlendTable* tables);

  int mode() const override { return 1; }
  void prepare(OvAbstractImage* source) override;
  void renderSlice(OvAbstractImage* source, OvAbstractImage* destination, uchar threadIndex,
                   uchar threadCount) override;
  void releaseScratch() override;

  // Entry [source value x 256 + blurred value]; filled by prepare().
  const std::vector<int>& sharpenTable() const { return sharpenTable_; }

private:
  int radius_;
  double sharpness_;
  double threshold_;
  double scale_;
  OvDownsampleFactor level_;
  const BlendTable* tables_;
  OvImage8Ptr blurred_;
  std::vector<int> sharpenTable_;
};

}  // namespace orv::image
