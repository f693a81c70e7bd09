#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "imaging/core/ovimage8.h"
#include "imaging/keyers/autochromakeycolorselector.h"
#include "testsupport.h"

namespace orv::image {
namespace {

using test::Bgra;
using Selector = AutoChromaKeyColorSelector;
using SelectorRgb = std::array<int, 3>;

// One row holding the given pixels.
OvImage8Ptr selectorRowOf(const std::vector<Bgra>& pixels) {
  auto image = std::make_shared<OvImage8>(static_cast<int>(pixels.size()), 1, kFormatBGRA, false);
  uchar* p = image->data();
  for (const Bgra& px : pixels) {
    *p++ = px.b;
    *p++ = px.g;
    *p++ = px.r;
    *p++ = px.a;
  }
  return image;
}

// `count` copies of each of the given pixels, one after the other.
OvImage8Ptr repeated(const std::vector<std::pair<Bgra, int>>& runs) {
  std::vector<Bgra> pixels;
  for (const auto& [px, count] : runs) {
    pixels.insert(pixels.end(), count, px);
  }
  return selectorRowOf(pixels);
}

// A studio shot: a noisy backdrop with a subject (face and dark clothes) in
// the middle.
OvImage8Ptr studioShot(int width, int height, Bgra backdrop, std::uint32_t seed) {
  auto image = test::solidImage(width, height, backdrop);
  std::uint32_t state = seed;
  auto noise = [&state] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<int>(state % 21) - 10;
  };
  auto jitter = [&](uchar v) { return static_cast<uchar>(std::clamp(v + noise(), 0, 255)); };
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uchar* p = image->data() + (std::int64_t(y) * width + x) * 4;
      const int dx = x - width / 2;
      const int dy = y - height / 3;
      Bgra px = backdrop;
      if (dx * dx + dy * dy < (width / 6) * (width / 6)) {
        px = {120, 150, 205, 255};  // skin
      } else if (y > height / 2 && std::abs(dx) < width / 4) {
        px = {40, 35, 45, 255};  // clothes
      }
      p[0] = jitter(px.b);
      p[1] = jitter(px.g);
      p[2] = jitter(px.r);
    }
  }
  return image;
}

int detect(const OvImage8& image, int threads) {
  int backdrop = -1;
  Selector::detectBackdrop(image, threads, &backdrop);
  return backdrop;
}

SelectorRgb keyColor(const OvImage8& image, int threads) {
  uchar rgb[3] = {0, 0, 0};
  Selector::selectKeyColor(image, threads, rgb);
  return {rgb[0], rgb[1], rgb[2]};
}

TEST(AutoChromaKeyColorSelector, CountingEightAtATimeGivesTheOnePixelCounts) {
  // Noise, more pixels than the lane counters take before they are added up,
  // then every mix of the channel extremes and their neighbours, so that the
  // ties between green, blue and red fall in every lane position.
  std::vector<uchar> pixels = test::bytesOf(*test::noiseImage(643, 420, 55, false));
  const uchar levels[] = {0, 1, 127, 128, 254, 255};
  for (uchar b : levels) {
    for (uchar g : levels) {
      for (uchar r : levels) {
        pixels.insert(pixels.end(), {b, g, r, 255});
      }
    }
  }
  const auto n = static_cast<std::int64_t>(pixels.size() / 4);
  const std::pair<std::int64_t, std::int64_t> ranges[] = {{0, n}, {0, 0}, {4, 11}, {7, 15}, {1, n - 5}, {n, n + 3}};
  for (auto [first, last] : ranges) {
    std::int64_t laneCounts[2] = {3, 5};
    std::int64_t scalarCounts[2] = {3, 5};
    AutoChromaKeyColorSelector::countBackdropPixels(pixels.data(), first, std::min(last, n), &laneCounts[0],
                                                    &laneCounts[1], true);
    AutoChromaKeyColorSelector::countBackdropPixels(pixels.data(), first, std::min(last, n), &scalarCounts[0],
                                                    &scalarCounts[1], false);
    EXPECT_EQ(laneCounts[0], scalarCounts[0]) << first << ".." << last;
    EXPECT_EQ(laneCounts[1], scalarCounts[1]) << first << ".." << last;
  }
}

// Every colour there is, through the sixteen, eight and four-lane
// conversions (as far as the processor has them) and the one-pixel one:
// the same hue, saturation and lightness bytes, whatever the lane, and the
// last pixels of a count not divisible by the width too.
TEST(AutoChromaKeyColorSelector, LaneHslBytesAreTheOnePixelBytes) {
  constexpr int kColours = 1 << 16;
  std::vector<uchar> pixels(std::size_t(kColours + 3) * 4);
  std::vector<uchar> lanes(std::size_t(kColours + 3) * 3);
  std::vector<uchar> single(lanes.size());
  int mismatches = 0;
  for (int high = 0; high < 256; ++high) {
    for (int k = 0; k < kColours + 3; ++k) {
      // Each colour in a different lane from one block to the next.
      const int low = (k + high) % kColours;
      pixels[std::size_t(k) * 4] = uchar(low & 0xFF);
      pixels[std::size_t(k) * 4 + 1] = uchar(low >> 8);
      pixels[std::size_t(k) * 4 + 2] = uchar(high);
      pixels[std::size_t(k) * 4 + 3] = uchar(k);
    }
    const int count = kColours + 3;
    AutoChromaKeyColorSelector::hslBytes(pixels.data(), count, single.data(), single.data() + count,
                                         single.data() + 2 * count, 1);
    for (const int widest : {16, 8, 4}) {
      AutoChromaKeyColorSelector::hslBytes(pixels.data(), count, lanes.data(), lanes.data() + count,
                                           lanes.data() + 2 * count, widest);
      for (std::size_t k = 0; k < lanes.size(); ++k) mismatches += lanes[k] != single[k];
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(AutoChromaKeyColorSelector, DetectBackdropCountsDominantChannels) {
  const Bgra grey{128, 128, 128, 255};
  const Bgra greenEqualsBlue{50, 50, 0, 255};  // G = B > R: green
  const Bgra blueEqualsRed{50, 0, 50, 255};    // B = R > G: neither
  const Bgra blue{200, 0, 0, 255};
  const Bgra green{0, 200, 0, 255};
  const Bgra red{0, 0, 200, 255};
  struct Case {
    const char* name;
    std::vector<Bgra> pixels;
    int expected;
  };
  const std::vector<Case> cases{
      {"greys are green", {grey, grey, blue}, 1},
      {"G = B > R is green, so a tie", {greenEqualsBlue, blue}, 1},
      {"B = R > G is neither", {blueEqualsRed, blue, green}, 1},
      {"more blue than green", {blue, green, blue}, 2},
      {"nothing dominant", {red, red, red}, 1},
  };
  for (const Case& c : cases) {
    const auto image = selectorRowOf(c.pixels);
    // More threads than pixels included: the later slices are empty.
    for (int threads : {1, 2, 3, 8}) {
      EXPECT_EQ(detect(*image, threads), c.expected) << c.name << " at " << threads << " threads";
    }
  }
}

TEST(AutoChromaKeyColorSelector, EmptyImageGivesGreenAndTheFloorColour) {
  for (auto size : {std::pair{0, 0}, std::pair{0, 7}, std::pair{7, 0}}) {
    OvImage8 empty(size.first, size.second, kFormatBGRA, true);
    EXPECT_EQ(detect(empty, 4), 1);
    EXPECT_EQ(keyColor(empty, 4), (SelectorRgb{23, 23, 27}));
  }
}

TEST(AutoChromaKeyColorSelector, OutOfRangeThreadCountsAreHarmless) {
  const auto image = studioShot(40, 30, {180, 60, 30, 255}, 7);
  for (int threads : {0, -5, 100000}) {
    EXPECT_EQ(detect(*image, threads), 2);
    EXPECT_EQ(keyColor(*image, threads), keyColor(*image, 1));
  }
}

TEST(AutoChromaKeyColorSelector, StudioShotsGetTheirBackdropAndAPlausibleKey) {
  struct Case {
    const char* name;
    Bgra backdrop;
    int expectedBackdrop;
    int keyChannel;  // index into R, G, B that must dominate the key colour
  };
  const std::vector<Case> cases{
      {"green", {60, 170, 50, 255}, 1, 1},
      {"blue", {190, 60, 30, 255}, 2, 2},
  };
  for (const Case& c : cases) {
    const auto image = studioShot(97, 61, c.backdrop, 12345);
    const SelectorRgb key = keyColor(*image, 1);
    for (int threads : {1, 2, 3, 8}) {
      EXPECT_EQ(detect(*image, threads), c.expectedBackdrop) << c.name << " at " << threads;
      EXPECT_EQ(keyColor(*image, threads), key) << c.name << " at " << threads;
    }
    for (int channel = 0; channel < 3; ++channel) {
      if (channel != c.keyChannel) {
        EXPECT_GT(key[c.keyChannel], key[channel] + 40) << c.name;
      }
    }
  }
}

// A tally of an image's pixels in parts, as a decode hands its rows over,
// finds what the two whole-image calls find, whatever the parts, and so do
// two tallies of its parts added together; with no pixel it finds what they
// find in an empty image.
TEST(AutoChromaKeyColorSelector, TallyInPartsFindsWhatTheWholeImageGives) {
  const struct {
    const char* name;
    OvImage8Ptr image;
  } cases[] = {
      {"green shot", studioShot(97, 61, {60, 170, 50, 255}, 777)},
      {"blue shot", studioShot(64, 40, {190, 60, 30, 255}, 4242)},
      {"grey", repeated({{{128, 128, 128, 255}, 300}})},
  };
  for (const auto& c : cases) {
    const OvImage8& image = *c.image;
    const std::int64_t total = std::int64_t(image.width()) * image.height();
    for (const std::int64_t part : {total, std::int64_t(image.width()) * 16, std::int64_t(7)}) {
      SCOPED_TRACE(testing::Message() << c.name << " in parts of " << part);
      KeyColorTally tally;
      for (std::int64_t done = 0; done < total; done += part) {
        tally.add(image.data() + 4 * done, std::min(part, total - done));
      }
      EXPECT_EQ(tally.backdrop(), detect(image, 4));
      uchar rgb[3] = {0, 0, 0};
      tally.keyColor(rgb);
      EXPECT_EQ((SelectorRgb{rgb[0], rgb[1], rgb[2]}), keyColor(image, 4));
    }
    // Two tallies of the upper and lower rows, as a decode in two bands
    // counts them, added into one.
    for (const int split : {0, image.height() / 3, image.height()}) {
      SCOPED_TRACE(testing::Message() << c.name << " split at row " << split);
      const std::int64_t upper = std::int64_t(split) * image.width();
      KeyColorTally tally;
      KeyColorTally lower;
      tally.add(image.data(), upper);
      lower.add(image.data() + 4 * upper, total - upper);
      tally.add(lower);
      EXPECT_EQ(tally.backdrop(), detect(image, 4));
      uchar rgb[3] = {0, 0, 0};
      tally.keyColor(rgb);
      EXPECT_EQ((SelectorRgb{rgb[0], rgb[1], rgb[2]}), keyColor(image, 4));
    }
  }
  const OvImage8 empty(0, 0, kFormatBGRA, false);
  KeyColorTally none;
  none.add(nullptr, 0);
  EXPECT_EQ(none.backdrop(), detect(empty, 1));
  uchar rgb[3] = {0, 0, 0};
  none.keyColor(rgb);
  EXPECT_EQ((SelectorRgb{rgb[0], rgb[1], rgb[2]}), keyColor(empty, 1));
}

TEST(AutoChromaKeyColorSelector, SolidPrimariesKeepTheirChannelOrder) {
  // 1000 pixels of (H, S 255, L 127) smooth and descend to S 253 and L 124;
  // hsl(H, 253, 124) is 247 on the hue's channel and 1 on the others. The
  // hue pass exchanges red and blue and the result exchanges them back.
  // Green lands on hue 84, not 85: (0.33333334 + 0.6666667) - 0.6666667 in
  // single precision is just below one third, which leaves 7 on blue.
  struct Case {
    Bgra pixel;
    SelectorRgb expected;
  };
  const std::vector<Case> cases{
      {{0, 255, 0, 255}, {1, 247, 7}},
      {{0, 0, 255, 255}, {247, 1, 1}},
      {{255, 0, 0, 255}, {1, 1, 247}},
  };
  for (const Case& c : cases) {
    const auto image = repeated({{c.pixel, 1000}});
    for (int threads : {1, 3, 8}) {
      EXPECT_EQ(keyColor(*image, threads), c.expected);
    }
  }
}

TEST(AutoChromaKeyColorSelector, UnsaturatedOrDarkImageGivesTheFloorColour) {
  // HSL (0, 25, 25) on the exchanged scale is (23, 23, 27) in red, green, blue.
  const auto greys = repeated({{{90, 90, 90, 255}, 50}});
  EXPECT_EQ(keyColor(*greys, 2), (SelectorRgb{23, 23, 27}));
  const auto dark = repeated({{{0, 24, 0, 255}, 50}});  // saturated but L < 26
  EXPECT_EQ(keyColor(*dark, 2), (SelectorRgb{23, 23, 27}));
}

TEST(AutoChromaKeyColorSelector, HueWindowDoesNotWrapAround) {
  // On the exchanged hue scale: (B 255, G 53, R 37) is H 3, S 255, L 146 and
  // (B 244, G 163, R 156) H 3, S 204, L 200; (B 209, G 71, R 84) is H 250 and
  // (B 209, G 110, R 71) H 12, both S 153, L 140. Hue 3 keeps the peak with
  // 2000 pixels; 1500 pixels of L 140 would become the lightness peak.
  const std::pair<Bgra, int> hue3{{255, 53, 37, 255}, 1000};
  const std::pair<Bgra, int> hue3Light{{244, 163, 156, 255}, 1000};
  const std::pair<Bgra, int> hue250{{209, 71, 84, 255}, 1500};
  const std::pair<Bgra, int> hue12{{209, 110, 71, 255}, 1500};
  const SelectorRgb alone = keyColor(*repeated({hue3, hue3Light}), 3);
  // 250 is 247 bins from 3 on a scale that does not wrap: not counted.
  EXPECT_EQ(keyColor(*repeated({hue3, hue3Light, hue250}), 3), alone);
  // The same pixels 9 bins away are counted and move the key.
  EXPECT_NE(keyColor(*repeated({hue3, hue3Light, hue12}), 3), alone);
}

TEST(AutoChromaKeyColorSelector, SmoothingAndDescentGoldenValues) {
  struct Case {
    int bin;
    int first;
    std::vector<int> smoothed;
    int descent;
  };
  const std::vector<Case> cases{
      // Lightness 127: the descent passes 37 (14 % of 259) and stops at the empty bin.
      {127, 124, {37, 111, 222, 259, 222, 111, 37}, 124},
      // Saturation 255: the edge is replicated; 37 is below 10 % of 481.
      {255, 252, {37, 148, 333, 481}, 253},
  };
  for (const Case& c : cases) {
    int histogram[256] = {};
    histogram[c.bin] = 1000;
    for (int pass = 0; pass < 3; ++pass) {
      Selector::smoothHistogram(histogram);
    }
    for (std::size_t k = 0; k < c.smoothed.size(); ++k) {
      EXPECT_EQ(histogram[c.first + k], c.smoothed[k]) << "bin " << c.first + k;
    }
    EXPECT_EQ(histogram[c.first - 1], 0);
    EXPECT_EQ(Selector::descendFromPeak(histogram), c.descent);
  }
}

TEST(AutoChromaKeyColorSelector, DescentStopsAtARiseOfTenPercent) {
  int histogram[256] = {};
  histogram[100] = 2000;
  histogram[99] = 950;
  histogram[98] = 900;
  histogram[97] = 989;  // a rise of 9.9 %: still walking down
  histogram[96] = 1088;  // 10 % above 989: stop at 97
  EXPECT_EQ(Selector::descendFromPeak(histogram), 97);
  // An empty bin ends the walk.
  int gap[256] = {};
  gap[50] = 100;
  gap[49] = 0;
  EXPECT_EQ(Selector::descendFromPeak(gap), 50);
  int floor[256] = {};
  floor[3] = 20;
  floor[2] = 19;
  floor[1] = 18;
  floor[0] = 17;
  EXPECT_EQ(Selector::descendFromPeak(floor), 1);  // never below bin 1
  // Histogram of zeros: peak 0.
  int zeros[256] = {};
  EXPECT_EQ(Selector::descendFromPeak(zeros), 0);
}

}  // namespace
}  // namespace orv::image
