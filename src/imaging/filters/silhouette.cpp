/*
 * Replaces the colour of each pixel in a worker's band with the three bytes stored at construction
 * and carries the source alpha over, leaving the destination untouched when pixelBand refuses the
 * images.
 */
#include "imaging/filters/silhouette.h"

#include "imaging/core/chaindata.h"
#include "imaging/core/colorspace.h"
#include "imaging/core/ovimageprocessor.h"
#include "imaging/filters/pixelband.h"

namespace orv::image {

SilhouetteRenderer::SilhouetteRenderer(uchar red, uchar green, uchar blue)
    : red_(red), green_(green), blue_(blue) {}

void SilhouetteRenderer::renderSlice(OvAbstractImage* source, OvAbstractImage* destination, uchar threadIndex,
                                     uchar threadCount) {
  PixelBand band;
  if (!pixelBand(source, destination, threadIndex, threadCount, band)) {
    return;
  }
  const uchar* from = pixelData(*source) + 4 * band.begin;
  uchar* to = pixelData(*destination) + 4 * band.begin;
  for (std::int64_t n = band.end - band.begin; n > 0; --n, from += 4, to += 4) {
    const uchar alpha = from[3];
    // Pixels are stored blue first, the reverse of the constructor's order. Fully transparent
    // pixels get the colour as well.
    to[0] = blue_;
    to[1] = green_;
    to[2] = red_;
    to[3] = alpha;
  }
}

int OvImageProcessor::addSilhouette(const Rgb8& color) {
  return d->add([&] { return std::make_shared<SilhouetteRenderer>(color.red, color.green, color.blue); });
}

}  // namespace orv::image
