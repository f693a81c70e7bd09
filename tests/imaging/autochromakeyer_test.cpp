#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <vector>

#include "imaging/core/colorspace.h"
#include "imaging/core/ovimagekeyer.h"
#include "imaging/keyers/autochromakeyer.h"
#include "imaging/keyers/matterefinement.h"
#include "testsupport.h"

namespace orv::image {
namespace {

using test::Bgra;
using test::bytesOf;
using test::bytesAtEveryWorkerCount;
using test::noiseImage;
using test::pixelAt;
using test::solidImage;

AutoChromaKeySettings manualGreenKey() {
  AutoChromaKeySettings s;
  s.isAutoKey = false;
  s.keyColor[0] = 0;
  s.keyColor[1] = 255;
  s.keyColor[2] = 0;
  return s;
}

// Runs the keyer through a real keyer chain.
OvImage8Ptr keyThroughChain(const OvImage8Ptr& source, const AutoChromaKeySettings& settings,
                            OvDownsampleFactor level = OvDownsampleFull, int* result = nullptr) {
  auto destination = std::make_shared<OvImage8>(source->width(), source->height(), kFormatBGRA, true);
  OvImageKeyer keyer(source, destination, nullptr, level);
  EXPECT_EQ(keyer.addAutoChromaKeyer(settings), kOvSuccess);
  const int code = keyer.process();
  if (result != nullptr) {
    *result = code;
  } else {
    EXPECT_EQ(code, kOvSuccess);
  }
  return destination;
}

std::vector<uchar> keyBytes(const OvImage8Ptr& source, const AutoChromaKeySettings& settings,
                            OvDownsampleFactor level = OvDownsampleFull) {
  return bytesOf(*keyThroughChain(source, settings, level));
}

// A row of the given colours (red, green, blue), alpha 255.
OvImage8Ptr swatches(const std::vector<std::array<uchar, 3>>& rgb, uchar alpha = 255) {
  auto image = std::make_shared<OvImage8>(static_cast<int>(rgb.size()), 1, kFormatBGRA, true);
  for (std::size_t i = 0; i < rgb.size(); ++i) {
    uchar* p = image->data() + i * 4;
    p[0] = rgb[i][2];
    p[1] = rgb[i][1];
    p[2] = rgb[i][0];
    p[3] = alpha;
  }
  return image;
}

// A green backdrop, lit unevenly from left to right, with an orange disc, a
// soft (half transparent) ring and a few fully transparent holes: every step
// of the keyer has something to do.
OvImage8Ptr greenScreenScene(int width, int height) {
  auto image = std::make_shared<OvImage8>(width, height, kFormatBGRA, false);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uchar* p = image->data() + (std::int64_t(y) * width + x) * 4;
      const double dx = x - width / 2.0;
      const double dy = y - height / 2.0;
      const double r = std::sqrt(dx * dx + dy * dy);
      const int shade = 150 + (x * 90) / width;
      if (r < height / 4.0) {
        p[0] = 40, p[1] = 120, p[2] = 230, p[3] = 255;
      } else if (r < height / 4.0 + 2) {
        p[0] = 30, p[1] = static_cast<uchar>(shade - 30), p[2] = 140, p[3] = 255;
      } else {
        p[0] = static_cast<uchar>(20 + (y % 3)), p[1] = static_cast<uchar>(shade), p[2] = 30, p[3] = 255;
      }
      if ((x * 7 + y * 3) % 53 == 0) {
        p[3] = 0;
      }
    }
  }
  return image;
}

TEST(AutoChromaKeyer, GreenKeyReferenceAndClipLevels) {
  const AutoChromaKeyAnalysis k = analyzeKey(manualGreenKey());
  EXPECT_NEAR(k.reference, -0.1956f, 0.0005f);
  EXPECT_FLOAT_EQ(k.lowLevel, k.reference);
  EXPECT_NEAR(k.highLevel, 1.0f, 1e-6f);
  EXPECT_FLOAT_EQ(k.keyHue, 0.33333334f);
  EXPECT_FLOAT_EQ(k.hueTurns, 0.6666667f - 0.33333334f);
  EXPECT_FLOAT_EQ(k.keySaturation, 1.0f);
  EXPECT_EQ(k.power, 1.0f);
}

TEST(AutoChromaKeyer, WorkedExampleAlphas) {
  struct Case {
    std::array<uchar, 3> rgb;
    uchar alpha;
  };
  const std::vector<Case> cases = {
      {{0, 255, 0}, 0}, {{40, 200, 40}, 94}, {{255, 255, 255}, 254}, {{255, 0, 0}, 255}, {{0, 0, 255}, 255},
  };
  std::vector<std::array<uchar, 3>> colours;
  for (const Case& c : cases) colours.push_back(c.rgb);
  auto source = swatches(colours);
  auto out = keyThroughChain(source, manualGreenKey());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Bgra p = pixelAt(*out, static_cast<int>(i), 0);
    EXPECT_EQ(p.a, cases[i].alpha) << "colour " << i;
    // The result view keeps the source colours.
    EXPECT_EQ(p.r, cases[i].rgb[0]);
    EXPECT_EQ(p.g, cases[i].rgb[1]);
    EXPECT_EQ(p.b, cases[i].rgb[2]);
  }
}

TEST(AutoChromaKeyer, KeyColourIsTransparentWhateverItsAlpha) {
  AutoChromaKeySettings s;  // defaults: the detected key is green too
  for (uchar alpha : {uchar(255), uchar(128), uchar(1), uchar(0)}) {
    auto out = keyThroughChain(swatches({{0, 255, 0}}, alpha), s);
    EXPECT_EQ(pixelAt(*out, 0, 0).a, 0) << int(alpha);
  }
  // A source alpha of 0 gives a hard and soft matte of 0 even far from the key.
  AutoChromaKeySettings matte = manualGreenKey();
  matte.keyView = 1;
  auto out = keyThroughChain(swatches({{255, 0, 0}}, 0), matte);
  EXPECT_EQ(pixelAt(*out, 0, 0).r, 0);
}

TEST(AutoChromaKeyer, AutoKeySelectsWhichColourKeys) {
  AutoChromaKeySettings s;
  s.keyColor[0] = 255, s.keyColor[1] = 0, s.keyColor[2] = 0;         // red
  s.autoKeyColor[0] = 0, s.autoKeyColor[1] = 255, s.autoKeyColor[2] = 0;  // green
  auto source = swatches({{0, 255, 0}, {255, 0, 0}});

  s.isAutoKey = true;
  auto autoOut = keyThroughChain(source, s);
  EXPECT_EQ(pixelAt(*autoOut, 0, 0).a, 0);
  EXPECT_EQ(pixelAt(*autoOut, 1, 0).a, 255);

  s.isAutoKey = false;
  auto manualOut = keyThroughChain(source, s);
  EXPECT_EQ(pixelAt(*manualOut, 0, 0).a, 255);
  EXPECT_EQ(pixelAt(*manualOut, 1, 0).a, 0);
}

TEST(AutoChromaKeyer, GreyKeyKeysNothing) {
  AutoChromaKeySettings s = manualGreenKey();
  s.keyColor[0] = s.keyColor[1] = s.keyColor[2] = 128;
  auto source = noiseImage(13, 7, 5, /*opaque=*/false);

  auto result = keyThroughChain(source, s);
  EXPECT_EQ(bytesOf(*result), bytesOf(*source));

  s.keyView = 1;
  auto matte = keyThroughChain(source, s);
  for (int y = 0; y < 7; ++y) {
    for (int x = 0; x < 13; ++x) {
      const Bgra p = pixelAt(*matte, x, y);
      const uchar a = pixelAt(*source, x, y).a;
      EXPECT_EQ(p.b, a);
      EXPECT_EQ(p.g, a);
      EXPECT_EQ(p.r, a);
      EXPECT_EQ(p.a, 255);
    }
  }
}

TEST(AutoChromaKeyer, PrimaryHueBoundaries) {
  struct Case {
    float hue;
    float primary;
  };
  const Case cases[] = {
      {0.0f, 0.0f},         {0.1f, 0.0f},         {0.16666667f, 0.33333334f}, {0.3f, 0.33333334f},
      {0.5f, 0.6666667f},   {0.7f, 0.6666667f},   {0.8333333f, 0.6666667f},   {0.84f, 1.0f},
      {1.0f, 1.0f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(primaryHue(c.hue), c.primary) << c.hue;
  }
}

TEST(AutoChromaKeyer, HueBalanceZeroRotatesFromTheNearestPrimary) {
  struct Case {
    uchar r, g, b;
    float turns;
  };
  // Yellow sits at hue 1/6 and cyan at 1/2: both are boundaries.
  const Case cases[] = {
      {255, 255, 0, 0.33333334f}, {128, 255, 0, 0.33333334f}, {0, 255, 128, 0.33333334f},
      {0, 255, 255, 0.0f},        {255, 0, 0, 0.6666667f},      {0, 0, 255, 0.0f},
  };
  for (const Case& c : cases) {
    AutoChromaKeySettings s = manualGreenKey();
    s.hueBalance = 0.0;
    s.keyColor[0] = c.r, s.keyColor[1] = c.g, s.keyColor[2] = c.b;
    EXPECT_FLOAT_EQ(analyzeKey(s).hueTurns, c.turns) << int(c.r) << "," << int(c.g) << "," << int(c.b);
  }
}

TEST(AutoChromaKeyer, HsvTransformIsNearIdentityWithoutRotation) {
  GLSL::vec3 rgb{0.2f, 0.5f, 0.9f};
  const GLSL::vec3 t = hsvTransform(rgb, 0.0f, 1.0f, 1.0f);
  EXPECT_NEAR(t.x, 0.2f, 1e-3f);
  EXPECT_NEAR(t.y, 0.5f, 1e-3f);
  EXPECT_NEAR(t.z, 0.9f, 1e-3f);
  // The key hue lands on blue: green rotated by 1/3 turn has blue as its largest part.
  const GLSL::vec3 g = hsvTransform({0.0f, 1.0f, 0.0f}, 1.0f / 3.0f, 1.0f, 1.0f);
  EXPECT_GT(g.z, g.x);
  EXPECT_GT(g.z, g.y);
}

TEST(AutoChromaKeyer, GainBelowTenthActsAsTenth) {
  auto source = greenScreenScene(24, 16);
  AutoChromaKeySettings s = manualGreenKey();
  s.gain = 0.1;
  const std::vector<uchar> tenth = keyBytes(source, s);
  for (double gain : {0.0, 0.05, -3.0, std::numeric_limits<double>::quiet_NaN()}) {
    s.gain = gain;
    EXPECT_EQ(keyBytes(source, s), tenth) << gain;
  }
  // The gain divides the key saturation; the floor keeps it finite.
  s.gain = 0.05;
  const float floorSaturation = analyzeKey(s).keySaturation;
  EXPECT_FLOAT_EQ(floorSaturation, 1.0f / 0.001f);
  s.gain = 0.2;
  EXPECT_LT(analyzeKey(s).keySaturation, floorSaturation);
}

TEST(AutoChromaKeyer, ForegroundClipAtOrBelowBackgroundGivesNarrowStep) {
  AutoChromaKeySettings s = manualGreenKey();
  s.clipBackground = 40;
  s.clipForeground = 20;
  const AutoChromaKeyAnalysis k = analyzeKey(s);
  EXPECT_FLOAT_EQ(k.highLevel, k.lowLevel + 0.001f);
}

TEST(AutoChromaKeyer, IdenticalBytesAtEveryWorkerCount) {
  auto source = greenScreenScene(37, 23);
  struct Variant {
    const char* name;
    bool adaptive;
    int view;
  };
  for (const Variant& v : {Variant{"plain result", false, 2}, Variant{"adaptive result", true, 2},
                           Variant{"adaptive status", true, 0}, Variant{"matte", false, 1}}) {
    AutoChromaKeySettings s = manualGreenKey();
    s.isAdaptiveColor = v.adaptive;
    s.keyView = v.view;
    s.balance = 30;
    s.clipBackground = 10;
    s.clipForeground = 80;
    s.clipRollback = 2;
    s.erodeExpand = -1.5;
    s.subtract = 60;
    s.recover = 3;
    const auto runs = bytesAtEveryWorkerCount([&] { return keyBytes(source, s); });
    for (std::size_t i = 1; i < runs.size(); ++i) {
      EXPECT_EQ(runs[i], runs[0]) << v.name << ", run " << i;
    }
  }
}

TEST(AutoChromaKeyer, GammaCurvesTheMatteAndOnlyBandEdgesMayDiffer) {
  auto source = greenScreenScene(41, 19);
  AutoChromaKeySettings s = manualGreenKey();
  s.keyView = 1;
  s.clipForeground = 60;
  const std::vector<uchar> linear = keyBytes(source, s);
  s.gamma = 2.0;  // hard matte to the power 0.5: never darker
  const std::vector<uchar> brighter = keyBytes(source, s);
  bool anyBrighter = false;
  for (std::size_t i = 0; i < linear.size(); i += 4) {
    EXPECT_GE(brighter[i + 2] + 1, linear[i + 2]);
    anyBrighter |= brighter[i + 2] > linear[i + 2];
  }
  EXPECT_TRUE(anyBrighter);

  // The curve comes from a table for groups of four pixels and is computed for
  // the rest of a band, so band cuts may move a byte, but only slightly.
  s.gamma = 0.5;
  const auto runs = bytesAtEveryWorkerCount([&] { return keyBytes(source, s); });
  for (std::size_t r = 1; r < runs.size(); ++r) {
    for (std::size_t i = 0; i < runs[0].size(); ++i) {
      EXPECT_LE(std::abs(int(runs[r][i]) - int(runs[0][i])), 1) << "byte " << i;
    }
  }
}

// Source and plate pixels for the four-lane passes: noise, and at the start
// the edge cases side by side (greys, black and white, primaries, the key
// itself, transparent and half transparent pixels, plate equal to source).
struct LaneFixture {
  std::vector<uchar> source;
  std::vector<uchar> plate;
};

LaneFixture laneFixture() {
  const std::vector<std::array<uchar, 4>> edges = {
      {0, 0, 0, 255},     {255, 255, 255, 255}, {128, 128, 128, 0},  {0, 255, 0, 255},   {255, 0, 0, 128},
      {0, 0, 255, 1},     {255, 255, 0, 255},   {0, 255, 255, 255},  {255, 0, 255, 254}, {1, 0, 0, 255},
      {0, 1, 0, 255},     {0, 0, 1, 255},       {254, 255, 255, 255}, {30, 200, 40, 255}, {40, 200, 30, 0},
      {127, 128, 128, 3}, {20, 150, 20, 255},   {255, 254, 0, 255},  {0, 128, 255, 255}, {90, 160, 90, 200}};
  LaneFixture f;
  auto noise = noiseImage(61, 67, 7, false);
  auto plateNoise = noiseImage(61, 67, 11, false);
  f.source.assign(noise->data(), noise->data() + noise->byteSize());
  f.plate.assign(plateNoise->data(), plateNoise->data() + plateNoise->byteSize());
  std::size_t p = 0;
  for (const auto& s : edges) {
    for (const auto& t : edges) {
      std::copy(s.begin(), s.end(), f.source.begin() + p);
      std::copy(t.begin(), t.end(), f.plate.begin() + p);
      p += 4;
    }
  }
  // Runs where the plate is the source or a smooth backdrop, as real plates are.
  for (std::size_t i = p; i < p + 800; i += 4) {
    std::copy(f.source.begin() + i, f.source.begin() + i + 4, f.plate.begin() + i);
    const uchar shade = static_cast<uchar>(i / 40);
    const uchar smooth[4] = {20, static_cast<uchar>(120 + shade % 100), 30, 255};
    std::copy(smooth, smooth + 4, f.plate.begin() + i + 800);
  }
  // Runs of one plate colour longer than any group, as a plate filled from
  // its coarser levels has, under alpha that changes at every pixel: one
  // pixel in 37 differs in a single channel, and the colour changes every
  // 70 pixels, each in and across groups of every width.
  const uchar runs[3][3] = {{60, 180, 50}, {200, 40, 30}, {128, 128, 128}};
  const std::size_t from = p + 1600;
  for (std::size_t k = 0; k < 600; ++k) {
    uchar* d = f.plate.data() + from + k * 4;
    std::copy(runs[k / 70 % 3], runs[k / 70 % 3] + 3, d);
    d[k % 3] = static_cast<uchar>(d[k % 3] + (k % 37 == 0 ? 1 : 0));
    d[3] = static_cast<uchar>(k * 7);
  }
  return f;
}

TEST(AutoChromaKeyer, LanePassesGiveTheScalarBytes) {
  // The matte passes take sixteen and then eight pixels at a time where the
  // processor can, then four, and the last pixels of a band one by one; a
  // band of one pixel is therefore all scalar. Bands of 29, 13, 9 and 5
  // pixels end in each mix of those groups.
  const LaneFixture f = laneFixture();
  const int count = static_cast<int>(f.source.size() / 4);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    bool adaptive;
    std::array<uchar, 3> key;
    double gain, balance, hueBalance;
    float clipLow, clipHigh, power;
    bool resultView;
  };
  const Case cases[] = {
      {"plain", false, {0, 255, 0}, 100, 0, 100, 0.0f, 1.0f, 1.0f, false},
      {"plain clipped result", false, {30, 200, 40}, 140, 30, 50, 0.3f, 0.7f, 1.0f, true},
      {"plain inverted clip", false, {20, 40, 230}, 60, 100, 0, 0.9f, 0.2f, 1.0f, false},
      {"plain curved", false, {0, 255, 0}, 100, 20, 100, 0.1f, 0.9f, 0.5f, false},
      {"plain gamma 3 result", false, {30, 200, 40}, 250, 70, 40, 0.0f, 1.0f, 3.0f, true},
      {"plain NaN curve and clip", false, {0, 255, 0}, 100, 0, 100, nan, inf, nan, false},
      {"adaptive", true, {0, 255, 0}, 100, 0, 100, 0.0f, 1.0f, 1.0f, false},
      {"adaptive curved result", true, {30, 200, 40}, 100, 30, 100, 0.1f, 0.8f, 0.5f, true},
      {"adaptive gamma 3", true, {30, 200, 40}, 250, 70, 40, 0.0f, 1.0f, 3.0f, false},
      {"adaptive hue balance 0", true, {200, 40, 30}, 100, 0, 0, 0.2f, 0.9f, 1.0f, false},
      {"adaptive hue balance beyond", true, {0, 255, 0}, 30, 50, 250, 0.0f, 1.0f, 1.0f, false},
      {"adaptive negative hue balance", true, {40, 90, 200}, 100, -40, -80, 0.5f, 0.5f, 2.0f, true},
      {"adaptive inverted clip", true, {0, 255, 0}, 100, 100, 100, 1.0f, 0.0f, 1.0f, false},
      {"adaptive infinite clip", true, {0, 255, 0}, 100, 0, 100, -inf, inf, 1.0f, false},
      {"adaptive NaN clip and balance", true, {0, 255, 0}, 100, nan, nan, nan, 0.5f, 1.0f, false},
  };
  for (const Case& c : cases) {
    AutoChromaKeySettings s = manualGreenKey();
    std::copy(c.key.begin(), c.key.end(), s.keyColor);
    s.gain = c.gain;
    s.balance = c.balance;
    s.hueBalance = c.hueBalance;
    const AutoChromaKeyAnalysis k = analyzeKey(s);
    ASSERT_GT(k.keySaturation, 0.0f) << c.name;
    GenerateMatteThread pass;
    pass.setKey(k);
    pass.source = f.source.data();
    pass.clipLow = c.clipLow;
    pass.clipHigh = c.clipHigh;
    pass.power = c.power;
    pass.adaptive = c.adaptive;
    pass.resultView = c.resultView;

    const auto runInBands = [&](int bandSize, bool wideLanes) {
      std::vector<uchar> out = f.plate;
      pass.destination = out.data();
      pass.wideLanes = wideLanes;
      for (int i = 0; i < count; i += bandSize) {
        pass.begin = i;
        pass.end = std::min(i + bandSize, count);
        pass.run();
      }
      return out;
    };
    // The plain pass takes a curve from a table for each group of four, where
    // the scalar form computes it: there the four-lane pass over the same
    // bands is the reference.
    const bool tabled = !c.adaptive && c.power != 1.0f;
    const std::vector<uchar> scalar = runInBands(1, false);
    for (const bool wideLanes : {true, false}) {
      for (const int bandSize : {count, 29, 13, 9, 5}) {
        const std::vector<uchar> lanes = runInBands(bandSize, wideLanes);
        const std::vector<uchar> reference = tabled ? runInBands(bandSize, false) : scalar;
        for (int i = 0; i < count * 4; ++i) {
          ASSERT_EQ(int(lanes[i]), int(reference[i]))
              << c.name << (wideLanes ? ", widest lanes" : ", four lanes") << ", bands of " << bandSize << ", pixel "
              << i / 4 << " byte " << i % 4;
        }
      }
    }
  }
}

TEST(AutoChromaKeyer, AdaptivePassOnBlackPlateUsesTheRunsKey) {
  const AutoChromaKeyAnalysis k = analyzeKey(manualGreenKey());
  // Source colours with a clear blue excess d of either sign under the key's matrix.
  const std::vector<std::array<uchar, 3>> colours = {{0, 255, 0}, {90, 160, 90}, {60, 180, 60}, {200, 60, 30}};
  auto source = swatches(colours, 200);
  std::vector<uchar> destination(colours.size() * 4, 0);  // plate: black everywhere

  GenerateMatteThread pass;
  pass.setKey(k);
  pass.source = source->data();
  pass.destination = destination.data();
  pass.begin = 0;
  pass.end = static_cast<int>(colours.size());
  pass.clipLow = 0.0f;
  pass.clipHigh = 1.0f;
  pass.power = 1.0f;
  pass.adaptive = true;
  pass.run();

  const float alpha = 200 * 0.003921569f;
  for (std::size_t i = 0; i < colours.size(); ++i) {
    const GLSL::vec3 rgb{colours[i][0] / 255.0f, colours[i][1] / 255.0f, colours[i][2] / 255.0f};
    const GLSL::vec3 t = hsvTransform(rgb, k.hueTurns, k.saturationScale, 1.0f);
    const float d = t.z - std::max(t.x, t.y);
    // Reference 1: soft matte -d, hard matte about -1000 d, both clamped.
    const float soft = std::min(std::max(-d, 0.0f), 1.0f);
    const float hard = std::min(std::max(-d * 1000.0f, 0.0f), 1.0f);
    EXPECT_NEAR(destination[i * 4 + 3], alpha * soft * 255.0f, 1.5) << "colour " << i;
    EXPECT_NEAR(destination[i * 4 + 2], alpha * hard * 255.0f, 1.5) << "colour " << i;
  }
  // The cases cover both sides: one pixel fully keyed, one with a partial soft matte.
  EXPECT_EQ(destination[3], 0);
  EXPECT_GT(destination[4 * 3 + 3], 0);
}

TEST(AutoChromaKeyer, AdaptiveKeyOnUniformBackdropMatchesPlainKey) {
  // A backdrop of exactly the key colour gives a plate of the key everywhere,
  // and the adaptive pass then maps the clip levels as the plain pass does;
  // its rotation comes from a table, so allow one level.
  auto source = greenScreenScene(40, 30);
  for (int i = 0; i < 40 * 30; ++i) {
    uchar* p = source->data() + i * 4;
    if (p[2] == 30) {  // backdrop
      p[0] = 0, p[1] = 255, p[2] = 0;
    }
  }
  AutoChromaKeySettings s = manualGreenKey();
  s.keyView = 1;
  s.clipBackground = 5;
  s.clipForeground = 90;
  const std::vector<uchar> plain = keyBytes(source, s);
  s.isAdaptiveColor = true;
  const std::vector<uchar> adaptive = keyBytes(source, s);
  int partial = 0;
  for (std::size_t i = 0; i < plain.size(); i += 4) {
    EXPECT_NEAR(adaptive[i + 2], plain[i + 2], 1) << "pixel " << i / 4;
    partial += plain[i + 2] > 0 && plain[i + 2] < 255;
  }
  EXPECT_GT(partial, 0);
}

TEST(AutoChromaKeyer, DistancesScaleWithThePreviewLevel) {
  test::WorkerCountGuard guard(2);  // many runs: keep thread start-up cheap
  auto source = greenScreenScene(36, 28);
  struct Case {
    const char* name;
    double AutoChromaKeySettings::*field;
  };
  for (const Case& c : {Case{"clipRollback", &AutoChromaKeySettings::clipRollback},
                        Case{"erodeExpand", &AutoChromaKeySettings::erodeExpand},
                        Case{"recover", &AutoChromaKeySettings::recover}}) {
    for (bool adaptive : {false, true}) {
      AutoChromaKeySettings s = manualGreenKey();
      s.isAdaptiveColor = adaptive;
      s.clipForeground = 70;
      s.*c.field = 10;
      const std::vector<uchar> half = keyBytes(source, s, OvDownsampleHalf);
      s.*c.field = 5;
      EXPECT_EQ(half, keyBytes(source, s, OvDownsampleFull)) << c.name << " adaptive " << adaptive;
      s.*c.field = 10;
      const std::vector<uchar> third = keyBytes(source, s, OvDownsampleThird);
      s.*c.field = 3.3;  // 0.33 x 10, formed in double
      EXPECT_EQ(third, keyBytes(source, s, OvDownsampleFull)) << c.name << " adaptive " << adaptive;
    }
  }
  // The distances really act: 10 at level 1 is not 10 at level 0.
  AutoChromaKeySettings s = manualGreenKey();
  s.erodeExpand = 10;
  EXPECT_NE(keyBytes(source, s, OvDownsampleHalf), keyBytes(source, s, OvDownsampleFull));
}

TEST(AutoChromaKeyer, OutOfRangeSettingsStayDefined) {
  // Run under the sanitizers: no float-to-int conversion may be undefined,
  // no distance may loop or allocate without bound.
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  test::WorkerCountGuard guard(2);  // many runs: keep thread start-up cheap
  auto source = greenScreenScene(19, 11);
  struct Case {
    const char* name;
    double AutoChromaKeySettings::*field;
    std::vector<double> values;
  };
  const std::vector<Case> cases = {
      {"gamma", &AutoChromaKeySettings::gamma, {0.0, -1.0, -0.0, 1e-30, inf, nan}},
      {"gain", &AutoChromaKeySettings::gain, {inf, 1e300, -inf}},
      {"hueBalance", &AutoChromaKeySettings::hueBalance, {500.0, -300.0, 1e30, nan}},
      {"balance", &AutoChromaKeySettings::balance, {1e30, -1e30, nan}},
      {"clipBackground", &AutoChromaKeySettings::clipBackground, {1e30, -inf, nan}},
      {"clipForeground", &AutoChromaKeySettings::clipForeground, {-1e30, inf, nan}},
      {"clipRollback", &AutoChromaKeySettings::clipRollback, {1e30, inf, nan}},
      {"erodeExpand", &AutoChromaKeySettings::erodeExpand, {1e30, -1e30, inf, -inf, nan}},
      {"subtract", &AutoChromaKeySettings::subtract, {1e30, -inf, nan}},
      {"recover", &AutoChromaKeySettings::recover, {1e30, -1e30, inf, -inf, nan}},
  };
  for (const Case& c : cases) {
    for (double value : c.values) {
      for (bool adaptive : {false, true}) {
        AutoChromaKeySettings s = manualGreenKey();
        s.isAdaptiveColor = adaptive;
        s.*c.field = value;
        int code = -1;
        keyThroughChain(source, s, OvDownsampleFull, &code);
        EXPECT_EQ(code, kOvSuccess) << c.name << " = " << value;
      }
    }
  }
  // A huge distance acts like one that covers the whole image.
  AutoChromaKeySettings s = manualGreenKey();
  s.erodeExpand = -1e30;
  const std::vector<uchar> huge = keyBytes(source, s);
  s.erodeExpand = -inf;
  EXPECT_EQ(keyBytes(source, s), huge);
}

TEST(AutoChromaKeyer, AddOperationCopiesSettingsAndRunsInAChain) {
  auto source = greenScreenScene(16, 12);
  auto destination = std::make_shared<OvImage8>(16, 12, kFormatBGRA, true);
  OvImageKeyer keyer(source, destination, nullptr, OvDownsampleFull);
  AutoChromaKeySettings s = manualGreenKey();
  s.keyView = 1;
  ASSERT_EQ(keyer.addAutoChromaKeyer(s), kOvSuccess);
  EXPECT_EQ(keyer.rendererCount(), 1);
  s.keyView = 0;  // later changes by the caller do not reach the keyer
  s.keyColor[1] = 0;
  ASSERT_EQ(keyer.process(), kOvSuccess);

  // The same settings rendered directly give the same bytes.
  AutoChromaKeySettings direct = manualGreenKey();
  direct.keyView = 1;
  AutoChromaKeyer renderer(direct, OvDownsampleFull);
  EXPECT_EQ(renderer.mode(), 2);
  auto expected = std::make_shared<OvImage8>(16, 12, kFormatBGRA, true);
  renderer.render(source.get(), expected.get());
  EXPECT_EQ(bytesOf(*destination), bytesOf(*expected));

  // Inside a longer chain the keyer reads an intermediate image.
  OvImageKeyer twice(source, destination, nullptr, OvDownsampleFull);
  ASSERT_EQ(twice.addAutoChromaKeyer(manualGreenKey()), kOvSuccess);
  ASSERT_EQ(twice.addAutoChromaKeyer(direct), kOvSuccess);
  EXPECT_EQ(twice.process(), kOvSuccess);
}

TEST(AutoChromaKeyer, EmptyAndMismatchedImages) {
  for (auto [w, h] : {std::pair{0, 0}, std::pair{0, 5}, std::pair{5, 0}}) {
    auto empty = std::make_shared<OvImage8>(w, h, kFormatBGRA, true);
    auto out = std::make_shared<OvImage8>(w, h, kFormatBGRA, true);
    OvImageKeyer keyer(empty, out, nullptr, OvDownsampleFull);
    AutoChromaKeySettings s = manualGreenKey();
    s.isAdaptiveColor = true;
    s.clipRollback = 3;
    s.erodeExpand = 2;
    s.recover = 2;
    ASSERT_EQ(keyer.addAutoChromaKeyer(s), kOvSuccess);
    EXPECT_EQ(keyer.process(), kOvSuccess);
  }
  // A destination of another size is refused, never written out of bounds,
  // whether the chain or the keyer itself sees the mismatch.
  auto source = solidImage(8, 8, {0, 255, 0, 255});
  auto small = std::make_shared<OvImage8>(4, 4, kFormatBGRA, true);
  OvImageKeyer keyer(source, small, nullptr, OvDownsampleFull);
  ASSERT_EQ(keyer.addAutoChromaKeyer(manualGreenKey()), kOvSuccess);
  EXPECT_NE(keyer.process(), kOvSuccess);
  AutoChromaKeyer renderer(manualGreenKey(), OvDownsampleFull);
  EXPECT_THROW(renderer.render(source.get(), small.get()), std::invalid_argument);
}

TEST(AutoChromaKeyer, SinglePixelAndThinImagesRunEveryStep) {
  AutoChromaKeySettings s = manualGreenKey();
  s.isAdaptiveColor = true;
  s.clipRollback = 4;
  s.erodeExpand = -3;
  s.recover = 2;
  for (auto [w, h] : {std::pair{1, 1}, std::pair{1, 9}, std::pair{9, 1}, std::pair{2, 1}, std::pair{3, 3}}) {
    auto source = noiseImage(w, h, 11);
    const auto runs = bytesAtEveryWorkerCount([&] { return keyBytes(source, s); });
    for (std::size_t i = 1; i < runs.size(); ++i) {
      EXPECT_EQ(runs[i], runs[0]) << w << "x" << h;
    }
  }
}

}  // namespace
}  // namespace orv::image
