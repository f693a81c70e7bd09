/*
 * Blurs the image into a private copy, then writes that copy to the destination with its colour
 * bytes raised through a bloom curve. prepare() builds both the curve and the copy; renderSlice()
 * takes its pixel values from the copy, so prepare() must have run since the last
 * releaseScratch().
 */
#include "imaging/filters/defocus.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/core/chaindata.h"
#include "imaging/core/ovimageprocessor.h"
#include "imaging/filters/innerblur.h"

namespace orv::image {

namespace {

// Beyond 0.8 the curve would send nearly every value to white.
constexpr double kMaxBloom = 0.8;

}  // namespace

DefocusRenderer::DefocusRenderer(int radius, double bloom, double scale, OvDownsampleFactor level,
                                 const BlendTable* tables)
    : radius_(radius), bloom_(bloom), scale_(scale), level_(level), tables_(tables) {}

void DefocusRenderer::prepare(OvAbstractImage* source) {
  // With b at most 0.8 the divisor 1 - b stays near 0.2 or above, so the curve never divides by
  // zero.
  const double b = std::clamp(std::isnan(bloom_) ? 0.0 : bloom_, 0.0, kMaxBloom);
  // Bloom 0.5 doubles each value, so 200 becomes 400 and is limited to 255.
  for (int i = 0; i < 256; ++i) {
    bloomTable_[i] = static_cast<uchar>(clampToInt(std::trunc(((double(i) / 255.0) / (1.0 - b)) * 255.0), 0, 255));
  }
  focus::prepareBlurredCopy(blurred_, source, true, radius_, scale_, tables_, level_);
}

void DefocusRenderer::renderSlice(OvAbstractImage* source, OvAbstractImage* destination, uchar threadIndex,
                                  uchar threadCount) {
  const OvImage8* blurred = blurred_.get();
  if (!focus::canMix(source, destination, blurred)) {
    return;
  }
  const focus::Band band = focus::pixelBand(*source, threadIndex, threadCount);
  const uchar* in = blurred->data();
  uchar* out = pixelData(*destination);
  const uchar* table = bloomTable_.data();
  // Band limits count pixels; times 4 they become byte offsets, kept in 64 bits.
  for (std::int64_t i = band.begin * 4; i < band.end * 4; i += 4) {
    out[i] = table[in[i]];
    out[i + 1] = table[in[i + 1]];
    out[i + 2] = table[in[i + 2]];
    out[i + 3] = in[i + 3];
  }
}

int OvImageProcessor::addDefocus(int radius, double bloom, double scale) {
  if (!(bloom >= 0.0 && bloom <= kMaxBloom)) {  // NaN is refused too
    return kOvOutOfRange;
  }
  return d->add([&] { return std::make_shared<DefocusRenderer>(radius, bloom, scale, d->level, d->tables); });
}

// Frees the blurred copy but keeps the bloom table.
void DefocusRenderer::releaseScratch() {
  blurred_.reset();
}

}  // namespace orv::image
