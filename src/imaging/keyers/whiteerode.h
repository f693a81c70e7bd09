#pragma once

#include <memory>

#include "imaging/core/abstractrenderer.h"
#include "imaging/core/ovimage8.h"

namespace orv::image {

// Shrinks the opaque part of a matte: each output alpha is the smallest alpha
// in a window around the pixel (positions outside the image count as 255, so
// the border never erodes). Colour channels pass through unchanged.
//
// Direction 0: a windowSize x windowSize square centred on the pixel, as a
// row pass in prepare() and a column pass in renderSlice(). Direction 1: the
// pixel and windowSize - 1 pixels to its left; any other value: the pixel and
// windowSize - 1 pixels to its right (row pass only).
//
// Both passes use running minima that cost the same per pixel for every
// window size.
class WhiteErodeRenderer : public AbstractRenderer {
public:
  // windowSize below 1 is taken as 1 and an even size as the next odd one down.
  WhiteErodeRenderer(int direction, int windowSize);
  ~WhiteErodeRenderer() override;

  int mode() const override { return 0; }
  void prepare(OvAbstractImage* source) override;
  void renderSlice(OvAbstractImage* source, OvAbstractImage* destination, uchar threadIndex,
                   uchar threadCount) override;

  int direction() const { return direction_; }
  int windowSize() const { return windowSize_; }

private:
  int direction_;
  int windowSize_;
  std::shared_ptr<OvImage8> rowPassImage_;
};

}  // namespace orv::image
