/*
 * Blends a blurred copy of an image into the image itself. prepare() stores the copy in blurred_,
 * every slice then reads it while working through its own band of pixels, and releaseScratch()
 * drops it. For each pixel a slice first mixes source and blurred colour by a weight, then
 * composites the mix over the destination.
 */
#include "imaging/filters/softfocus.h"

#include <cmath>
#include <stdexcept>

#include "imaging/core/blendtable.h"
#include "imaging/core/chaindata.h"
#include "imaging/core/ovimageprocessor.h"
#include "imaging/filters/blendmode.h"
#include "imaging/filters/innerblur.h"

namespace orv::image {

SoftFocusRenderer::SoftFocusRenderer(int blendMode, int radius, double opacity, const QRect& bounds,
                                     double scale, OvDownsampleFactor level, const BlendTable* tables)
    : blendMode_(blendMode),
      radius_(radius),
      opacity_(opacity),
      bounds_(bounds),
      scale_(scale),
      level_(level),
      tables_(tables) {
  // renderSlice() dereferences the tables without a check of its own, so null has to be refused
  // here.
  if (tables_ == nullptr) {
    throw std::invalid_argument("Soft focus needs blend tables");
  }
}

void SoftFocusRenderer::prepare(OvAbstractImage* source) {
  // Cleared: pixels outside the bounds get alpha 0 and so weight 0.
  focus::prepareBlurredCopy(blurred_, source, false, radius_, bounds_, scale_, tables_, level_);
}

void SoftFocusRenderer::renderSlice(OvAbstractImage* source, OvAbstractImage* destination, uchar threadIndex,
                                    uchar threadCount) {
  const OvImage8* blurred = blurred_.get();
  if (!focus::canMix(source, destination, blurred)) {
    return;
  }
  const focus::Band band = focus::pixelBand(*source, threadIndex, threadCount);
  const uchar* in = pixelData(*source);
  const uchar* soft = blurred->data();
  uchar* out = pixelData(*destination);
  const BlendTable& tables = *tables_;
  const bool knownMode = isBlendMode(blendMode_);
  for (std::int64_t i = band.begin * 4; i < band.end * 4; i += 4) {
    // Truncated, not rounded: blurred alpha 200 at opacity 0.5 gives weight 100, alpha 201 gives
    // 100 as well.
    const int weight = clampToInt(std::trunc(double(soft[i + 3]) * opacity_), 0, 255);
    const uchar sourceAlpha = in[i + 3];
    int mixed[3];
    for (int c = 0; c < 3; ++c) {
      const int s = in[i + c];
      // The fallback divides by 256, so weight 255 stops just short of the blurred value: s = 100
      // and a blurred 200 give 100 + (25500 >> 8) = 199.
      mixed[c] = knownMode ? blendChannel(s, soft[i + c], weight, tables_, blendMode_)
                           : s + (((soft[i + c] - s) * weight) >> 8);
    }
    // Over the destination pixel as it stands (the source itself in place).
    const uchar destinationAlpha = out[i + 3];
    const int unionAlpha = tables.screenInt(destinationAlpha, sourceAlpha);
    // A union of 0 has no usable reciprocal; the destination pixel keeps its bytes.
    if (unionAlpha == 0) {
      continue;
    }
    // At source alpha 255 keep is 0 and the old destination colour drops out. The reciprocal below
    // takes the alpha weighting back out of the sum.
    const float keep = float(255 - sourceAlpha) * tables.unitFloat(destinationAlpha);
    const float reciprocal = tables.reciprocal(static_cast<uchar>(unionAlpha));
    for (int c = 0; c < 3; ++c) {
      const double value = (double(out[i + c]) * double(keep) + double(mixed[c] * sourceAlpha)) * double(reciprocal);
      out[i + c] = static_cast<uchar>(clampToInt(std::trunc(value), 0, 255));
    }
    out[i + 3] = static_cast<uchar>(unionAlpha);
  }
}

int OvImageProcessor::addSoftFocus(int blendMode, int radius, double opacity, const QRect& bounds, double scale) {
  if (!(opacity >= 0.0 && opacity <= 1.0)) {  // NaN is refused too
    return kOvOutOfRange;
  }
  return d->add([&] {
    return std::make_shared<SoftFocusRenderer>(blendMode, radius, opacity, bounds, scale, d->level, d->tables);
  });
}

// After this, prepare() has to run again before the next renderSlice().
void SoftFocusRenderer::releaseScratch() {
  blurred_.reset();
}

}  // namespace orv::image
