/*
 * Builds lookup tables first, then lets workers recolour separate bands of pixels with integer
 * blending and, if the saturation is not 1, a round trip through HSV. prepare() has to finish
 * before renderSlice() runs, because the slices index the contrast and reciprocal tables, which
 * hold zeros until then. Slices write no member, so they share these tables without locking. The
 * renderer keeps only a pointer to the blend tables, so those must outlive it.
 */
#include "imaging/filters/bleachbypass.h"

#include "imaging/core/unitmath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>

#include "imaging/core/chaindata.h"
#include "imaging/core/ovimageprocessor.h"
#include "imaging/filters/pixelband.h"
#include "imaging/filters/blendmode.h"

namespace orv::image {

namespace {

// A sixtieth written as this decimal, not exactly 1/60: the hue sector and
// its fraction follow it.
constexpr double kSixtieth = 0.016666666666667;


}  // namespace

BleachBypassRenderer::BleachBypassRenderer(double contrast, double saturation, double strength,
                                           const BlendTable* tables)
    : contrast_(contrast), saturation_(saturation), strength_(strength), tables_(tables) {}

void BleachBypassRenderer::prepare(OvAbstractImage* /*source*/) {
  if (tables_ == nullptr) {
    // Without the overlay table the workers could only skip their bands.
    throw std::invalid_argument("Bleach bypass needs blend tables");
  }
  // Contrast in steps of 1/256, pivoting on 127: 1.5 gives k = 384, so 200 maps to 127 + 384 x 73
  // / 256 = 236, while 1.0 maps every value to itself. The limit on k keeps the product below
  // inside an int.
  const int k = clampToInt(std::trunc(contrast_ * 256.0), -(1 << 20), 1 << 20);
  for (int i = 0; i < 256; ++i) {
    contrastTable_[i] = static_cast<uchar>(std::clamp(127 + (k * (i - 127)) / 256, 0, 255));
  }
  reciprocal_[0] = 0.0;
  for (int i = 1; i < 256; ++i) {
    reciprocal_[i] = 1.0 / i;
  }
}

void BleachBypassRenderer::renderSlice(OvAbstractImage* source, OvAbstractImage* destination, uchar threadIndex,
                                       uchar threadCount) {
  PixelBand band;
  if (tables_ == nullptr || !pixelBand(source, destination, threadIndex, threadCount, band)) {
    return;
  }
  const int weight = clampToInt(strength_ * 255.0, 0, 255);
  const bool keepSaturation = saturation_ == 1.0;
  const uchar* in = pixelData(*source);
  uchar* out = pixelData(*destination);

  for (std::int64_t i = band.begin; i < band.end; ++i) {
    const uchar* p = in + i * 4;
    const int b = p[0];
    const int g = p[1];
    const int r = p[2];
    const uchar alpha = p[3];
    const int grey = contrastTable_[(b + g + r) / 3];
    int nb = blendChannel(b, grey, weight, tables_, BlendOverlay);
    int ng = blendChannel(g, grey, weight, tables_, BlendOverlay);
    int nr = blendChannel(r, grey, weight, tables_, BlendOverlay);

    if (!keepSaturation) {
      const int v = std::max(nr, std::max(ng, nb));
      const int m = std::min(nr, std::min(ng, nb));
      const double s = v > 0 ? (v - m) * reciprocal_[v] : 0.0;
      double h = 0.0;
      // A nonzero s means v > m, so the reciprocal index is at least 1.
      if (s != 0.0) {
        const double inverse = reciprocal_[v - m];
        if (nr == v) {
          h = (ng - nb) * inverse;
        } else if (ng == v) {
          h = (nb - nr) * inverse + 2.0;
        } else {
          h = (nr - ng) * inverse + 4.0;
        }
        h *= 60.0;
        if (h < 0.0) {
          h += 360.0;
        }
      }
      double s2 = s * saturation_;
      // Grey pixels and saturation 0 take the largest channel, not the mean: 200, 100, 50 becomes
      // 200 in all three.
      if (!(s2 > 0.0)) {
        nr = ng = nb = v;
      } else {
        // Saturation may be up to 2; without the cap 1 - s2 would turn negative.
        if (s2 > 1.0) {
          s2 = 1.0;
        }
        if (h == 360.0) {
          h = 0.0;
        }
        // Red 200, green 100, blue 50 at saturation 0.5: s2 = 0.375 and h = 20, so sector 0 with f
        // near 1/3 gives about 200, 150, 125.
        const double h6 = h * kSixtieth;
        const int sector = clampToInt(h6, 0, 5);
        const double f = h6 - sector;
        const int pv = clampToInt((1.0 - s2) * v, 0, 255);
        const int qv = clampToInt((1.0 - f * s2) * v, 0, 255);
        const int tv = clampToInt((1.0 - (1.0 - f) * s2) * v, 0, 255);
        switch (sector) {
          case 0: nr = v; ng = tv; nb = pv; break;
          case 1: nr = qv; ng = v; nb = pv; break;
          case 2: nr = pv; ng = v; nb = tv; break;
          case 3: nr = pv; ng = qv; nb = v; break;
          case 4: nr = tv; ng = pv; nb = v; break;
          default: nr = v; ng = pv; nb = qv; break;
        }
      }
    }
    // The pixel's four bytes were read before this write, so source and destination may share
    // memory.
    uchar* o = out + i * 4;
    o[0] = static_cast<uchar>(nb);
    o[1] = static_cast<uchar>(ng);
    o[2] = static_cast<uchar>(nr);
    o[3] = alpha;
  }
}

int OvImageProcessor::addBleachBypass(double contrast, double saturation, double strength) {
  if (!inRange(contrast, 0.0, 2.0) || !inRange(saturation, 0.0, 2.0) || !inRange(strength, 0.0, 1.0)) {
    return kOvOutOfRange;
  }
  return d->add([&] { return std::make_shared<BleachBypassRenderer>(contrast, saturation, strength, d->tables); });
}

}  // namespace orv::image
