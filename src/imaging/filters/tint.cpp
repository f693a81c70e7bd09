/*
 * Tones an image by reducing each pixel to a grey level, looking that level up in a colour table
 * and mixing the result with the source colour. Nine palettes are expanded from a few knots at
 * compile time, while sepia has a table of its own. The prepare step fills the grey and sepia
 * tables, so it has to run before renderSlice reads them. Slices only read those shared tables,
 * and each works on its own band of pixels. The chain entry point turns a strength into the source
 * weight that the renderer stores.
 */
#include "imaging/filters/tint.h"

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


// Row p of kKnotColor belongs to type p + 2, so the rows must stay in the order of the enum.
constexpr int kFirstStoredType = TintBronze;
constexpr int kStoredTypes = 9;
constexpr int kKnots = 9;

// The grey levels at which each stored palette is given.
constexpr int kKnotGrey[kKnots] = {0, 32, 64, 96, 128, 160, 192, 224, 255};

// Each stored palette at its knots, red, green, blue; the entries between
// them are interpolated linearly and rounded to the nearest byte, so that
// the tones run smoothly and every knot is met exactly.
constexpr uchar kKnotColor[kStoredTypes][kKnots][3] = {
    // Bronze
    {{0, 0, 0}, {40, 31, 16}, {79, 62, 36}, {117, 92, 61}, {149, 124, 93}, {181, 156, 125}, {214, 188, 155},
     {239, 221, 199}, {255, 255, 255}},
    // Cyanotype
    {{0, 0, 0}, {21, 33, 57}, {40, 70, 98}, {61, 106, 139}, {92, 138, 174}, {125, 170, 203}, {160, 201, 231},
     {202, 230, 252}, {255, 255, 255}},
    // Emerald
    {{0, 0, 0}, {33, 33, 25}, {65, 66, 48}, {99, 98, 78}, {131, 130, 110}, {163, 162, 142}, {195, 194, 174},
     {227, 225, 212}, {255, 255, 255}},
    // Gold
    {{0, 0, 0}, {38, 32, 18}, {72, 64, 43}, {107, 95, 73}, {138, 129, 98}, {174, 159, 128}, {206, 192, 155},
     {239, 225, 178}, {255, 255, 255}},
    // Palladium
    {{0, 0, 0}, {38, 31, 23}, {79, 60, 45}, {111, 92, 77}, {145, 124, 105}, {177, 156, 137}, {210, 188, 167},
     {235, 221, 208}, {255, 255, 255}},
    // Platinum
    {{0, 0, 0}, {38, 31, 23}, {71, 63, 52}, {102, 96, 80}, {132, 129, 114}, {163, 162, 142}, {196, 193, 178},
     {227, 224, 215}, {255, 255, 255}},
    // PlatinumPalladium
    {{0, 0, 0}, {33, 32, 30}, {64, 65, 59}, {96, 98, 87}, {127, 131, 116}, {160, 164, 141}, {196, 195, 165},
     {228, 228, 194}, {255, 255, 255}},
    // Selenium
    {{0, 0, 0}, {46, 26, 28}, {77, 58, 62}, {104, 92, 96}, {136, 124, 128}, {168, 156, 160}, {200, 188, 192},
     {232, 220, 224}, {255, 255, 255}},
    // Silver
    {{0, 0, 0}, {29, 33, 36}, {58, 67, 66}, {89, 99, 100}, {121, 131, 132}, {154, 163, 162}, {188, 194, 194},
     {223, 225, 224}, {255, 255, 255}},
};

// floor(numerator / denominator) for a positive denominator.
constexpr int floorDiv(int numerator, int denominator) {
  // Division truncates toward zero, so a negative inexact quotient needs one less: -7 / 2 gives
  // -3, and the floor is -4.
  const int q = numerator / denominator;
  return (numerator % denominator != 0 && numerator < 0) ? q - 1 : q;
}

constexpr std::array<TintRenderer::Palette, kStoredTypes> buildPalettes() {
  std::array<TintRenderer::Palette, kStoredTypes> palettes{};
  for (int p = 0; p < kStoredTypes; ++p) {
    for (int k = 0; k + 1 < kKnots; ++k) {
      const int g0 = kKnotGrey[k];
      const int g1 = kKnotGrey[k + 1];
      const int span = g1 - g0;
      // Both ends are included, so an inner knot is written by two segments, each time with the
      // same value.
      for (int grey = g0; grey <= g1; ++grey) {
        for (int c = 0; c < 3; ++c) {
          const int v0 = kKnotColor[p][k][c];
          const int v1 = kKnotColor[p][k + 1][c];
          // Nearest, halves rounded up.
          const int value = v0 + floorDiv(2 * (v1 - v0) * (grey - g0) + span, 2 * span);
          // Bronze red runs from 0 to 40 over greys 0 to 32: at grey 10 the exact value is 12.5,
          // and (800 + 32) / 64 gives 13.
          palettes[p][grey][c] = static_cast<uchar>(value);
        }
      }
    }
  }
  return palettes;
}

// Built by the compiler: constant data, no initialisation at run time.
constexpr std::array<TintRenderer::Palette, kStoredTypes> kStoredPalettes = buildPalettes();

}  // namespace

const TintRenderer::Palette& TintRenderer::storedPalette(int tintType) {
  // The clamp keeps the index inside the table for other callers: types below 2 get Bronze and
  // types above 10 get Silver.
  const int index = std::clamp(tintType, kFirstStoredType, kFirstStoredType + kStoredTypes - 1) - kFirstStoredType;
  return kStoredPalettes[index];
}

TintRenderer::TintRenderer(int tintType, double sourceWeight) : tintType_(tintType), sourceWeight_(sourceWeight) {}

void TintRenderer::prepare(OvAbstractImage* /*source*/) {
  // Three bytes add up to at most 765, and the truncated third of even the last index, 767, is
  // 255, so each entry fits a byte.
  for (int i = 0; i < 768; ++i) {
    greyTable_[i] = static_cast<uchar>(i / 3);
  }
  // Sepia: blue and green lifted off black, red raised and clipped early,
  // so that the highlights turn cream rather than white.
  for (int e = 0; e < 256; ++e) {
    sepiaTable_[e][0] = static_cast<uchar>(std::max(30, e - 33));
    // The cut at 236 prevents a wrap: 235 + 20 is still 255, but 236 + 20 would be stored as 0.
    // Red needs the same cut at 203.
    sepiaTable_[e][1] = static_cast<uchar>(e >= 236 ? 255 : std::max(30, e + 20));
    sepiaTable_[e][2] = static_cast<uchar>(e >= 203 ? 255 : e + 53);
  }
}

void TintRenderer::renderSlice(OvAbstractImage* source, OvAbstractImage* destination, uchar threadIndex,
                               uchar threadCount) {
  PixelBand band;
  if (!pixelBand(source, destination, threadIndex, threadCount, band)) {
    return;
  }
  const bool stored = tintType_ >= kFirstStoredType && tintType_ < kFirstStoredType + kStoredTypes;
  // The pointer stays null for black and white, sepia and unknown types; the last two then share
  // the final branch of the loop.
  const Palette* palette = stored ? &storedPalette(tintType_) : nullptr;
  const uchar* in = pixelData(*source);
  uchar* out = pixelData(*destination);
  for (std::int64_t i = band.begin; i < band.end; ++i) {
    const uchar* p = in + i * 4;
    const int e = greyTable_[p[0] + p[1] + p[2]];
    int tone[3];  // blue, green, red
    if (tintType_ == TintBlackAndWhite) {
      tone[0] = tone[1] = tone[2] = e;
    } else if (palette != nullptr) {
      // Palette entries are red first while pixels are blue first, hence the swapped indexes.
      const PaletteEntry& entry = (*palette)[e];
      tone[0] = entry[2];
      tone[1] = entry[1];
      tone[2] = entry[0];
    } else {
      tone[0] = sepiaTable_[e][0];
      tone[1] = sepiaTable_[e][1];
      tone[2] = sepiaTable_[e][2];
    }
    uchar* o = out + i * 4;
    // Alpha and colour are read before the first write, so a pixel may be toned in place.
    const uchar alpha = p[3];
    const int colour[3] = {p[0], p[1], p[2]};
    for (int c = 0; c < 3; ++c) {
      const double t = tone[c];
      // Weight 0 gives the pure tone and weight 1 the source: tone 100, colour 200 and weight 0.25
      // give 100 + 100 x 0.25 = 125.
      o[c] = static_cast<uchar>(clampToInt(t + (colour[c] - t) * sourceWeight_, 0, 255));
    }
    o[3] = alpha;
  }
}

int OvImageProcessor::addTint(int type, double strength) {
  // Only the strength is checked; an unknown type is accepted and toned as sepia.
  if (!inRange(strength, 0.0, 1.0)) {
    return kOvOutOfRange;
  }
  return d->add([&] { return std::make_shared<TintRenderer>(type, 1.0 - strength); });
}

}  // namespace orv::image
