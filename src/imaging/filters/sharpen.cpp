/*
 * Sharpens by table lookup: prepare computes the result for each pair of source and blurred byte,
 * then makes the blurred copy, and renderSlice only combines the two. prepare has to come before
 * the slices, which share the table and the copy read-only. After releaseScratch the slices write
 * nothing until prepare has run again.
 */
#include "imaging/filters/sharpen.h"

#include "imaging/core/unitmath.h"

#include <cmath>
#include <cstdlib>

#include "imaging/core/chaindata.h"
#include "imaging/core/ovimageprocessor.h"
#include "imaging/filters/innerblur.h"

namespace orv::image {

namespace {


}  // namespace

SharpenRenderer::SharpenRenderer(int radius, double sharpness, double threshold, double scale,
                                 OvDownsampleFactor level, const BlendTable* tables)
    : radius_(radius),
      sharpness_(sharpness),
      threshold_(threshold),
      scale_(scale),
      level_(level),
      tables_(tables) {}

void SharpenRenderer::prepare(OvAbstractImage* source) {
  sharpenTable_.assign(256 * 256, 0);
  // The low byte of trunc(threshold x 255); the comparison below doubles the
  // difference, so a pair is sharpened only when |s - b| >= t / 2.
  const int t = clampToInt(std::trunc(threshold_ * 255.0), 0, 255) & 0xff;
  for (int s = 0; s < 256; ++s) {
    for (int b = 0; b < 256; ++b) {
      int difference = s - b;
      // Threshold 0.1 gives t = 25, so differences up to 12 are dropped and 13 is kept; a dropped
      // pair yields s itself.
      if (std::abs(2 * difference) < t) {
        difference = 0;
      }
      // With sharpness 0.5, s = 200 and b = 150 give 225, while s = 250 and b = 100 reach 325 and
      // are limited to 255.
      sharpenTable_[s * 256 + b] = clampToInt(std::trunc(double(s) + double(difference) * sharpness_), 0, 255);
    }
  }
  focus::prepareBlurredCopy(blurred_, source, false, radius_, scale_, tables_, level_);
}

void SharpenRenderer::renderSlice(OvAbstractImage* source, OvAbstractImage* destination, uchar threadIndex,
                                  uchar threadCount) {
  const OvImage8* blurred = blurred_.get();
  if (!focus::canMix(source, destination, blurred)) {
    return;
  }
  const focus::Band band = focus::pixelBand(*source, threadIndex, threadCount);
  const uchar* in = pixelData(*source);
  const uchar* soft = blurred->data();
  uchar* out = pixelData(*destination);
  const int* table = sharpenTable_.data();
  // The band counts pixels, hence the factor 4 for byte offsets.
  for (std::int64_t i = band.begin * 4; i < band.end * 4; i += 4) {
    const uchar alpha = in[i + 3];
    for (int c = 0; c < 3; ++c) {
      out[i + c] = static_cast<uchar>(table[in[i + c] * 256 + soft[i + c]]);
    }
    out[i + 3] = alpha;
  }
}

int OvImageProcessor::addSharpen(int radius, double sharpness, double threshold, double scale) {
  if (!isFraction(sharpness) || !isFraction(threshold)) {
    return kOvOutOfRange;
  }
  return d->add([&] {
    // The renderer holds the tables as a plain pointer it does not own, so they must still exist
    // when prepare passes them to the blur.
    return std::make_shared<SharpenRenderer>(radius, sharpness, threshold, scale, d->level, d->tables);
  });
}

// Only the blurred copy goes; the lookup table stays allocated.
void SharpenRenderer::releaseScratch() {
  blurred_.reset();
}

}  // namespace orv::image
