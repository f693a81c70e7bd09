/*
 * Strengthens dominant colours by darkening the channels beside them. For each pixel,
 * renderSlice() measures how far every channel rises above the mean of the other two, looks that
 * up in the channel's curve and scales the other two channels by the result. The curves depend
 * only on the strengths and are filled by prepare(), which must run first.
 */
#include "imaging/filters/threestripcolor.h"

#include "imaging/core/unitmath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "imaging/core/chaindata.h"
#include "imaging/core/ovimageprocessor.h"
#include "imaging/filters/pixelband.h"

namespace orv::image {

namespace {


// Values below the strength's byte go to 0, the rest stretch over 0..255.
void fillCurve(std::array<int, 256>& curve, double strength) {
  // The limit of 255 keeps the divisor at 1 or more. With e = 128 the factor is 2, so 128 maps to
  // 0, 200 to 144 and 255 to 254; with e = 0 the curve is the identity.
  const int e = clampToInt(strength * 255.0, 0, 255);
  const double factor = 256.0 / (256 - e);
  for (int i = 0; i < 256; ++i) {
    curve[i] = i < e ? 0 : clampToInt((i - e) * factor, 0, 255);
  }
}

// Own 200 beside 100 and 51 gives 200 - 75 = 125; a channel below the mean of the others gives 0.
int excess(int own, int other1, int other2) { return std::clamp(own - ((other1 + other2) >> 1), 0, 255); }

}  // namespace

ThreeStripColorRenderer::ThreeStripColorRenderer(double redStrength, double greenStrength, double blueStrength)
    : redStrength_(redStrength), greenStrength_(greenStrength), blueStrength_(blueStrength) {}

void ThreeStripColorRenderer::prepare(OvAbstractImage* /*source*/) {
  fillCurve(redCurve_, redStrength_);
  fillCurve(greenCurve_, greenStrength_);
  fillCurve(blueCurve_, blueStrength_);
}

void ThreeStripColorRenderer::renderSlice(OvAbstractImage* source, OvAbstractImage* destination,
                                          uchar threadIndex, uchar threadCount) {
  PixelBand band;
  if (!pixelBand(source, destination, threadIndex, threadCount, band)) {
    return;
  }
  const uchar* in = pixelData(*source);
  uchar* out = pixelData(*destination);
  for (std::int64_t i = band.begin; i < band.end; ++i) {
    const uchar* p = in + i * 4;
    // All four bytes are read before any is written, so source and destination may be the same
    // image.
    const int b = p[0];
    const int g = p[1];
    const int r = p[2];
    const uchar alpha = p[3];
    // The index is inverted: a grey pixel reads entry 255, and a strong excess reads a low entry
    // that darkens the other two channels.
    const int fR = redCurve_[255 - excess(r, g, b)];
    const int fG = greenCurve_[255 - excess(g, b, r)];
    const int fB = blueCurve_[255 - excess(b, g, r)];
    uchar* o = out + i * 4;
    // Two curve values of at most 255 each: >> 9 keeps the result a byte.
    o[0] = static_cast<uchar>((b * (fR + fG)) >> 9);
    // Each channel is scaled by the curves of the other two, never by its own. Even at full curve
    // values, 200 becomes (200 x 510) >> 9 = 199.
    o[1] = static_cast<uchar>((g * (fR + fB)) >> 9);
    o[2] = static_cast<uchar>((r * (fG + fB)) >> 9);
    o[3] = alpha;
  }
}

int OvImageProcessor::addThreeStripColor(double red, double green, double blue) {
  if (!inRange(red, 0.0, 1.0) || !inRange(green, 0.0, 1.0) || !inRange(blue, 0.0, 1.0)) {
    return kOvOutOfRange;
  }
  return d->add([&] { return std::make_shared<ThreeStripColorRenderer>(red, green, blue); });
}

}  // namespace orv::image
