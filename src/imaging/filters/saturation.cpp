/*
 * Takes each pixel apart into hue, saturation and largest component, scales the saturation and
 * builds the colour again from one of six hue sectors. The largest component is kept, so only the
 * other two move. prepare fills the reciprocal tables that replace divisions in renderSlice, and
 * it has to run first: with the tables still zero, every pixel would come out grey.
 */
#include "imaging/filters/saturation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "imaging/core/chaindata.h"
#include "imaging/core/ovimageprocessor.h"
#include "imaging/filters/pixelband.h"

namespace orv::image {

namespace {

constexpr double kMaxSaturation = 2.0;

}  // namespace

SaturationRenderer::SaturationRenderer(double saturation) : saturation_(saturation) {}

void SaturationRenderer::prepare(OvAbstractImage* /*source*/) {
  for (int i = -255; i <= 255; ++i) {
    // The zero entry becomes infinity in IEEE arithmetic; a zero difference makes s zero, which
    // skips the hue lookups.
    reciprocalOfDifference_[i + 255] = 1.0 / double(i);
  }
  for (int i = 0; i < 256; ++i) {
    reciprocalOfValue_[i] = 1.0 / double(i);
  }
}

void SaturationRenderer::renderSlice(OvAbstractImage* source, OvAbstractImage* destination, uchar threadIndex,
                                     uchar threadCount) {
  PixelBand band;
  if (!pixelBand(source, destination, threadIndex, threadCount, band)) {
    return;
  }
  const std::int64_t begin = 4 * band.begin;
  const std::int64_t end = 4 * band.end;
  const uchar* in = pixelData(*source);
  uchar* out = pixelData(*destination);
  // Shifted by 255 so that the difference itself is the index.
  const double* reciprocalOfDifference = reciprocalOfDifference_.data() + 255;

  for (std::int64_t i = begin; i < end; i += 4) {
    const int b = in[i];
    const int g = in[i + 1];
    const int r = in[i + 2];
    const uchar a = in[i + 3];
    int outR = r;
    int outG = g;
    int outB = b;

    const int max = std::max(r, std::max(g, b));
    const int min = std::min(r, std::min(g, b));
    // Black has max 0, and 0 times the infinite entry would be NaN.
    const double s = max > 0 ? double(max - min) * reciprocalOfValue_[max] : 0.0;
    double hue = -1.0;
    if (s != 0.0) {
      const int difference = max - min;
      // Ties go to red, then green.
      if (r == max) {
        hue = double(g - b) * reciprocalOfDifference[difference];
      } else if (g == max) {
        hue = double(b - r) * reciprocalOfDifference[difference] + 2.0;
      } else {
        hue = double(r - g) * reciprocalOfDifference[difference] + 4.0;
      }
      hue *= 60.0;
      // Red largest with blue above green gives a negative angle: -20 becomes 340.
      if (hue < 0.0) {
        hue += 360.0;
      }
    }
    double scaled = s * saturation_;
    // Greys leave here unchanged, since their max is their own value; the negated test also
    // catches NaN.
    if (!(scaled > 0.0)) {
      outR = outG = outB = max;
    } else {
      if (scaled > 1.0) {
        scaled = 1.0;
      }
      if (hue == 360.0) {
        hue = 0.0;
      }
      const double h = hue / 60.0;
      const int k = clampToInt(std::trunc(h), -1, 6);
      const double f = h - double(k);
      const double v = double(max);
      // p is the smallest component, q falls across a sector and t rises. For red 128, green 64,
      // blue 0 at saturation 0.5: s = 1, scaled = 0.5, hue = 30, k = 0, f = 0.5, so p = 64, t = 96
      // and the result is 128, 96, 64.
      const int p = clampToInt(std::trunc((1.0 - scaled) * v), 0, 255);
      const int q = clampToInt(std::trunc((1.0 - f * scaled) * v), 0, 255);
      const int t = clampToInt(std::trunc((1.0 - (1.0 - f) * scaled) * v), 0, 255);
      switch (k) {
        case 0: outR = max; outG = t; outB = p; break;
        case 1: outR = q; outG = max; outB = p; break;
        case 2: outR = p; outG = max; outB = t; break;
        case 3: outR = p; outG = q; outB = max; break;
        case 4: outR = t; outG = p; outB = max; break;
        case 5: outR = max; outG = p; outB = q; break;
        default: break;  // the colour stays as it was
      }
    }
    out[i] = static_cast<uchar>(outB);
    out[i + 1] = static_cast<uchar>(outG);
    out[i + 2] = static_cast<uchar>(outR);
    out[i + 3] = a;
  }
}

// A refused value returns before d->add is called.
int OvImageProcessor::addSaturation(double saturation) {
  if (!(saturation >= 0.0 && saturation <= kMaxSaturation)) {  // NaN is refused too
    return kOvOutOfRange;
  }
  return d->add([&] { return std::make_shared<SaturationRenderer>(saturation); });
}

}  // namespace orv::image
