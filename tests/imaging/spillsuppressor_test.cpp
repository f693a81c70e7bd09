/*
 * Checks the spill suppressor, which holds back the key colour's dominant channel in a pixel while
 * alpha passes through. A table of worked pixels fixes the arithmetic of types 0, 1 and 2; type 3,
 * the simulation, is checked for stable bytes, kept alpha and survival of odd settings. Tests go
 * through a keyer chain, except the one that calls limitSpill() directly to compare its
 * eight-pixel and one-pixel forms. Byte order needs care: settings and cases are red first, image
 * memory is blue first.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "imaging/core/ovimagekeyer.h"
#include "imaging/keyers/spillsuppressor.h"
#include "testsupport.h"

namespace orv::image {
namespace {

using test::Bgra;
using test::bytesAtEveryWorkerCount;
using test::bytesOf;
using test::noiseImage;
using test::pixelAt;
using SpillRgb = std::array<uchar, 3>;

// Alpha values every fixture pixel is repeated with; alpha must come through untouched.
constexpr uchar kAlphas[] = {0, 17, 128, 254, 255};

// Sets only the key and the type; transparency, bias, strengths and simulation values keep the
// defaults of the settings type until a test changes them.
SpillSuppressionSettings settingsFor(SpillRgb key, int spillType) {
  SpillSuppressionSettings s;
  s.keyColor[0] = key[0];
  s.keyColor[1] = key[1];
  s.keyColor[2] = key[2];
  s.spillType = spillType;
  return s;
}

// Runs one spill suppressor from source to destination through a keyer chain.
int runChain(const OvImage8Ptr& source, const OvImage8Ptr& destination, const SpillSuppressionSettings& s) {
  OvImageKeyer keyer(source, destination, nullptr, OvDownsampleFull);
  EXPECT_EQ(keyer.addSpillSuppressor(s), kOvSuccess);
  return keyer.process();
}

// One pixel and its expected result. key, in and out are red, green, blue, and strength and bias
// are varied only in the cases of type 2.
struct PixelCase {
  const char* name;
  SpillRgb key;
  int spillType;
  double transparency;
  double bias;
  double strength[3];  // red, green, blue
  SpillRgb in;
  SpillRgb out;
};

TEST(SpillSuppressor, SuppressesSpillPixelByPixel) {
  // The largest channel of the key picks the one to limit. Ties are in the table too: equal red
  // and blue count as blue, three equal channels as green.
  const SpillRgb green{0, 255, 0};
  const SpillRgb blue{0, 0, 255};
  const SpillRgb red{255, 0, 0};
  // Type 0 caps the key channel at one other: green at red, blue at green, red at blue.
  // Transparency scales the fall, 200 - 0.5 x 160 = 120. Type 1 caps it at the mean of the other
  // two, (40 + 90) / 2 = 65, and for a green key also lifts a lower red towards that mean, 40 + 24
  // = 64, but leaves a lower blue alone.
  const PixelCase cases[] = {
      {"standard green", green, 0, 1, 1, {0, 0, 0}, {40, 200, 90}, {40, 40, 90}},
      {"standard keeps G <= R", green, 0, 1, 1, {0, 0, 0}, {200, 100, 50}, {200, 100, 50}},
      {"standard half strength floors the fall", green, 0, 0.5, 1, {0, 0, 0}, {40, 200, 90}, {40, 120, 90}},
      {"standard transparency 0 copies", green, 0, 0, 1, {0, 0, 0}, {40, 200, 90}, {40, 200, 90}},
      {"standard blue", blue, 0, 1, 1, {0, 0, 0}, {10, 50, 200}, {10, 50, 50}},
      {"standard red", red, 0, 1, 1, {0, 0, 0}, {200, 50, 100}, {100, 50, 100}},
      {"grey key counts as green", {128, 128, 128}, 0, 1, 1, {0, 0, 0}, {40, 200, 90}, {40, 40, 90}},
      {"key (100,50,100) counts as blue", {100, 50, 100}, 0, 1, 1, {0, 0, 0}, {10, 50, 200}, {10, 50, 50}},
      {"key (200,50,100) counts as red", {200, 50, 100}, 0, 1, 1, {0, 0, 0}, {200, 50, 100}, {100, 50, 100}},
      {"spill type 7 works as 0", green, 7, 1, 1, {0, 0, 0}, {40, 200, 90}, {40, 40, 90}},
      {"spill type -1 works as 0", green, -1, 1, 1, {0, 0, 0}, {40, 200, 90}, {40, 40, 90}},
      // (25 x 255) >> 8 = 24: the rise of red is floored.
      {"extended green", green, 1, 1, 1, {0, 0, 0}, {40, 200, 90}, {64, 65, 90}},
      {"extended green, larger red keeps its value", green, 1, 1, 1, {0, 0, 0}, {90, 200, 40}, {90, 65, 40}},
      {"extended keeps G <= mean", green, 1, 1, 1, {0, 0, 0}, {100, 90, 90}, {100, 90, 90}},
      {"extended transparency 0 copies", green, 1, 0, 1, {0, 0, 0}, {40, 200, 90}, {40, 200, 90}},
      {"extended blue", blue, 1, 1, 1, {0, 0, 0}, {20, 100, 200}, {59, 100, 60}},
      {"extended red", red, 1, 1, 1, {0, 0, 0}, {200, 100, 20}, {60, 100, 59}},
      {"advanced green removes spill", green, 2, 1, 1, {0, -1, 0}, {40, 200, 90}, {40, 40, 90}},
      {"advanced all strengths 0 copies", green, 2, 1, 1, {0, 0, 0}, {40, 200, 90}, {40, 200, 90}},
      // 41 x 0.5 = 20.5 truncates to 20: spill 180.
      {"advanced truncates the reference", green, 2, 1, 0.5, {0, -1, 0}, {41, 200, 90}, {41, 20, 90}},
      {"advanced adds and removes", green, 2, 1, 1, {0.5, 0, -0.25}, {40, 200, 90}, {120, 200, 50}},
      {"advanced clamps channels", green, 2, 1, 0, {-1, 2, 0}, {40, 200, 90}, {0, 255, 90}},
      {"advanced negative spill is 0", green, 2, 1, 1, {0, -1, 0}, {200, 100, 50}, {200, 100, 50}},
      {"advanced blue", blue, 2, 1, 1, {0, 0, -1}, {10, 50, 200}, {10, 50, 50}},
      {"advanced red", red, 2, 1, 1, {-1, 0, 0}, {200, 50, 100}, {100, 50, 100}},
  };
  for (const PixelCase& c : cases) {
    SCOPED_TRACE(c.name);
    SpillSuppressionSettings s = settingsFor(c.key, c.spillType);
    s.transparency = c.transparency;
    // Type 2 takes the spill as the key channel minus bias times its reference channel, 200 - 1 x
    // 40 = 160, then adds strength times spill to each channel: red 40 + 0.5 x 160 = 120, blue 90
    // - 0.25 x 160 = 50.
    s.advancedBias = c.bias;
    s.redStrength = c.strength[0];
    s.greenStrength = c.strength[1];
    s.blueStrength = c.strength[2];
    const int n = static_cast<int>(std::size(kAlphas));
    auto source = std::make_shared<OvImage8>(n, 1, kFormatBGRA, false);
    for (int i = 0; i < n; ++i) {
      uchar* p = source->data() + i * 4;
      p[0] = c.in[2];
      p[1] = c.in[1];
      p[2] = c.in[0];
      p[3] = kAlphas[i];
    }
    // Prefilled with values no case expects, so a pixel that was not written is noticed; alpha 4
    // is not in kAlphas either.
    auto destination = test::solidImage(n, 1, {1, 2, 3, 4});
    ASSERT_EQ(runChain(source, destination, s), kOvSuccess);
    for (int i = 0; i < n; ++i) {
      const Bgra p = pixelAt(*destination, i, 0);
      EXPECT_EQ(p.r, c.out[0]);
      EXPECT_EQ(p.g, c.out[1]);
      EXPECT_EQ(p.b, c.out[2]);
      EXPECT_EQ(p.a, kAlphas[i]);
    }
  }
}

// Whatever the worker count, every method gives the same bytes, and running
// in place (the render pipeline's way) gives what running into a second image gives.
TEST(SpillSuppressor, InPlaceMatchesOutOfPlaceAtEveryWorkerCount) {
  std::vector<SpillSuppressionSettings> methods;
  for (int type : {0, 1, 2}) {
    for (SpillRgb key : {SpillRgb{0, 255, 0}, SpillRgb{20, 40, 230}, SpillRgb{210, 30, 60}}) {
      SpillSuppressionSettings s = settingsFor(key, type);
      s.transparency = 0.7;
      s.advancedBias = 0.8;
      s.redStrength = 0.3;
      s.greenStrength = -0.9;
      s.blueStrength = -0.4;
      methods.push_back(s);
    }
  }
  // Type 3 is driven by its own simulate values, so it is added apart from the loop, with amounts
  // that must change the image for the EXPECT_NE below.
  SpillSuppressionSettings simulation = settingsFor({0, 255, 0}, 3);
  simulation.simulateAmount = 80;
  simulation.simulateLuminance = 40;
  methods.push_back(simulation);

  const OvImage8Ptr source = noiseImage(37, 23, 99, false);
  const std::vector<uchar> original = bytesOf(*source);
  for (const SpillSuppressionSettings& s : methods) {
    SCOPED_TRACE(testing::Message() << "type " << s.spillType << " key " << int(s.keyColor[0]) << ","
                                    << int(s.keyColor[1]) << "," << int(s.keyColor[2]));
    const auto outOfPlace = bytesAtEveryWorkerCount([&] {
      auto destination = std::make_shared<OvImage8>(37, 23, kFormatBGRA, true);
      EXPECT_EQ(runChain(source, destination, s), kOvSuccess);
      return bytesOf(*destination);
    });
    const auto inPlace = bytesAtEveryWorkerCount([&] {
      // The chain overwrites its image, so each worker count needs a fresh copy of the original
      // bytes.
      auto image = std::make_shared<OvImage8>(37, 23, kFormatBGRA, false);
      std::copy(original.begin(), original.end(), image->data());
      EXPECT_EQ(runChain(image, image, s), kOvSuccess);
      return bytesOf(*image);
    });
    EXPECT_EQ(bytesOf(*source), original);
    EXPECT_NE(outOfPlace[0], original);
    for (std::size_t i = 0; i < outOfPlace.size(); ++i) {
      EXPECT_EQ(outOfPlace[i], outOfPlace[0]) << "worker count index " << i;
      EXPECT_EQ(inPlace[i], outOfPlace[0]) << "worker count index " << i;
    }
    for (std::size_t i = 3; i < original.size(); i += 4) {
      ASSERT_EQ(outOfPlace[0][i], original[i]) << "alpha of pixel " << i / 4;
    }
  }
}

TEST(SpillSuppressor, LimitingEightAtATimeGivesTheOnePixelBytes) {
  // Noise, then every mix of the channel extremes and their neighbours, so
  // that ties, equal means and full swings occur in every lane position.
  std::vector<uchar> pixels = bytesOf(*noiseImage(131, 3, 91, false));
  // 8 x 8 x 8 = 512 mixes follow the 393 noise pixels, 905 in all.
  const uchar levels[] = {0, 1, 2, 127, 128, 129, 254, 255};
  for (uchar b : levels) {
    for (uchar g : levels) {
      for (uchar r : levels) {
        // The alpha varies with red, so an alpha byte mixed up between lanes would show.
        pixels.insert(pixels.end(), {b, g, r, uchar(r ^ 0x5A)});
      }
    }
  }
  const auto n = static_cast<std::int64_t>(pixels.size() / 4);
  const SpillRgb keys[] = {{0, 255, 0}, {0, 0, 255}, {255, 0, 0}, {90, 90, 90}};
  // Mixes inside 0..255, negative, near and past the 16-bit limit (the last
  // ones keep the one-pixel form), and NaN.
  const double transparencies[] = {0.0,   0.1,    0.5,   1.0,   -1.0, 2.0,  100.0,
                                   128.49, -128.5, 128.6, -129.0, 1e9, std::nan("")};
  // All 905 pixels, which leave 1 over after groups of eight; none; 7, less than one group;
  // exactly 8 from an odd start; and 901, which is 112 groups and 5 left over.
  const std::pair<std::int64_t, std::int64_t> ranges[] = {{0, n}, {0, 0}, {3, 10}, {5, 13}, {1, n - 3}};
  for (const SpillRgb& key : keys) {
    for (bool extended : {false, true}) {
      for (double transparency : transparencies) {
        for (auto [first, last] : ranges) {
          SCOPED_TRACE(testing::Message() << "key " << int(key[0]) << "," << int(key[1]) << "," << int(key[2])
                                          << " extended " << extended << " transparency " << transparency
                                          << " pixels " << first << ".." << last);
          // Both outputs start as 9 and are compared whole, so a write outside first..last fails
          // as well.
          std::vector<uchar> lanes(pixels.size(), 9);
          std::vector<uchar> scalar = lanes;
          SpillSuppressor::limitSpill(pixels.data(), lanes.data(), first, last, key.data(), extended, transparency,
                                      true);
          SpillSuppressor::limitSpill(pixels.data(), scalar.data(), first, last, key.data(), extended, transparency,
                                      false);
          ASSERT_EQ(lanes, scalar);
          // In place, the pixels outside the range hold the input and not 9, so only the range
          // itself is compared.
          std::vector<uchar> inPlace = pixels;
          SpillSuppressor::limitSpill(inPlace.data(), inPlace.data(), first, last, key.data(), extended,
                                      transparency, true);
          for (std::int64_t i = first * 4; i < last * 4; ++i) {
            ASSERT_EQ(inPlace[i], scalar[i]) << i;
          }
        }
      }
    }
  }
}

TEST(SpillSuppressor, AddOperationCopiesTheSettings) {
  auto source = test::solidImage(2, 2, {90, 200, 40, 255});  // R 40, G 200, B 90
  auto destination = test::solidImage(2, 2, {0, 0, 0, 0});
  OvImageKeyer keyer(source, destination, nullptr, OvDownsampleThird);
  SpillSuppressionSettings s = settingsFor({0, 255, 0}, 0);
  ASSERT_EQ(keyer.addSpillSuppressor(s), kOvSuccess);
  EXPECT_EQ(keyer.rendererCount(), 1);
  // Changed after adding: a step that still looked at s would run with transparency 0 and type 2.
  // The copied settings cap green at red, 200 to 40.
  s.transparency = 0;
  s.spillType = 2;
  ASSERT_EQ(keyer.process(), kOvSuccess);
  const Bgra p = pixelAt(*destination, 1, 1);
  EXPECT_EQ(p.r, 40);
  EXPECT_EQ(p.g, 40);
  EXPECT_EQ(p.b, 90);
  EXPECT_EQ(p.a, 255);
}

TEST(SpillSuppressor, EmptyImagesWriteNothing) {
  // No pixels at all, with either side or both being 0; the step still has to report success.
  for (auto [w, h] : {std::pair{0, 0}, std::pair{0, 5}, std::pair{5, 0}}) {
    for (int type : {0, 1, 2, 3}) {
      auto image = std::make_shared<OvImage8>(w, h, kFormatBGRA, true);
      EXPECT_EQ(runChain(image, image, settingsFor({0, 255, 0}, type)), kOvSuccess);
    }
  }
}

// Settings are taken unchecked: NaN, infinite and huge values must neither
// crash nor convert a float out of int range; alpha stays untouched.
TEST(SpillSuppressor, WildSettingsStayDefined) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // 3e9 is finite but past the 32-bit int limit of 2147483647, and 1e300 is past the range of a
  // float as well.
  const double wild[] = {nan, inf, -inf, 1e300, -1e300, 3e9, -3e9};
  const OvImage8Ptr source = noiseImage(9, 7, 5, false);
  for (double v : wild) {
    for (int type : {0, 1, 2, 3}) {
      SCOPED_TRACE(testing::Message() << "value " << v << " type " << type);
      SpillSuppressionSettings s = settingsFor({30, 220, 60}, type);
      s.transparency = v;
      s.advancedBias = v;
      s.redStrength = v;
      // The opposite sign makes the strengths pull in both directions within one run.
      s.greenStrength = -v;
      s.blueStrength = v;
      s.simulateAmount = v;
      s.simulateHueRange = v;
      s.simulateBalance = v;
      s.simulateHueBalance = v;
      s.simulateLuminance = v;
      for (int view : {0, 1}) {
        s.simulateView = view;
        auto destination = std::make_shared<OvImage8>(9, 7, kFormatBGRA, true);
        ASSERT_EQ(runChain(source, destination, s), kOvSuccess);
        // For type 3 only the result of the run is checked, here with both views.
        if (type != 3) {
          for (int i = 0; i < 9 * 7; ++i) {
            ASSERT_EQ(destination->data()[i * 4 + 3], source->data()[i * 4 + 3]);
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace orv::image
