#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "imaging/core/abstractrenderer.h"
#include "imaging/core/ovimage8.h"

namespace orv::image {

class BlendTable;

// Keys a green or blue backdrop by how far the backdrop channel of a pixel
// rises above the larger of the two others. prepare() measures these
// differences over the whole image and derives the range over which the matte
// goes from opaque to transparent; renderSlice() writes the matte into alpha
// and passes the colour channels through.
class ColorDifferenceKeyer : public AbstractRenderer {
public:
  // Statistics of the positive differences of one prepare worker. Count and
  // sum are 64-bit: 8.4 million pixels of difference 255 pass the 32-bit range.
  struct MatteInfo {
    std::int64_t count = 0;
    std::int64_t sum = 0;
    int min = 255;
    int max = 0;
  };

  // backdrop: 0 detect, 1 green, 2 blue, anything else keys nothing. The
  // three doubles lie in 0..1 (the add operation checks them). tables is the
  // chain's, not owned.
  ColorDifferenceKeyer(int backdrop, double keyDetail, double greyDetail, double greyThreshold,
                       const BlendTable* tables);

  int mode() const override { return 1; }
  void prepare(OvAbstractImage* source) override;
  void renderSlice(OvAbstractImage* source, OvAbstractImage* destination, uchar threadIndex,
                   uchar threadCount) override;

  // What the last prepare found.
  int currentBackdrop() const { return activeBackdrop; }
  double currentMinDifference() const { return minDifference; }
  double currentThreshold() const { return threshold; }
  // The attenuated difference stored for a pixel; 0 outside the image.
  uchar differenceAt(std::int64_t pixel) const;

  // Grey protection: a difference of a pixel whose chroma is below greyLevel
  // ramps linearly from 0 at greyLevel x greyThreshold to the full difference
  // at greyLevel. Not limited to a byte.
  static int attenuate(int difference, int chroma, int greyLevel, double greyThreshold);

  // The measuring pass over pixels [first, last) of BGRA bytes: the attenuated
  // difference of each pixel into out[i], the positive differences before
  // attenuation added to info. Without eightAtATime every pixel goes through
  // the one-pixel form (for tests); both give the same bytes and statistics.
  static void measureDifferences(const uchar* pixels, uchar* out, std::int64_t first, std::int64_t last,
                                 int backdrop, int greyLevel, double greyThreshold, MatteInfo& info,
                                 bool eightAtATime = true);

private:
  int backdrop;
  double keyDetail;
  double greyDetail;
  double greyThreshold;
  int activeBackdrop = 0;
  const BlendTable* tables;
  std::shared_ptr<uchar[]> differenceBuffer;
  std::int64_t differencePixels = 0;
  std::shared_ptr<MatteInfo[]> statistics;
  double minDifference = 255.0;
  double threshold = 255.0;
  // 255 - matte for each stored difference, from the last prepare.
  std::array<uchar, 256> keepByDifference{};
};

}  // namespace orv::image
