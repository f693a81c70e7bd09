/*
 * Checks the bilateral blur step byte for byte against a slow, plain form of the same recursive
 * filter, then checks properties such as unchanged alpha and edges that hold. referenceLine
 * filters one row or column with a forward and a backward running sum, and bilateralReference
 * applies it to rows and columns in the order the direction asks for. process sends the same
 * settings through an OvImageProcessor chain into a new destination. The comparison is exact and
 * colours are truncated to bytes, so regrouping the float arithmetic in the reference can be
 * enough to make a test fail.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "imaging/core/ovimageprocessor.h"
#include "imaging/filters/bilateralblur.h"
#include "testsupport.h"

namespace orv::image {
namespace {

using test::Bgra;
using test::bytesOf;
using test::noiseImage;
using test::pixelAt;
using test::solidImage;

// One line of the filter written from its definition, on a copy of the line.
void referenceLine(std::vector<uchar>& line, float b, float t, int p) {
  const int n = static_cast<int>(line.size() / 4);
  // The backward loop overwrites line while x still has to read unfiltered neighbours, so all
  // reads go to this copy.
  const std::vector<uchar> in = line;
  // Returns channel c of pixel j in 0..1, with colour multiplied by alpha so that transparent
  // pixels add no colour to the sums.
  auto x = [&](int j, int c) {
    const float a = in[std::size_t(j) * 4 + 3] * 0.003921569f;
    return c == 3 ? a : in[std::size_t(j) * 4 + c] * (a * 0.003921569f);
  };
  // Share of a running sum that survives the step from j to k. It falls from b for equal colours
  // to 0 once the colour distance reaches t, and alpha takes no part in the distance. Outside the
  // line it is 0.
  auto factor = [&](int j, int k) {
    if (k < 0 || k >= n) return 0.0f;
    float sq = 0;
    for (int c = 0; c < 3; ++c) sq += (x(j, c) - x(k, c)) * (x(j, c) - x(k, c));
    const float md = std::min(std::sqrt(sq), t);
    float mp = md, tp = t;
    // Runs p - 1 times, giving md and t to the power p; with p = 1 the falloff stays linear.
    for (int i = 1; i < p; ++i) mp *= md, tp *= t;
    return (1.0f - mp * (1.0f / tp)) * b;
  };
  std::vector<float> forward(std::size_t(n) * 4);
  float s[4] = {0, 0, 0, 0};
  for (int j = 0; j < n; ++j) {
    // The sum is stored before pixel j is added, so forward holds only what lies to its left. The
    // pixel itself is weighted separately further down.
    for (int c = 0; c < 4; ++c) forward[std::size_t(j) * 4 + c] = s[c];
    const float f = factor(j, j + 1);
    // The factor scales the whole sum, not just the newest pixel, so a single 0 at a strong edge
    // cuts off everything before it.
    for (int c = 0; c < 4; ++c) s[c] = (s[c] + x(j, c)) * f;
  }
  float u[4] = {0, 0, 0, 0};
  for (int j = n - 1; j >= 0; --j) {
    const float* F = &forward[std::size_t(j) * 4];
    const float af = F[3], ab = u[3], total = af + ab + x(j, 3);
    float wf = 1, wb = 1;
    // With alpha on both sides each sum is weighted by the other side's share, so both contribute
    // the same alpha, af * ab / total. For af = 3, ab = 1 and an own alpha of 1 the weights are
    // 0.2 and 0.6, and each side adds 0.6.
    if (af > 0 && ab > 0) {
      wf = ab / total, wb = af / total;
    } else if (total > 0) {
      wf = af / total, wb = ab / total;
    }
    // When total is 0 this is 0 / 0, which makes den NaN. The test den > 0 is then false and the
    // colour is written as 0.
    const float ws = x(j, 3) / total;
    const float den = wf * af + wb * ab + ws * x(j, 3);
    // Only the three colour bytes are written back; alpha keeps its input value.
    for (int c = 0; c < 3; ++c) {
      const float num = wf * F[c] + wb * u[c] + ws * x(j, c);
      line[std::size_t(j) * 4 + c] = den > 0 ? uchar(int((1.0f / den) * num * 255.0f)) : 0;
    }
    const float f = factor(j, j - 1);
    for (int c = 0; c < 4; ++c) u[c] = (u[c] + x(j, c)) * f;
  }
}

std::vector<uchar> bilateralReference(const OvImage8& image, const BilateralBlurSettings& s) {
  const int w = image.width(), h = image.height();
  std::vector<uchar> img = bytesOf(image);
  const float b = std::clamp(float(s.blur * 0.01), 0.0f, 1.0f);
  // The lower limit keeps t above 0, because factor divides by a power of it.
  const float t = std::clamp(float(s.threshold * 0.01), 0.001f, 1.0f);
  // Levels 1, 2 and 3 give the exponents 2, 3 and 4; level 0 and values outside that range give 1.
  const int p = s.level >= 1 && s.level <= 3 ? s.level + 1 : 1;
  auto rows = [&] {
    for (int y = 0; y < h; ++y) {
      std::vector<uchar> line(img.begin() + std::ptrdiff_t(y) * w * 4, img.begin() + std::ptrdiff_t(y + 1) * w * 4);
      referenceLine(line, b, t, p);
      std::copy(line.begin(), line.end(), img.begin() + std::ptrdiff_t(y) * w * 4);
    }
  };
  auto columns = [&] {
    for (int x = 0; x < w; ++x) {
      std::vector<uchar> line;
      for (int y = 0; y < h; ++y) line.insert(line.end(), &img[(std::size_t(y) * w + x) * 4], &img[(std::size_t(y) * w + x) * 4 + 4]);
      referenceLine(line, b, t, p);
      for (int y = 0; y < h; ++y) std::copy(&line[std::size_t(y) * 4], &line[std::size_t(y) * 4 + 4], &img[(std::size_t(y) * w + x) * 4]);
    }
  };
  // Direction 2 filters rows then columns, and 3 columns then rows. The order matters because the
  // second pass reads bytes already truncated by the first. An unknown direction or a count below
  // 1 returns the source bytes.
  for (int i = 0; i < s.iterations; ++i) {
    if (s.direction == 0 || s.direction == 2) rows();
    if (s.direction == 1 || s.direction == 2 || s.direction == 3) columns();
    if (s.direction == 3) rows();
  }
  return img;
}

std::vector<uchar> process(const OvImage8Ptr& source, int direction, int iterations, double blur, double threshold,
                           OvDownsampleFactor level = OvDownsampleFull) {
  auto destination = std::make_shared<OvImage8>(source->width(), source->height(), kFormatBGRA, true);
  OvImageProcessor chain(source, destination, nullptr, level);
  EXPECT_EQ(chain.addBilateralBlur(direction, iterations, blur, threshold), kOvSuccess);
  EXPECT_EQ(chain.process(), kOvSuccess);
  return bytesOf(*destination);
}

TEST(BilateralBlurRenderer, MatchesTheDefinition) {
  struct Case {
    int direction, iterations;
    double blur, threshold;
    OvDownsampleFactor level;
  };
  // Noise with transparent and partly transparent pixels.
  auto source = noiseImage(23, 17, 31, false);
  // 7 does not divide the width of 23, so the fully transparent pixels fall in different columns
  // from row to row and both passes meet them.
  for (int i = 0; i < 23 * 17; i += 7) source->data()[std::size_t(i) * 4 + 3] = 0;
  // The last case lies outside the range on both settings: blur 150 is limited to 1 and threshold
  // -20 to 0.001.
  const Case cases[] = {{0, 1, 80, 30, OvDownsampleFull}, {1, 1, 50, 10, OvDownsampleHalf},
                        {2, 2, 100, 60, OvDownsampleThird}, {3, 1, 90, 0, OvDownsampleQuarter},
                        {2, 1, 0.01, 100, OvDownsampleFull}, {3, 3, 150, -20, OvDownsampleHalf}};
  for (const Case& c : cases) {
    BilateralBlurSettings s{c.direction, c.iterations, c.blur, c.threshold, c.level};
    EXPECT_EQ(process(source, c.direction, c.iterations, c.blur, c.threshold, c.level), bilateralReference(*source, s))
        << "direction " << c.direction << " level " << c.level;
  }
}

TEST(BilateralBlurRenderer, BlurZeroAndUniformImagesStayWithinOneStep) {
  const auto source = noiseImage(16, 9, 5);
  auto check = [](const std::vector<uchar>& out, const std::vector<uchar>& in) {
    for (std::size_t i = 0; i < in.size(); ++i) {
      // Alpha must match exactly. A colour byte may be one lower but not higher, since the
      // conversion back to a byte truncates.
      ASSERT_TRUE(out[i] == in[i] || (i % 4 != 3 && out[i] + 1 == in[i])) << "byte " << i << ": " << int(in[i]) << " -> " << int(out[i]);
    }
  };
  // Each pass converts to and from the premultiplied form once.
  check(process(source, 0, 1, 0, 50), bytesOf(*source));
  check(process(source, 1, 1, 0, 50), bytesOf(*source));
  for (double blur : {10.0, 60.0, 100.0}) {
    // In a uniform image each sum has the same ratio of colour to alpha, so dividing by den gives
    // the input colour back at whatever blur strength.
    const auto uniform = solidImage(12, 8, {17, 128, 250, 255});
    check(process(uniform, 0, 1, blur, 20), bytesOf(*uniform));
    check(process(uniform, 1, 1, blur, 20), bytesOf(*uniform));
  }
}

TEST(BilateralBlurRenderer, StrongEdgesStopTheSmoothingAndAlphaStays) {
  auto edge = solidImage(12, 3, {0, 0, 0, 255});
  for (int y = 0; y < 3; ++y) {
    for (int x = 6; x < 12; ++x) std::fill_n(edge->data() + (std::size_t(y) * 12 + x) * 4, 3, uchar(250));
  }
  // The step from 0 to 250 is a distance of about 1.7 in the reference's units, far above the
  // threshold of 0.1, so the factor across the edge is 0. Three passes may lower 250 to 247 at
  // most.
  const auto out = process(edge, 0, 3, 100, 10);
  for (int x = 0; x < 12; ++x) {
    const Bgra p = {out[std::size_t(x) * 4], out[std::size_t(x) * 4 + 1], out[std::size_t(x) * 4 + 2], out[std::size_t(x) * 4 + 3]};
    if (x < 6) {
      EXPECT_EQ(p.b, 0) << x;
    } else {
      EXPECT_GE(p.b, 247) << x;  // at most one step lost per pass
    }
  }
  const auto source = noiseImage(14, 10, 6, false);
  const auto blurred = process(source, 2, 2, 90, 40);
  const auto original = bytesOf(*source);
  for (std::size_t i = 3; i < original.size(); i += 4) ASSERT_EQ(blurred[i], original[i]);
}

// At level 2 the range term is cubed: a difference below the threshold damps
// the smoothing less, so neighbours end closer together than at level 0.
TEST(BilateralBlurRenderer, PreviewLevelsSharpenTheRangeTerm) {
  auto pair = solidImage(2, 1, {100, 100, 100, 255});
  std::fill_n(pair->data() + 4, 3, uchar(140));
  // The distance is 40 / 255 * sqrt(3), about 0.27, or 0.54 of the threshold. The linear term
  // gives a factor of 0.46 and the cubed one 0.84, so by the reference formula the gap of 40
  // shrinks to 27 and to 7.
  const auto full = process(pair, 0, 1, 100, 50, OvDownsampleFull);
  const auto third = process(pair, 0, 1, 100, 50, OvDownsampleThird);
  EXPECT_LT(third[4] - third[0], full[4] - full[0]);
}

TEST(BilateralBlurRenderer, SameBytesAtEveryWorkerCount) {
  const auto source = noiseImage(41, 29, 8, false);
  for (int direction : {0, 1, 2, 3}) {
    const auto results = test::bytesAtEveryWorkerCount([&] { return process(source, direction, 2, 70, 30); });
    for (const auto& r : results) EXPECT_EQ(r, results.front()) << direction;
  }
  // With so few rows and columns there is little to divide among workers, so the bytes are also
  // held against the reference and not just against each other.
  const auto tiny = noiseImage(3, 2, 9, false);
  const auto results = test::bytesAtEveryWorkerCount([&] { return process(tiny, 2, 1, 70, 30); });
  for (const auto& r : results) EXPECT_EQ(r, bilateralReference(*tiny, {2, 1, 70, 30, 0}));
}

// With nothing to do the step passes its source on; leaving the destination
// alone would hand the next step a cleared (transparent) intermediate.
TEST(BilateralBlurRenderer, NothingToDoCopiesTheSource) {
  const auto source = noiseImage(10, 6, 12, false);
  // Two directions that name no pass, then two iteration counts that allow none.
  for (auto [direction, iterations] : {std::pair{5, 1}, std::pair{-1, 2}, std::pair{2, 0}, std::pair{0, -3}}) {
    auto destination = std::make_shared<OvImage8>(10, 6, kFormatBGRA, true);
    OvImageProcessor chain(source, destination, nullptr, OvDownsampleFull);
    ASSERT_EQ(chain.addBilateralBlur(direction, iterations, 50, 50), kOvSuccess);
    // The second step reads what the first one left in the intermediate image, so a step that
    // wrote nothing would show up here.
    ASSERT_EQ(chain.addBilateralBlur(direction, iterations, 50, 50), kOvSuccess);
    ASSERT_EQ(chain.process(), kOvSuccess);
    EXPECT_EQ(bytesOf(*destination), bytesOf(*source)) << direction << " " << iterations;
  }
}

TEST(BilateralBlurRenderer, OddValuesAndEmptyImages) {
  const auto source = noiseImage(8, 8, 3, false);
  // NaN strengths count as the lowest allowed values instead of reaching a
  // float-to-int conversion.
  EXPECT_EQ(process(source, 2, 1, std::nan(""), std::nan("")), bilateralReference(*source, {2, 1, 0, 0, 0}));
  // A width of 0 with 5 rows: the step is accepted and the run must succeed without a pixel to
  // read.
  auto empty = std::make_shared<OvImage8>(0, 5, kFormatBGRA, true);
  auto out = std::make_shared<OvImage8>(0, 5, kFormatBGRA, true);
  OvImageProcessor chain(empty, out, nullptr, OvDownsampleFull);
  ASSERT_EQ(chain.addBilateralBlur(2, 1, 50, 50), kOvSuccess);
  EXPECT_EQ(chain.process(), kOvSuccess);
}

}  // namespace
}  // namespace orv::image
