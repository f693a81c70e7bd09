/*
 * Turns alpha into a visible picture: each worker takes its band from pixelBand and writes the
 * alpha byte into blue, green and red, so alpha 128 becomes opaque grey 128.
 */
#include "imaging/filters/matteview.h"

#include "imaging/core/chaindata.h"
#include "imaging/core/ovimageprocessor.h"
#include "imaging/filters/pixelband.h"

namespace orv::image {

void MatteViewRenderer::renderSlice(OvAbstractImage* source, OvAbstractImage* destination, uchar threadIndex,
                                    uchar threadCount) {
  PixelBand band;
  if (!pixelBand(source, destination, threadIndex, threadCount, band)) {
    return;
  }
  const uchar* from = pixelData(*source) + 4 * band.begin;
  uchar* to = pixelData(*destination) + 4 * band.begin;
  for (std::int64_t n = band.end - band.begin; n > 0; --n, from += 4, to += 4) {
    // Read before the four writes, so the result is the same when both pointers name one buffer.
    const uchar alpha = from[3];
    to[0] = alpha;
    to[1] = alpha;
    to[2] = alpha;
    to[3] = 255;
  }
}

int OvImageProcessor::addMatteView() {
  return d->add([] { return std::make_shared<MatteViewRenderer>(); });
}

}  // namespace orv::image
