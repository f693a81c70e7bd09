#include "imaging/filters/leavecolor.h"

#include "imaging/core/unitmath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "imaging/core/chaindata.h"
#include "imaging/core/colorspace.h"
#include "imaging/core/ovimageprocessor.h"

namespace orv::image {

namespace {

// 1/255 rounded to single precision, so that byte -> share -> byte is exact.
// 1/sqrt(3): the RGB distance from black to white becomes 1.
constexpr float kUnitDiagonal = 0.57735026f;
// A zero edge would divide by zero; this makes it a hard edge instead.
constexpr float kMinEdge = 0.0001f;

uchar unitToByte(float unit) { return static_cast<uchar>(clampToInt(unitOrZero(unit) * 255.0f, 0, 255)); }

// Everything one pixel needs from the settings, in single precision.
struct Params {
  float targetBlue, targetGreen, targetRed;
  float tolerance, edge, keep;
  int colorMatch;
  int composite;
  bool invert;
};

Params paramsOf(const LeaveColorSettings& s) {
  Params p;
  p.targetBlue = s.blue * kByteToUnit;
  p.targetGreen = s.green * kByteToUnit;
  p.targetRed = s.red * kByteToUnit;
  p.tolerance = static_cast<float>(s.tolerance) * kPercent;
  p.edge = static_cast<float>(s.edgeSoftness) * kPercent;
  p.keep = 1.0f - static_cast<float>(s.blendWithOriginal) * kPercent;
  p.colorMatch = s.colorMatch;
  p.composite = s.composite;
  p.invert = s.invert;
  return p;
}

void leaveColorPixel(const Params& p, const uchar* in, uchar* out) {
  const float b = in[0] * kByteToUnit;
  const float g = in[1] * kByteToUnit;
  const float r = in[2] * kByteToUnit;
  const float a = in[3] * kByteToUnit;

  float l;
  if (p.colorMatch == LeaveColorMatchRgb) {
    const float dg = g - p.targetGreen;
    const float db = b - p.targetBlue;
    const float dr = r - p.targetRed;
    l = std::sqrt(dg * dg + db * db + dr * dr) * kUnitDiagonal;
  } else {
    // Blue goes in as the first component: greys get hue 0 and so match a
    // pure blue colour to leave. The target's hue is recomputed per pixel.
    const GLSL::vec3 target = rgbToHsl(GLSL::vec3{p.targetBlue, p.targetGreen, p.targetRed});
    const GLSL::vec3 pixel = rgbToHsl(GLSL::vec3{b, g, r});
    const float m = std::fabs(target.x - pixel.x);
    l = 2.0f * std::min(m, 1.0f - m);
  }

  float o = unitOrZero((l - p.tolerance) / std::max(p.edge, kMinEdge));
  if (p.invert) {
    o = 1.0f - o;
  }

  float u;
  switch (p.composite) {
    case LeaveColorCompositeIntensity: u = (g + b + r) * 0.3f; break;
    case LeaveColorCompositeLightness: u = (std::max(b, std::max(g, r)) + std::min(b, std::min(g, r))) * 0.5f; break;
    case LeaveColorCompositeLuminosity: u = r * 0.3f + g * 0.59f + b * 0.11f; break;
    default: u = 0.0f; break;
  }

  const float keep = p.keep;
  const float c[3] = {b, g, r};
  for (int ch = 0; ch < 3; ++ch) {
    const float v = (1.0f - keep) * c[ch] + keep * ((1.0f - o) * c[ch] + o * u);
    out[ch] = unitToByte(v);
  }
  out[3] = unitToByte(a);
}

}  // namespace

LeaveColorRenderer::LeaveColorRenderer(const LeaveColorSettings& settings) : settings_(settings) {}

void LeaveColorRenderer::render(OvAbstractImage* source, OvAbstractImage* destination) {
  if (source == nullptr || destination == nullptr || source->pixelType() != kPixelType8 ||
      destination->width() != source->width() || destination->height() != source->height()) {
    return;
  }
  const int pixels = source->width() * source->height();
  if (pixels <= 0) {
    return;
  }
  const Params params = paramsOf(settings_);
  const uchar* in = pixelData(*source);
  uchar* out = pixelData(*destination);
  ThreadedForLoop(
      pixels, static_cast<unsigned>(workerCount()),
      [&params, in, out](int i) { leaveColorPixel(params, in + std::size_t(i) * 4, out + std::size_t(i) * 4); },
      true);
}

int OvImageProcessor::addLeaveColor(const LeaveColorSettings& settings) {
  return d->add([&] { return std::make_shared<LeaveColorRenderer>(settings); });
}

}  // namespace orv::image
