#pragma once

#include <vector>

#include "imaging/core/abstractrenderer.h"
#include "imaging/core/ovimage8.h"
#include "imaging/filters/stackblur.h"

namespace orv::image {

// The "UV Blur" key: converts the image to luma and chroma, blurs only the
// two chroma channels and converts back, so colour noise along a matte edge
// smooths out while the brightness keeps its full detail. Alpha passes through.
class YUVBlurRenderer : public AbstractRenderer {
public:
  // Blur kinds: horizontal box, vertical box, both box passes, stack blur in
  // both directions; any other value only converts there and back.
  enum BlurType { HorizontalBox = 0, VerticalBox = 1, Box = 2, Stack = 3 };

  // A negative radius counts as 0; the stack blur kind limits it to
  // kMaxStackBlurRadius, beyond which its sums would overflow.
  YUVBlurRenderer(int radius, int blurType);
  ~YUVBlurRenderer() override;

  int mode() const override { return 1; }
  // Conversion and blur of the whole image on threads of its own.
  void prepare(OvAbstractImage* source) override;
  // Converts byte band threadIndex of threadCount back into the destination.
  void renderSlice(OvAbstractImage* source, OvAbstractImage* destination, uchar threadIndex,
                   uchar threadCount) override;
  void releaseScratch() override;

  int radius() const { return radius_; }
  int blurType() const { return blurType_; }

private:
  int radius_;
  int blurType_;
  // Conversion and chroma blur of the stack kind, whose work area holds
  // chroma alone.
  void prepareStack(const uchar* in, int width, int height, int threadCount);

  // Per pixel in memory order: Cr + 128, Cb + 128, Y, alpha; for the stack
  // kind two planes of (Cr + 128, Cb + 128), the second the blurred chroma.
  PixelBuffer work_;
  bool chromaPlanes_ = false;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace orv::image
