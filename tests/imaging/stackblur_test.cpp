/*
 * Checks the stack blur from the bottom up, each level serving as reference for the next. A
 * convolution written from its definition vouches for the single line pass; that pass, run over
 * rows and then columns, predicts whole images; and direct slice renders predict what a processor
 * or keyer chain produces. Most comparisons are byte for byte, so the truncation after the
 * reciprocal multiply is part of the expected result. When several tests fail, start with the line
 * tests.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "imaging/core/ovimagekeyer.h"
#include "imaging/core/ovimageprocessor.h"
#include "imaging/filters/stackblur.h"
#include "testsupport.h"

namespace orv::image {
namespace {

using test::Bgra;
using test::bytesOf;
using test::noiseImage;
using test::pixelAt;
using test::solidImage;

// The line pass written straight from its definition: a triangular
// convolution with clamp-to-edge, times the double reciprocal, truncated.
std::vector<uchar> convolveLine(const std::vector<uchar>& line, int r) {
  // The weights r + 1 - |i| add up to (r + 1)^2, which gives m. Multiplying by m instead of
  // dividing decides the exact bytes: at r = 6 a line of 1s sums to 49, but 49 x (1.0 / 49) lands
  // just below 1 in double and truncates to 0.
  const int n = static_cast<int>(line.size());
  const double m = 1.0 / double((r + 1) * (r + 1));
  std::vector<uchar> out(line.size());
  for (int x = 0; x < n; ++x) {
    std::int64_t sum = 0;
    for (int i = -r; i <= r; ++i) {
      // Positions past an end repeat the end sample, so the window keeps its full weight even when
      // r exceeds the line; with n = 1 every p is 0.
      const int p = std::min(std::max(x + i, 0), n - 1);
      sum += std::int64_t(line[std::size_t(p)]) * (r + 1 - std::abs(i));
    }
    out[std::size_t(x)] = static_cast<uchar>(static_cast<int>(double(sum) * m));
  }
  return out;
}

// Rows, then columns, of each blurred channel with the public line pass.
std::vector<uchar> stackReferenceBlur(const OvImage8& image, int r, bool alphaOnly) {
  const int w = image.width(), h = image.height();
  // Both buffers start as copies of the source, so with alphaOnly the colour bytes come out as
  // they went in. Rows are read from the image and columns from `rows`, so neither pass reads a
  // sample it has already replaced.
  std::vector<uchar> rows = bytesOf(image);
  std::vector<uchar> out = rows;
  BlurStack stack;
  for (int c = alphaOnly ? 3 : 0; c < 4; ++c) {
    for (int y = 0; y < h; ++y) {
      stackBlurLine(image.data() + std::ptrdiff_t(y) * w * 4 + c, 4, rows.data() + std::ptrdiff_t(y) * w * 4 + c, 4,
                    w, r, stack);
    }
    for (int x = 0; x < w; ++x) {
      // A column is the same line pass with a step of one row, w * 4 bytes. It crosses every row,
      // so the row loop for this channel has to be complete first.
      stackBlurLine(rows.data() + x * 4 + c, std::ptrdiff_t(w) * 4, out.data() + x * 4 + c, std::ptrdiff_t(w) * 4, h,
                    r, stack);
    }
  }
  return out;
}

// Runs the renderer as a chain runs it: prepare, then one slice per worker.
std::vector<uchar> renderStackDirect(const OvImage8Ptr& source, int radius, int colorOrAlpha, int workers = 3) {
  auto destination = std::make_shared<OvImage8>(source->width(), source->height(), kFormatBGRA, true);
  // The guard must outlive prepare and all the slices, so that they see one worker count. It
  // resets the override to 0 at the end, not to the earlier count, so calling this function under
  // another guard would cancel that guard.
  test::WorkerCountGuard guard(workers);
  StackBlurRenderer renderer(radius, colorOrAlpha);
  renderer.prepare(source.get());
  for (int i = 0; i < workers; ++i) {
    renderer.renderSlice(source.get(), destination.get(), static_cast<uchar>(i), static_cast<uchar>(workers));
  }
  return bytesOf(*destination);
}

// Sets no worker count of its own, so a guard held by the caller stays in force. The status checks
// are EXPECT because the ASSERT macros cannot be used in a function that returns a value.
std::vector<uchar> processBlur(const OvImage8Ptr& source, unsigned radius, int colorOrAlpha,
                               OvDownsampleFactor level = OvDownsampleFull) {
  auto destination = std::make_shared<OvImage8>(source->width(), source->height(), kFormatBGRA, true);
  OvImageProcessor chain(source, destination, nullptr, level);
  EXPECT_EQ(chain.addStackBlur(radius, colorOrAlpha), kOvSuccess);
  EXPECT_EQ(chain.process(), kOvSuccess);
  return bytesOf(*destination);
}

TEST(StackBlurLine, MatchesTheTriangularConvolution) {
  std::uint32_t state = 12345;
  BlurStack stack;
  for (int n : {1, 2, 7, 40}) {
    std::vector<uchar> line(static_cast<std::size_t>(n));
    for (auto& v : line) {
      state = state * 1664525u + 1013904223u;
      v = static_cast<uchar>(state >> 24);
    }
    for (int r : {0, 1, 3, 6, 17, 60}) {
      std::vector<uchar> out(line.size());
      stackBlurLine(line.data(), 1, out.data(), 1, n, r, stack);
      EXPECT_EQ(out, convolveLine(line, r)) << "n " << n << " r " << r;
      // One stack serves all the lines: after r = 60 it holds 121 entries, and the next line
      // starts at r = 0, which must bring it back to 1.
      EXPECT_EQ(stack.size(), 2 * r + 1);
    }
  }
}

TEST(StackBlurLine, BrightPixelSpreadsWithTriangularWeights) {
  // Index 5 with a reach of 3 touches indices 2 to 8 only, so the ends of the line play no part in
  // the result.
  std::vector<uchar> line(11, 0);
  line[5] = 255;
  std::vector<uchar> out(line.size());
  BlurStack stack;
  stackBlurLine(line.data(), 1, out.data(), 1, 11, 3, stack);
  // 255 x (1, 2, 3, 4, 3, 2, 1) / 16, each truncated.
  EXPECT_EQ(out, (std::vector<uchar>{0, 0, 15, 31, 47, 63, 47, 31, 15, 0, 0}));
}

// Uniform levels survive every radius but 6, where the reciprocal 1/49
// makes 158 of the 256 levels one lower in a line pass (1 -> 0, 255 -> 254).
TEST(StackBlurLine, UniformLevelsFollowTheReciprocalRule) {
  BlurStack stack;
  for (int r = 0; r <= 12; ++r) {
    int lowered = 0;
    for (int level = 0; level < 256; ++level) {
      const std::vector<uchar> line(9, static_cast<uchar>(level));
      std::vector<uchar> out(line.size());
      stackBlurLine(line.data(), 1, out.data(), 1, 9, r, stack);
      for (uchar b : out) ASSERT_EQ(b, out[0]);
      if (out[0] != level) {
        ASSERT_EQ(out[0], level - 1) << "radius " << r << " level " << level;
        ++lowered;
      }
    }
    EXPECT_EQ(lowered, r == 6 ? 158 : 0) << "radius " << r;
  }
  // Two interleaved lines of two samples each: the first call works on the even bytes, the second
  // on the odd ones. A wrong step would mix the 1s with the 255s.
  const std::vector<uchar> ends{1, 255, 1, 255};
  std::vector<uchar> out(4);
  stackBlurLine(ends.data(), 2, out.data(), 2, 2, 6, stack);
  stackBlurLine(ends.data() + 1, 2, out.data() + 1, 2, 2, 6, stack);
  EXPECT_EQ(out, (std::vector<uchar>{0, 254, 0, 254}));
}

// The image runs the line pass twice, so at radius 6 a level can drop twice
// (255 -> 254 -> 253); every other radius up to 12 keeps every level.
TEST(StackBlurRenderer, UniformImagesTruncateOncePerPass) {
  const double m = 1.0 / 49;
  auto line = [m](int v) { return static_cast<int>(double(v * 49) * m); };
  for (int r : {0, 1, 5, 6, 7, 12}) {
    // Radius 6 needs every level, because rounding decides which ones drop. Elsewhere a step of 17
    // is enough and still ends exactly on 255 (15 x 17).
    for (int level = 0; level < 256; level += r == 6 ? 1 : 17) {
      const uchar v = static_cast<uchar>(level);
      const auto out = renderStackDirect(solidImage(3, 2, {v, v, v, v}), r, 5, 2);
      const int expected = r == 6 ? line(line(level)) : level;
      for (uchar b : out) ASSERT_EQ(b, expected) << "radius " << r << " level " << level;
    }
  }
  EXPECT_EQ(renderStackDirect(solidImage(1, 1, {255, 1, 255, 255}), 6, 5, 1), (std::vector<uchar>{253, 0, 253, 253}));
}

TEST(StackBlurRenderer, MatchesTheLinePassInBothDirections) {
  struct Case {
    int w, h, radius, colorOrAlpha;
  };
  for (const Case& c : {Case{23, 17, 0, 5}, Case{23, 17, 1, 5}, Case{23, 17, 4, 3}, Case{31, 9, 7, 5},
                        Case{5, 40, 30, 5}, Case{1, 1, 3, 5}, Case{13, 1, 2, 3}, Case{1, 13, 2, 5}}) {
    const auto source = noiseImage(c.w, c.h, 77u + c.radius, false);
    EXPECT_EQ(renderStackDirect(source, c.radius, c.colorOrAlpha), stackReferenceBlur(*source, c.radius, c.colorOrAlpha == 3))
        << c.w << "x" << c.h << " radius " << c.radius << " mode " << c.colorOrAlpha;
  }
}

TEST(StackBlurRenderer, RadiusZeroAndAlphaModeKeepWhatTheyShould) {
  const auto source = noiseImage(19, 11, 5, false);
  EXPECT_EQ(renderStackDirect(source, 0, 5), bytesOf(*source));
  EXPECT_EQ(renderStackDirect(source, 0, 3), bytesOf(*source));
  const auto alpha = renderStackDirect(source, 4, 3);
  const auto original = bytesOf(*source);
  // Without this flag a renderer that merely copied the source would pass the loop below.
  bool alphaChanged = false;
  for (std::size_t i = 0; i < original.size(); ++i) {
    if (i % 4 == 3) {
      alphaChanged |= alpha[i] != original[i];
    } else {
      ASSERT_EQ(alpha[i], original[i]) << "byte " << i;
    }
  }
  EXPECT_TRUE(alphaChanged);
}

TEST(StackBlurRenderer, SameBytesAtEveryWorkerCount) {
  for (int colorOrAlpha : {5, 3}) {
    // 5 rows and 6 columns: more workers than rows or columns at 8.
    for (auto size : {std::pair{61, 37}, std::pair{6, 5}}) {
      const auto source = noiseImage(size.first, size.second, 9, false);
      // processBlur is used here because renderStackDirect would replace the count under test with
      // its own. The reference comparison below is needed as well, since equal runs could still be
      // equally wrong.
      const auto results = test::bytesAtEveryWorkerCount([&] { return processBlur(source, 9, colorOrAlpha); });
      for (const auto& r : results) EXPECT_EQ(r, results.front());
      EXPECT_EQ(results.front(), stackReferenceBlur(*source, 9, colorOrAlpha == 3));
    }
  }
}

// Radius 10 reaches the renderer as trunc(10 x scale): 5, 3 and 2.
TEST(StackBlurAddOperations, ScaleTheRadiusToTheLevel) {
  const auto source = noiseImage(40, 30, 21, false);
  const std::pair<OvDownsampleFactor, int> levels[] = {
      {OvDownsampleFull, 10}, {OvDownsampleHalf, 5}, {OvDownsampleThird, 3}, {OvDownsampleQuarter, 2}};
  for (const auto& [level, radius] : levels) {
    auto keyed = std::make_shared<OvImage8>(40, 30, kFormatBGRA, true);
    OvImageKeyer keyer(source, keyed, nullptr, level);
    // The keyer takes no channel selection; its result has to equal alpha mode 3. The images stay
    // 40 x 30 at every level, so the level changes the radius and nothing else.
    ASSERT_EQ(keyer.addStackBlur(10), kOvSuccess);
    ASSERT_EQ(keyer.rendererCount(), 1);
    ASSERT_EQ(keyer.process(), kOvSuccess);
    EXPECT_EQ(bytesOf(*keyed), renderStackDirect(source, radius, 3)) << "level " << level;
    EXPECT_EQ(processBlur(source, 10, 5, level), renderStackDirect(source, radius, 5)) << "level " << level;
  }
}

TEST(StackBlurAddOperations, WorkInsideLongerChainsAndInPlace) {
  const auto source = noiseImage(20, 14, 3, false);
  auto destination = std::make_shared<OvImage8>(20, 14, kFormatBGRA, true);
  OvImageProcessor chain(source, destination, nullptr, OvDownsampleFull);
  ASSERT_EQ(chain.addStackBlur(2, 5), kOvSuccess);
  ASSERT_EQ(chain.addStackBlur(3, 3), kOvSuccess);
  ASSERT_EQ(chain.process(), kOvSuccess);
  // The second blur must read the first one's output, so the expectation is built the same way:
  // the radius 2 result becomes an image, and the alpha-only radius 3 pass runs on that, keeping
  // its colours.
  const auto first = renderStackDirect(source, 2, 5);
  auto firstImage = std::make_shared<OvImage8>(20, 14, kFormatBGRA, false);
  std::copy(first.begin(), first.end(), firstImage->data());
  EXPECT_EQ(bytesOf(*destination), stackReferenceBlur(*firstImage, 3, true));

  // A keyer whose source is its destination blurs the matte in place.
  auto matte = noiseImage(20, 14, 4, false);
  // Has to be computed before process(), which overwrites the matte.
  const auto expected = stackReferenceBlur(*matte, 5, true);
  OvImageKeyer keyer(matte, matte, nullptr, OvDownsampleFull);
  ASSERT_EQ(keyer.addStackBlur(5), kOvSuccess);
  ASSERT_EQ(keyer.process(), kOvSuccess);
  EXPECT_EQ(bytesOf(*matte), expected);
}

// Sums of 255 x (r + 1)^2 overflow 32 bits above radius 2900: larger radii
// are limited to it instead of producing garbage.
TEST(StackBlurAddOperations, LimitRadiiBelowTheSumOverflow) {
  EXPECT_EQ(StackBlurRenderer(100000, 5).radius(), kMaxStackBlurRadius);
  EXPECT_EQ(StackBlurRenderer(-4, 5).radius(), 0);
  const auto white = solidImage(7, 5, {255, 255, 255, 255});
  const auto limited = renderStackDirect(white, kMaxStackBlurRadius, 5);
  // The exact uniform result at the limit, reciprocal rule included.
  const double q2 = double(2901) * 2901;
  // The int product just fits: 255 x 2901^2 is 2146029255, while 2902 would give 2147509020, above
  // the signed 32-bit maximum of 2147483647.
  const uchar level = static_cast<uchar>(static_cast<int>(double(255 * 2901 * 2901) * (1.0 / q2)));
  for (uchar b : limited) ASSERT_EQ(b, level);
  for (unsigned radius : {2901u, 5000u, 4000000000u}) {
    EXPECT_EQ(processBlur(white, radius, 5), limited) << radius;
    auto keyed = std::make_shared<OvImage8>(7, 5, kFormatBGRA, true);
    OvImageKeyer keyer(white, keyed, nullptr, OvDownsampleFull);
    ASSERT_EQ(keyer.addStackBlur(radius), kOvSuccess);
    ASSERT_EQ(keyer.process(), kOvSuccess);
    // The keyer copies the colour bytes, which stay 255, while `limited` was blurred in all four
    // channels. The two can match only if the uniform level at the limit is 255 as well.
    EXPECT_EQ(bytesOf(*keyed), limited) << radius;
  }
}

TEST(StackBlurRenderer, EmptyImagesAndMismatchedDestinations) {
  for (auto size : {std::pair{0, 0}, std::pair{0, 4}, std::pair{4, 0}}) {
    auto source = std::make_shared<OvImage8>(size.first, size.second, kFormatBGRA, true);
    auto destination = std::make_shared<OvImage8>(size.first, size.second, kFormatBGRA, true);
    OvImageProcessor chain(source, destination, nullptr, OvDownsampleFull);
    ASSERT_EQ(chain.addStackBlur(5, 5), kOvSuccess);
    EXPECT_EQ(chain.process(), kOvSuccess);
  }
  // A destination the planes were not made for is refused, never overrun.
  const auto source = noiseImage(8, 8, 1);
  auto larger = std::make_shared<OvImage8>(16, 8, kFormatBGRA, true);
  StackBlurRenderer renderer(2, 5);
  renderer.prepare(source.get());
  EXPECT_THROW(renderer.renderSlice(source.get(), larger.get(), 0, 1), std::logic_error);
}

}  // namespace
}  // namespace orv::image
