/*
 * Fills the lookup tables behind the blend arithmetic, one whole table at a time. The constructor
 * builds them all when precompute is set; otherwise the first lookup that finds a built flag unset
 * triggers build(). The byte tables take their entries from byteFormula(), and once a table is
 * built its lookups only read the shared data block.
 */
#include "imaging/core/blendtable.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <limits>

namespace orv::image {

namespace {

// Double results are limited to 0..255 and truncated toward zero.
uchar clampTrunc(double v) { return static_cast<uchar>(std::clamp(v, 0.0, 255.0)); }

// Each formula is evaluated in exactly this order: the truncation of the
// double results is part of the tables (multiply(147, 85) is 48, not 49).
// Hard light picks its branch by the top value, overlay by the base.
uchar lightEntry(int t, int b, bool lowBranch) {
  if (lowBranch) {
    return clampTrunc((((t / 255.0) * b) / 255.0) * 255.0 * 2.0);
  }
  // The low formula mirrored on the inverted values: t = 200, b = 100 gives 255 - 66.86, stored as
  // 188.
  return clampTrunc(255.0 - (((((255 - t) / 255.0) * (255 - b)) / 255.0) * 255.0 * 2.0));
}

uchar byteFormula(BlendTable::Id id, int t, int b) {
  switch (id) {
    case BlendTable::MultiplyAlpha:
      return static_cast<uchar>(static_cast<float>(b) * (static_cast<float>(t) / 255.0f));
    case BlendTable::ColorBurn:
      // The dividend is never positive and integer division truncates toward zero, so the result
      // rounds up: t = 128, b = 200 gives 255 - 109 = 146. Testing t for 0 keeps the division
      // defined.
      return t == 0 ? 0 : static_cast<uchar>(std::clamp(255 + (255 * b - 65025) / t, 0, 255));
    case BlendTable::ColorDodge:
      return t == 255 ? 255 : static_cast<uchar>(std::min(255, (255 * b) / (255 - t)));
    case BlendTable::Darken: return static_cast<uchar>(std::min(t, b));
    case BlendTable::Difference: return static_cast<uchar>(std::abs(t - b));
    case BlendTable::Exclusion: return static_cast<uchar>(t + b - (2 * t * b) / 255);
    case BlendTable::HardLight: return lightEntry(t, b, t < 128);
    case BlendTable::Lighten: return static_cast<uchar>(std::max(t, b));
    case BlendTable::Multiply: return clampTrunc(((b * (t / 255.0)) / 255.0) * 255.0);
    case BlendTable::Overlay: return lightEntry(t, b, b < 128);
    case BlendTable::Screen:
      return clampTrunc(255.0 - (((255 - b) * ((255 - t) / 255.0)) / 255.0) * 255.0);
    case BlendTable::SoftLight: {
      const double m = static_cast<double>(t * b) / 255.0;
      // The screen value less the multiply value m; the base then weights it. For t = 255, b =
      // 100, m is 100 and s is 155, which gives 160 after truncation.
      const double s = 255.0 - static_cast<double>((255 - t) * (255 - b)) / 255.0 - m;
      return clampTrunc((s * b) / 255.0 + m);
    }
    default: return 0;
  }
}

}  // namespace

BlendTable::BlendTable(bool precompute) : data(std::make_unique<BlendTableData>()) {
  std::fill(std::begin(data->built), std::end(data->built), false);
  if (precompute) {
    for (int id = 0; id < TableCount; ++id) {
      build(static_cast<Id>(id));
    }
  }
}

BlendTable::~BlendTable() = default;

void BlendTable::build(Id id) const {
  switch (id) {
    case ScreenInt:
      for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
          // Unlike the truncated byte tables, this one rounds to nearest: a = b = 128 gives
          // 191.75, stored as 192.
          const float s = static_cast<float>(b * (255 - a)) / 255.0f + static_cast<float>(a);
          data->screenInt[a * 256 + b] = static_cast<int>(static_cast<double>(s) + 0.5);
        }
      }
      break;
    case UnitFloat:
      for (int v = 0; v < 256; ++v) {
        data->unitFloat[v] = static_cast<float>(v) / 255.0f;
      }
      break;
    case Reciprocal:
      data->reciprocal[0] = std::numeric_limits<float>::infinity();
      for (int v = 1; v < 256; ++v) {
        data->reciprocal[v] = 1.0f / static_cast<float>(v);
      }
      break;
    default:
      for (int t = 0; t < 256; ++t) {
        for (int b = 0; b < 256; ++b) {
          data->bytes[id][t * 256 + b] = byteFormula(id, t, b);
        }
      }
      break;
  }
  // Set last, when every entry is written, because ensure() skips the build from then on.
  data->built[id] = true;
}

}  // namespace orv::image
