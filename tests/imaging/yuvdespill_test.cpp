#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "imaging/core/ovimagekeyer.h"
#include "imaging/keyers/spillsuppressor.h"
#include "imaging/keyers/yuvdespill.h"
#include "testsupport.h"

namespace orv::image {
namespace {

using test::Bgra;
using test::bytesAtEveryWorkerCount;
using test::bytesOf;
using test::noiseImage;
using test::pixelAt;
using Rgba = std::array<uchar, 4>;

SpillSuppressionSettings simulation() {
  SpillSuppressionSettings s;
  s.keyColor[0] = 0;
  s.keyColor[1] = 255;
  s.keyColor[2] = 0;
  s.spillType = 3;
  return s;
}

void setRgb(uchar target[3], uchar r, uchar g, uchar b) {
  target[0] = r;
  target[1] = g;
  target[2] = b;
}

// A one-row image of the given R, G, B, A pixels.
OvImage8Ptr despillRowOf(const std::vector<Rgba>& pixels) {
  auto image = std::make_shared<OvImage8>(static_cast<int>(pixels.size()), 1, kFormatBGRA, false);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    uchar* p = image->data() + i * 4;
    p[0] = pixels[i][2];
    p[1] = pixels[i][1];
    p[2] = pixels[i][0];
    p[3] = pixels[i][3];
  }
  return image;
}

OvImage8Ptr despilled(const OvImage8Ptr& source, const SpillSuppressionSettings& s, uchar fill = 77) {
  auto destination = test::solidImage(source->width(), source->height(), {fill, fill, fill, fill});
  OvImageKeyer keyer(source, destination, nullptr, OvDownsampleFull);
  EXPECT_EQ(keyer.addSpillSuppressor(s), kOvSuccess);
  EXPECT_EQ(keyer.process(), kOvSuccess);
  return destination;
}

void expectRgb(const Bgra& p, int r, int g, int b, int tolerance = 0) {
  EXPECT_NEAR(p.r, r, tolerance);
  EXPECT_NEAR(p.g, g, tolerance);
  EXPECT_NEAR(p.b, b, tolerance);
}

// Out-of-range pixels only pass through the colour conversion and back: each
// byte may lose one unit to the final truncation, never more.
void expectUnchangedUpToTruncation(const OvImage8& in, const OvImage8& out) {
  for (std::uint32_t i = 0; i < in.byteSize(); ++i) {
    const int before = in.data()[i];
    const int after = out.data()[i];
    if (i % 4 == 3) {
      ASSERT_EQ(after, before) << "alpha of pixel " << i / 4;
    } else {
      ASSERT_TRUE(after == before || after == before - 1) << "byte " << i << ": " << before << " -> " << after;
    }
  }
}

TEST(YUVDespill, GreenKeyWithGreyReplacement) {
  const auto source = despillRowOf({{0, 255, 0, 255}, {200, 60, 60, 0}, {40, 200, 90, 128}});
  const auto out = despilled(source, simulation());
  // All chroma removed, green's brightness 0.56 kept: trunc(0.56 x 255).
  expectRgb(pixelAt(*out, 0, 0), 142, 142, 142);
  EXPECT_EQ(pixelAt(*out, 0, 0).a, 255);
  // Reddish: outside the range, comes back up to truncation.
  const Bgra red = pixelAt(*out, 1, 0);
  EXPECT_TRUE(red.r == 200 || red.r == 199);
  EXPECT_TRUE(red.g == 60 || red.g == 59);
  EXPECT_TRUE(red.b == 60 || red.b == 59);
  EXPECT_EQ(red.a, 0);
  // 13.7 degrees off the key axis: loses the chroma along the nearer range edge.
  expectRgb(pixelAt(*out, 2, 0), 125, 133, 168, 1);
  EXPECT_EQ(pixelAt(*out, 2, 0).a, 128);
}

TEST(YUVDespill, AmountMixesWithTheInput) {
  SpillSuppressionSettings s = simulation();
  s.simulateAmount = 50;
  const auto out = despilled(despillRowOf({{0, 255, 0, 255}}), s);
  // (142.8 + 0) / 2 and (142.8 + 255) / 2, truncated.
  expectRgb(pixelAt(*out, 0, 0), 71, 198, 71);
}

TEST(YUVDespill, AmountZeroInTheResultViewWritesNothing) {
  SpillSuppressionSettings s = simulation();
  s.simulateAmount = 0;
  const auto source = noiseImage(5, 4, 3);
  for (double luminance : {0.0, 60.0}) {
    s.simulateLuminance = luminance;
    const auto out = despilled(source, s, 77);
    EXPECT_EQ(bytesOf(*out), bytesOf(*test::solidImage(5, 4, {77, 77, 77, 77})));
  }
  // The map ignores the amount.
  s.simulateView = 1;
  const auto map = despilled(despillRowOf({{0, 255, 0, 255}}), s, 77);
  expectRgb(pixelAt(*map, 0, 0), 255, 255, 255);
}

TEST(YUVDespill, LuminanceDarkensByTheReplacementsLuma) {
  SpillSuppressionSettings s = simulation();
  s.simulateLuminance = 100;
  // Pure green: the whole key chroma is removed, so luma drops from the key's
  // (0.587) to the grey's (0.502) and the kept brightness scales alike:
  // 0.56 x 0.502 / 0.587 x 255 = 122.1.
  const auto out = despilled(despillRowOf({{0, 255, 0, 255}}), s);
  expectRgb(pixelAt(*out, 0, 0), 122, 122, 122);

  // A replacement as bright as the key darkens nothing: the luminance pass
  // then agrees byte for byte with the pass without it.
  setRgb(s.simulateColor, 0, 255, 0);
  const auto source = noiseImage(31, 17, 11, false);
  const auto withLuminance = despilled(source, s);
  s.simulateLuminance = 0;
  EXPECT_EQ(bytesOf(*withLuminance), bytesOf(*despilled(source, s)));
}

TEST(YUVDespill, HueBalanceTurnsTheKeyAxis) {
  SpillSuppressionSettings s = simulation();
  s.simulateHueRange = 40;  // a cone of +-36 degrees
  const auto blue = despillRowOf({{0, 0, 255, 255}});
  // +100 % turns green's axis by +90 degrees, to within 16.4 degrees of pure
  // blue, which then loses all chroma and keeps brightness 0.11.
  s.simulateHueBalance = 100;
  expectRgb(pixelAt(*despilled(blue, s), 0, 0), 28, 28, 28);
  // -100 % turns it the other way, far from blue.
  s.simulateHueBalance = -100;
  expectUnchangedUpToTruncation(*blue, *despilled(blue, s));
  // +-200 % reverses it: green itself is out of range.
  s.simulateHueBalance = 200;
  const auto green = despillRowOf({{0, 255, 0, 255}});
  expectUnchangedUpToTruncation(*green, *despilled(green, s));
}

TEST(YUVDespill, KeyWithoutChromaLeavesEveryPixel) {
  const auto source = noiseImage(23, 19, 7, false);
  for (uchar grey : {0, 128, 255}) {
    for (double luminance : {0.0, 100.0}) {
      SpillSuppressionSettings s = simulation();
      setRgb(s.keyColor, grey, grey, grey);
      s.simulateLuminance = luminance;
      SCOPED_TRACE(testing::Message() << "grey " << int(grey) << " luminance " << luminance);
      expectUnchangedUpToTruncation(*source, *despilled(source, s));
    }
  }
}

TEST(YUVDespill, DespillMap) {
  SpillSuppressionSettings s = simulation();
  s.simulateView = 1;
  s.simulateAmount = 30;  // the map always shows the full effect
  const auto out = despilled(despillRowOf({{0, 255, 0, 200}, {0, 255, 0, 0}, {200, 60, 60, 9}, {200, 60, 60, 0}}), s);
  // The key colour itself changed: full strength; opaque unless the source alpha is 0.
  EXPECT_EQ(pixelAt(*out, 0, 0).r, 255);
  EXPECT_EQ(pixelAt(*out, 0, 0).a, 255);
  EXPECT_EQ(pixelAt(*out, 1, 0).g, 255);
  EXPECT_EQ(pixelAt(*out, 1, 0).a, 0);
  // Out of range: hardly changed, so black; still written where alpha is 0.
  for (int x : {2, 3}) {
    const Bgra p = pixelAt(*out, x, 0);
    expectRgb(p, 0, 0, 0);
    EXPECT_EQ(p.a, x == 2 ? 255 : 0);
  }
}

TEST(YUVDespill, SettingsBecomeWorkerFractions) {
  struct HueCase {
    double percent;
    float hueRange;
  };
  // Positive ranges halve; the rest go through 1 - 1 / (0.99 h + 1.01), so
  // that 0 still leaves a cone of about 1.78 degrees.
  const HueCase cases[] = {
      {50, 0.25f},
      {100, 0.5f},
      {0, 1.0f - 1.0f / 1.01f},
      {-50, 1.0f - 1.0f / 0.515f},
      {-100, 1.0f - 1.0f / 0.02f},
  };
  for (const HueCase& c : cases) {
    SpillSuppressionSettings s = simulation();
    s.simulateHueRange = c.percent;
    EXPECT_NEAR(YUVDespill::SpillSimulator::makeWorker(s).hueRange, c.hueRange, 1e-4) << c.percent;
  }
  SpillSuppressionSettings s = simulation();
  s.simulateAmount = 40;
  EXPECT_FLOAT_EQ(YUVDespill::SpillSimulator::makeWorker(s).amount, 0.4f);
  for (int view : {1, 2, -1}) {
    s.simulateView = view;
    EXPECT_EQ(YUVDespill::SpillSimulator::makeWorker(s).amount, 1.0f) << view;
  }
  setRgb(s.keyColor, 255, 0, 51);
  setRgb(s.simulateColor, 0, 102, 255);
  const auto worker = YUVDespill::SpillSimulator::makeWorker(s);
  EXPECT_FLOAT_EQ(worker.key[0], 1.0f);
  EXPECT_FLOAT_EQ(worker.key[2], 0.2f);
  EXPECT_FLOAT_EQ(worker.replacement[1], 0.4f);
  EXPECT_FLOAT_EQ(worker.replacement[2], 1.0f);
}

// Every pass gives the same bytes at every worker count (pixel counts that do
// not divide evenly included), in place and into a second image alike.
TEST(YUVDespill, SameBytesAtEveryWorkerCountAndInPlace) {
  std::vector<SpillSuppressionSettings> passes(3, simulation());
  passes[1].simulateLuminance = 40;
  passes[1].simulateAmount = 80;
  passes[1].simulateHueRange = -50;
  passes[1].simulateBalance = 30;
  passes[1].simulateHueBalance = -20;
  setRgb(passes[1].keyColor, 40, 70, 220);
  passes[2].simulateView = 1;
  for (int w : {1, 7, 29}) {
    const auto source = noiseImage(w, 13, 21, false);
    const std::vector<uchar> original = bytesOf(*source);
    for (std::size_t k = 0; k < passes.size(); ++k) {
      SCOPED_TRACE(testing::Message() << "width " << w << " pass " << k);
      const auto outOfPlace = bytesAtEveryWorkerCount([&] { return bytesOf(*despilled(source, passes[k])); });
      const auto inPlace = bytesAtEveryWorkerCount([&] {
        auto image = std::make_shared<OvImage8>(w, 13, kFormatBGRA, false);
        std::copy(original.begin(), original.end(), image->data());
        OvImageKeyer keyer(image, image, nullptr, OvDownsampleFull);
        EXPECT_EQ(keyer.addSpillSuppressor(passes[k]), kOvSuccess);
        EXPECT_EQ(keyer.process(), kOvSuccess);
        return bytesOf(*image);
      });
      for (std::size_t i = 0; i < outOfPlace.size(); ++i) {
        EXPECT_EQ(outOfPlace[i], outOfPlace[0]);
        EXPECT_EQ(inPlace[i], outOfPlace[0]);
      }
    }
  }
}

}  // namespace
}  // namespace orv::image
