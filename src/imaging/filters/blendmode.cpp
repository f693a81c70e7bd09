#include "imaging/filters/blendmode.h"

#include "imaging/core/blendtable.h"

namespace orv::image {

namespace {

// Fades toward the blended value. The shift is arithmetic, so fading down
// floors: 255 toward 0 at weight 255 reaches 0, while 0 toward 255 stops at 254.
inline int mix(int base, int blended, int weight) { return base + (((blended - base) * weight) >> 8); }

}  // namespace

int blendChannel(int base, int top, int weight, const BlendTable* tables, int mode) {
  const auto t = static_cast<uchar>(top);
  const auto b = static_cast<uchar>(base);
  int blended;
  switch (mode) {
    case BlendReplace: return top;
    case BlendAdd: blended = base + top > 255 ? 255 : base + top; break;
    case BlendColorBurn: blended = tables->colorBurn(t, b); break;
    case BlendColorDodge: blended = tables->colorDodge(t, b); break;
    case BlendDarken: blended = tables->darken(t, b); break;
    case BlendDifference: blended = tables->difference(t, b); break;
    case BlendExclusion: blended = tables->exclusion(t, b); break;
    case BlendHardLight: blended = tables->hardLight(t, b); break;
    case BlendLighten: blended = tables->lighten(t, b); break;
    case BlendMultiply: blended = tables->multiply(t, b); break;
    case BlendOverlay: blended = tables->overlay(t, b); break;
    case BlendScreen: blended = tables->screen(t, b); break;
    case BlendSoftLight: blended = tables->softLight(t, b); break;
    // Normal, and any value from outside the library that is not a mode:
    // a jump past the fourteen entries would run arbitrary code.
    default: blended = top; break;
  }
  return mix(base, blended, weight);
}

}  // namespace orv::image
