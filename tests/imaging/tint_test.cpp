/*
 * Checks a filter that reduces a pixel to its grey level, gives it the toned colour for that level
 * and mixes this with the source by a strength from 0 to 1. Most tests run a pixel or an image
 * through a chain, with one helper for the step and one for grey input. The palette tests split
 * the work: one compares rendered pixels at nine grey levels, the other reads the stored tables to
 * cover the levels between. Palette entries are red first, pixels blue first.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>

#include "colortest.h"
#include "imaging/filters/tint.h"

namespace orv::image {
namespace {

using namespace test;

// The type is a plain int so that tests can also pass values outside the known types, such as 42
// or -1.
AddStep tint(int type, double strength) {
  return [=](OvImageProcessor& chain) { return chain.addTint(type, strength); };
}

// Equal channels average to v itself, so the input picks the tone for exactly that level; alpha
// 200 must come through unchanged.
Bgra grey(int v) { return {uchar(v), uchar(v), uchar(v), 200}; }

TEST(Tint, BlackAndWhiteAndSepia) {
  // Grey level (50 + 100 + 200) / 3 = 116.
  EXPECT_EQ(processedPixel({50, 100, 200, 7}, tint(TintBlackAndWhite, 1)), (Bgra{116, 116, 116, 7}));
  // Sepia at grey 0: (R, G, B) = (53, 30, 30); at 255: (255, 255, 222).
  EXPECT_EQ(processedPixel(grey(0), tint(TintSepia, 1)), (Bgra{30, 30, 53, 200}));
  EXPECT_EQ(processedPixel(grey(255), tint(TintSepia, 1)), (Bgra{222, 255, 255, 200}));
  // Types outside 0..10 tone as sepia.
  for (int type : {11, 42, -1}) {
    EXPECT_EQ(processedPixel(grey(0), tint(type, 1)), (Bgra{30, 30, 53, 200})) << type;
  }
}

TEST(Tint, StrengthMixesWithTheSource) {
  auto source = noiseImage(11, 7, 23, false);
  // At strength 0 the gold tone must drop out entirely, so the whole image is compared byte for
  // byte.
  EXPECT_EQ(bytesOf(*processed(source, tint(TintGold, 0))), bytesOf(*source));
  // Type 42 at half strength: sepia at grey 100 is (R, G, B) = (153, 120, 67),
  // halfway to 100 and truncated: (126, 110, 83).
  EXPECT_EQ(processedPixel(grey(100), tint(42, 0.5)), (Bgra{83, 110, 126, 200}));
}

TEST(Tint, StoredPalettesMeetEveryGivenRow) {
  constexpr int kGreys[9] = {0, 32, 64, 96, 128, 160, 192, 224, 255};
  // (red, green, blue) of types 2..10 at each of those greys.
  constexpr std::array<std::array<std::array<int, 3>, 9>, 9> kRows = {{
      {{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
      {{{40, 31, 16}, {21, 33, 57}, {33, 33, 25}, {38, 32, 18}, {38, 31, 23}, {38, 31, 23}, {33, 32, 30},
        {46, 26, 28}, {29, 33, 36}}},
      {{{79, 62, 36}, {40, 70, 98}, {65, 66, 48}, {72, 64, 43}, {79, 60, 45}, {71, 63, 52}, {64, 65, 59},
        {77, 58, 62}, {58, 67, 66}}},
      {{{117, 92, 61}, {61, 106, 139}, {99, 98, 78}, {107, 95, 73}, {111, 92, 77}, {102, 96, 80}, {96, 98, 87},
        {104, 92, 96}, {89, 99, 100}}},
      {{{149, 124, 93}, {92, 138, 174}, {131, 130, 110}, {138, 129, 98}, {145, 124, 105}, {132, 129, 114},
        {127, 131, 116}, {136, 124, 128}, {121, 131, 132}}},
      {{{181, 156, 125}, {125, 170, 203}, {163, 162, 142}, {174, 159, 128}, {177, 156, 137}, {163, 162, 142},
        {160, 164, 141}, {168, 156, 160}, {154, 163, 162}}},
      {{{214, 188, 155}, {160, 201, 231}, {195, 194, 174}, {206, 192, 155}, {210, 188, 167}, {196, 193, 178},
        {196, 195, 165}, {200, 188, 192}, {188, 194, 194}}},
      {{{239, 221, 199}, {202, 230, 252}, {227, 225, 212}, {239, 225, 178}, {235, 221, 208}, {227, 224, 215},
        {228, 228, 194}, {232, 220, 224}, {223, 225, 224}}},
      {{{255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255},
        {255, 255, 255}, {255, 255, 255}, {255, 255, 255}}},
  }};
  for (int type = TintBronze; type <= TintSilver; ++type) {
    for (int row = 0; row < 9; ++row) {
      // Columns start at TintBronze, so the type is shifted to index 0..8. Row 1, column 0 is
      // Bronze at grey 32: (40, 31, 16).
      const auto& rgb = kRows[row][type - TintBronze];
      // The table is red first and Bgra blue first, so that entry becomes {16, 31, 40, 200}.
      const Bgra expected{uchar(rgb[2]), uchar(rgb[1]), uchar(rgb[0]), 200};
      EXPECT_EQ(processedPixel(grey(kGreys[row]), tint(type, 1)), expected)
          << "type " << type << ", grey " << kGreys[row];
    }
  }
}

TEST(Tint, StoredPalettesRunSmoothlyBetweenTheRows) {
  // Between two given rows every entry lies between its neighbours' values
  // and steps by no more than the steepest slope of the segment, rounded up.
  for (int type = TintBronze; type <= TintSilver; ++type) {
    const TintRenderer::Palette& palette = TintRenderer::storedPalette(type);
    for (int e = 1; e < 256; ++e) {
      for (int c = 0; c < 3; ++c) {
        EXPECT_GE(palette[e][c], palette[e - 1][c]) << type << " " << e;
        // The steepest segment is the last one of type 5 in blue, from 178 at grey 224 to 255 at
        // grey 255: 77 / 31 = 2.48, hence the limit 3.
        EXPECT_LE(palette[e][c] - palette[e - 1][c], 3) << type << " " << e;
      }
    }
  }
  // Halfway between grey 0 and 32 of Bronze: (20, 15.5, 8), halves rounded up.
  const auto& entry = TintRenderer::storedPalette(TintBronze)[16];
  EXPECT_EQ(entry[0], 20);
  EXPECT_EQ(entry[1], 16);
  EXPECT_EQ(entry[2], 8);
}

TEST(Tint, AddChecksOnlyTheStrength) {
  auto image = solidImage(2, 2, {1, 2, 3, 4});
  OvImageProcessor chain(image, image, sharedTables(), OvDownsampleFull);
  EXPECT_EQ(chain.addTint(TintSepia, 1.5), kOvOutOfRange);
  EXPECT_EQ(chain.addTint(TintSepia, -0.01), kOvOutOfRange);
  EXPECT_EQ(chain.addTint(TintSepia, std::nan("")), kOvOutOfRange);
  // The three refusals must leave the chain empty. This is checked before the valid adds, which
  // bring the count to 3.
  EXPECT_EQ(chain.rendererCount(), 0);
  EXPECT_EQ(chain.addTint(42, 0.5), kOvSuccess);
  EXPECT_EQ(chain.addTint(TintSilver, 0), kOvSuccess);
  EXPECT_EQ(chain.addTint(TintBronze, 1), kOvSuccess);
  EXPECT_EQ(chain.rendererCount(), 3);
}

TEST(Tint, SameBytesAtEveryWorkerCount) {
  // Strength 0.75 brings the mix with the source into the comparison, not just the tone.
  expectSameAtEveryWorkerCount(noiseImage(27, 13, 29, false), tint(TintCyanotype, 0.75));
}

}  // namespace
}  // namespace orv::image
