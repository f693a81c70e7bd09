/*
 * Gives each pixel one fixed hue and mixes the result with the source colour. Adding the filter
 * checks both numbers and turns the strength into the source's share, which the slices then only
 * read. Each slice handles its own band, so slices need no locking between them.
 */
#include "imaging/filters/huecolorize.h"

#include "imaging/core/unitmath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "imaging/core/chaindata.h"
#include "imaging/core/hslcolor.h"
#include "imaging/core/ovimageprocessor.h"
#include "imaging/filters/pixelband.h"

namespace orv::image {

namespace {


}  // namespace

HueColorizeRenderer::HueColorizeRenderer(double hue, double sourceWeight) : hue_(hue), sourceWeight_(sourceWeight) {}

void HueColorizeRenderer::renderSlice(OvAbstractImage* source, OvAbstractImage* destination, uchar threadIndex,
                                      uchar threadCount) {
  if (source == nullptr || destination == nullptr || threadCount == 0 || source->pixelType() != kPixelType8 ||
      destination->width() != source->width() || destination->height() != source->height()) {
    return;
  }
  // Widened before multiplying, so a large picture's pixel count does not overflow int.
  const PixelBand band = bandOfPixels(std::int64_t(source->width()) * source->height(), threadIndex, threadCount);
  const int hue = clampToInt(hue_, 0, 360);
  const uchar* in = pixelData(*source);
  uchar* out = pixelData(*destination);
  for (std::int64_t i = band.begin; i < band.end; ++i) {
    const uchar* p = in + i * 4;
    // The bytes lie blue first while the HSL model takes red first, so the order is turned here
    // and turned back by `2 - c` on writing.
    const uchar rgb[3] = {p[2], p[1], p[0]};
    HslColor hsl;
    HslColor::fromRgb(rgb, hsl);
    hsl.hue = hue;
    // Starts as the source: a grey (saturation 0) writes nothing and keeps it.
    uchar coloured[3] = {rgb[0], rgb[1], rgb[2]};
    hsl.toRgb(coloured);
    uchar* o = out + i * 4;
    for (int c = 0; c < 3; ++c) {
      const double c2 = coloured[c];
      // Source 200, coloured 100 and weight 0.25 give 100 + 100 x 0.25 = 125.
      o[2 - c] = static_cast<uchar>(clampToInt(c2 + (rgb[c] - c2) * sourceWeight_, 0, 255));
    }
    o[3] = p[3];
  }
}

int OvImageProcessor::addHueColorize(double hue, double strength) {
  if (!inRange(hue, 0.0, 360.0) || !inRange(strength, 0.0, 1.0)) {
    return kOvOutOfRange;
  }
  return d->add([&] { return std::make_shared<HueColorizeRenderer>(hue, 1.0 - strength); });
}

}  // namespace orv::image
