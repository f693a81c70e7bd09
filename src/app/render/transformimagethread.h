#pragma once

#include "app/render/imageview.h"

namespace mtr::app::helper::transform {

// The horizontal half of a bicubic tap set in the scale-only mode: every row
// of the region shares it, so it is worked out once per call.
struct ColumnTaps {
  int index = 0;          // floor of the source-level column
  float weights[4] = {};  // for columns index - 1 .. index + 2
  float fade = 1.0f;      // alpha factor near the left and right edges
  bool outside = false;   // beyond the fading edge: the pixel keeps its value
};

// One slice of destination rows of transformImage. Every destination pixel
// (X, Y) of the region maps back to the full-resolution source position
// (a (X - dx) + b (Y - dy), c (X - dx) + d (Y - dy)); pixels that fall off
// the source keep their value.
class TransformImageThread : public Thread {
public:
  enum Mode : int {
    kCopy = 0,           // pixel (X - shiftX, Y - shiftY) to (X, Y)
    kNearestScale = 1,   // nearest pixel, no rotation or shear
    kNearest = 2,        // nearest pixel, any matrix
    kBicubic = 3,        // bicubic with edge fading, any matrix
    kBicubicScale = 4,   // bicubic with edge fading, no rotation or shear
    kPyramidPoint = 5,   // mode 4 where every tap lands on a pixel, blend on the fly
  };

  void run() override;

  // The column taps of the scale-only bicubic mode for every column of the
  // region, from this worker's matrix, view and radius (all slices share them).
  void prepareColumnTaps(ColumnTaps* columns) const;
  // The same for every row of the region.
  void prepareRowTaps(ColumnTaps* rows) const;

  // begin and end (inherited) are absolute destination rows.
  const unsigned char* sourcePixels = nullptr;  // the buffer sourceView lies in
  unsigned char* destinationPixels = nullptr;
  float a = 1.0f;  // the inverse 2 x 2 matrix
  float b = 0.0f;
  float c = 0.0f;
  float d = 1.0f;
  float dx = 0.0f;
  float dy = 0.0f;
  int mode = kCopy;
  ImageView sourceView;
  Region region;
  int destinationStride = 0;  // pixels
  // Half a destination pixel in source-level pixels: how far the alpha fades
  // out at the source's edges in the filtered modes.
  float radiusX = 1.0f;
  float radiusY = 1.0f;
  // The source view is the pyramid level 2^levelShift times smaller than the
  // full-resolution source the matrix maps from.
  int levelShift = 0;
  // Mode 0: the whole-pixel move (0 for the identity).
  int shiftX = 0;
  int shiftY = 0;
  // Modes 4 and 5: prepareColumnTaps' result, one entry per region column.
  const ColumnTaps* columnTaps = nullptr;
  // Mode 5: the pyramid's finer level (sourceView's size) and the coarser
  // one are not stored; both come from the level below the finer one, with
  // the box rule of DownsampleImageThread, and are blended with blendWeight
  // as its blend pass would. Every tap of columnTaps and rowTaps has the
  // weights 0, 1, 0, 0, so each pixel is one blended pixel, its alpha faded.
  const unsigned char* basePixels = nullptr;
  ImageView baseView;
  float blendWeight = 0.0f;
  const ColumnTaps* rowTaps = nullptr;

private:
  const unsigned char* viewOrigin() const;
  void copyPixels() const;
  void nearestScale() const;
  void nearest() const;
  void bicubic() const;
  void bicubicScale() const;
  void pyramidPoint() const;
};

// Whether a tap set reads one pixel alone (weights 0, 1, 0, 0).
bool isPointTap(const ColumnTaps& taps);

}  // namespace mtr::app::helper::transform
