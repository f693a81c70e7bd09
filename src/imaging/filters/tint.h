#pragma once

#include <array>

#include "imaging/core/abstractrenderer.h"
#include "imaging/core/ovimage8.h"

namespace orv::image {

// The toning palettes, as the effect panel names them.
enum TintType : int {
  TintBlackAndWhite = 0,
  TintSepia = 1,
  TintBronze = 2,
  TintCyanotype = 3,
  TintEmerald = 4,
  TintGold = 5,
  TintPalladium = 6,
  TintPlatinum = 7,
  TintPlatinumPalladium = 8,
  TintSelenium = 9,
  TintSilver = 10,
};

// Maps each pixel's grey level through a toning palette and mixes the result
// with the source colour. Types outside 0..10 tone as sepia.
class TintRenderer : public AbstractRenderer {
public:
  // One palette entry, red, green, blue.
  using PaletteEntry = std::array<uchar, 3>;
  using Palette = std::array<PaletteEntry, 256>;

  // sourceWeight = 1 - strength.
  TintRenderer(int tintType, double sourceWeight);

  int mode() const override { return 0; }
  void prepare(OvAbstractImage* source) override;
  void renderSlice(OvAbstractImage* source, OvAbstractImage* destination, uchar threadIndex,
                   uchar threadCount) override;

  int tintType() const { return tintType_; }
  double sourceWeight() const { return sourceWeight_; }

  // The stored palette of a type 2..10, indexed by grey level.
  static const Palette& storedPalette(int tintType);

private:
  int tintType_;
  double sourceWeight_;
  // Blue, green, red for each grey level.
  std::array<std::array<uchar, 3>, 256> sepiaTable_{};
  // greyTable_[B + G + R] is the grey level of a pixel.
  std::array<uchar, 768> greyTable_{};
};

}  // namespace orv::image
