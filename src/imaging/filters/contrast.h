#pragma once

#include <array>

#include "imaging/core/abstractrenderer.h"

namespace orv::image {

// Stretches blue, green and red about 127 by `contrast` (0..2) in 1/256
// steps: 1 is the identity, 0 makes every colour byte 127. Alpha is copied.
class ContrastRenderer : public AbstractRenderer {
public:
  ContrastRenderer(double contrast, int colorOrAlpha);

  int mode() const override { return 0; }
  void prepare(OvAbstractImage* source) override;
  void renderSlice(OvAbstractImage* source, OvAbstractImage* destination, uchar threadIndex,
                   uchar threadCount) override;

  const std::array<uchar, 256>& table() const { return table_; }

private:
  double contrast_;
  int colorOrAlpha_;  // the chain always passes 4: colour only
  std::array<uchar, 256> table_{};
};

}  // namespace orv::image
