/*
 * Turns the hue of each pixel by a fixed angle and blends the result with the source. The angle
 * handed to the renderer is 360 minus the requested hue, so a request of 60 turns hues back by 60
 * degrees. Slices share only settings that stay constant, and each writes its own band.
 */
#include "imaging/filters/hueshift.h"

#include "imaging/core/chaindata.h"
#include "imaging/core/hslcolor.h"
#include "imaging/core/ovimageprocessor.h"
#include "imaging/filters/pixelband.h"

namespace orv::image {

namespace {

constexpr int kFullCircle = 360;

}  // namespace

HueShiftRenderer::HueShiftRenderer(double hueShift, double sourceWeight)
    : hueShift_(hueShift), sourceWeight_(sourceWeight) {}

void HueShiftRenderer::renderSlice(OvAbstractImage* source, OvAbstractImage* destination, uchar threadIndex,
                                   uchar threadCount) {
  PixelBand band;
  if (!pixelBand(source, destination, threadIndex, threadCount, band)) {
    return;
  }
  // Whole degrees: the integer HSL model has no finer hue.
  const int shift = clampToInt(hueShift_, -kFullCircle, kFullCircle);
  const double weight = sourceWeight_;
  const uchar* from = pixelData(*source) + 4 * band.begin;
  uchar* to = pixelData(*destination) + 4 * band.begin;
  for (std::int64_t n = band.end - band.begin; n > 0; --n, from += 4, to += 4) {
    const uchar rgb[3] = {from[2], from[1], from[0]};
    HslColor hsl;
    HslColor::fromRgb(rgb, hsl);
    // One correction either way is enough because the shift is at most one full turn: hue 200 with
    // shift 300 gives 500, which wraps to 140.
    int hue = hsl.hue + shift;
    if (hue >= kFullCircle) {
      hue -= kFullCircle;
    }
    if (hue < 0) {
      hue += kFullCircle;
    }
    hsl.hue = hue;
    // A grey has saturation 0 and now a hue: toRgb leaves the copy as it is.
    uchar shifted[3] = {rgb[0], rgb[1], rgb[2]};
    hsl.toRgb(shifted);
    const uchar alpha = from[3];
    for (int c = 0; c < 3; ++c) {
      // Subtracted as int to keep the sign: source 100, shifted 200 and weight 0.25 give -25 + 200
      // = 175.
      const double blended = double(int(rgb[c]) - int(shifted[c])) * weight + double(shifted[c]);
      to[2 - c] = static_cast<uchar>(clampToInt(blended, 0, 255));
    }
    to[3] = alpha;
  }
}

int OvImageProcessor::addHueShift(double hue, double strength) {
  // Written as negated ranges so that NaN, which fails every comparison, is refused.
  if (!(hue >= 0.0 && hue <= double(kFullCircle)) || !(strength >= 0.0 && strength <= 1.0)) {
    return kOvOutOfRange;
  }
  return d->add([&] { return std::make_shared<HueShiftRenderer>(kFullCircle - hue, 1.0 - strength); });
}

}  // namespace orv::image
