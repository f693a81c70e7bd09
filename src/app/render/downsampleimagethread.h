#pragma once

#include "app/render/imageview.h"

namespace mtr::app::helper::transform {

// One slice of rows of a pyramid pass of transformImage.
//
// Box mode halves the input view into the output view: begin and end are
// absolute rows of the output view, and each output pixel is the truncated
// mean of a 2 x 2 input block (the edge pixel repeated where the input has an
// odd width or height).
//
// Blend mode mixes the finer level (the input view) with the next coarser one
// (the output view): begin and end are absolute rows of the input view, and
// pixel (x, y) of the input becomes input x weight + coarser x (1 - weight)
// at (x - input.x, y) of blendTarget.
class DownsampleImageThread : public Thread {
public:
  void run() override;

  const unsigned char* inputPixels = nullptr;
  unsigned char* outputPixels = nullptr;
  // Always 2: the box pass reads 2 x 2 blocks.
  int factorX = 2;
  int factorY = 2;
  const ImageView* inputView = nullptr;
  const ImageView* outputView = nullptr;
  bool box = true;
  float weight = 0.0f;
  unsigned char* blendTarget = nullptr;  // blend mode; rows of inputView's stride

private:
  void boxRows() const;
  void blendRows() const;
};

}  // namespace mtr::app::helper::transform
