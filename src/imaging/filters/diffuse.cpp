/*
 * Lays a blurred copy of the image over it as a glow. Preparation builds the copy once from the
 * whole source, then each slice reads it and writes only its own band of pixels. Releasing the
 * scratch drops the copy, so slices write nothing until preparation has run again.
 */
#include "imaging/filters/diffuse.h"

#include <cmath>

#include "imaging/core/chaindata.h"
#include "imaging/core/ovimageprocessor.h"
#include "imaging/filters/blendmode.h"
#include "imaging/filters/innerblur.h"

namespace orv::image {

DiffuseRenderer::DiffuseRenderer(int radius, double opacity, double scale, OvDownsampleFactor level,
                                 const BlendTable* tables)
    : radius_(radius), opacity_(opacity), scale_(scale), level_(level), tables_(tables) {}

// A negative radius is not refused when the filter is added; blurWithinBounds raises it to 0.
void DiffuseRenderer::prepare(OvAbstractImage* source) {
  // Cleared: pixels outside the blur's rectangle get alpha 0, weight 0.
  focus::prepareBlurredCopy(blurred_, source, false, radius_, scale_, tables_, level_);
}

void DiffuseRenderer::renderSlice(OvAbstractImage* source, OvAbstractImage* destination, uchar threadIndex,
                                  uchar threadCount) {
  const OvImage8* blurred = blurred_.get();
  // The blurred copy is null when prepare met a source it could not blur; the destination then
  // stays untouched.
  if (!focus::canMix(source, destination, blurred)) {
    return;
  }
  const focus::Band band = focus::pixelBand(*source, threadIndex, threadCount);
  const uchar* in = pixelData(*source);
  const uchar* glow = blurred->data();
  uchar* out = pixelData(*destination);
  // The band counts pixels and the index counts bytes, four to a pixel.
  for (std::int64_t i = band.begin * 4; i < band.end * 4; i += 4) {
    // 255 at most: a blurred alpha of 255 at opacity 1 stops one step short.
    const int weight = clampToInt(std::trunc(double(glow[i + 3]) * opacity_), 0, 255);
    const uchar alpha = in[i + 3];
    for (int c = 0; c < 3; ++c) {
      out[i + c] = static_cast<uchar>(blendChannel(in[i + c], glow[i + c], weight, tables_, BlendNormal));
    }
    out[i + 3] = alpha;
  }
}

int OvImageProcessor::addDiffuse(int radius, double opacity, double scale) {
  if (!(opacity >= 0.0 && opacity <= 1.0)) {  // NaN is refused too
    return kOvOutOfRange;
  }
  return d->add([&] { return std::make_shared<DiffuseRenderer>(radius, opacity, scale, d->level, d->tables); });
}

void DiffuseRenderer::releaseScratch() {
  blurred_.reset();
}

}  // namespace orv::image
