/*
 * Compares the keyer's chroma blur with a slow reference, byte for byte. The reference turns a
 * BGRA pixel into two chroma values, brightness and alpha, blurs the chroma planes and converts
 * back, while the other path sends the same image through an OvImageKeyer. Because equality is
 * exact, the truncating casts and the order of the passes in the reference are part of what is
 * checked. Kind 3 borrows the production stackBlurLine, so for that kind the tests cover the
 * conversion, the pass order and the radius limit, not the line blur itself.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "imaging/core/ovimagekeyer.h"
#include "imaging/filters/stackblur.h"
#include "imaging/filters/yuvblur.h"
#include "testsupport.h"

namespace orv::image {
namespace {

using test::Bgra;
using test::bytesOf;
using test::noiseImage;
using test::pixelAt;
using test::solidImage;

// Work pixel (Cr, Cb, Y, alpha) from its definition.
std::vector<int> forward(const uchar* p) {
  // Each product is truncated before the sum, so white gives 76 + 149 + 29 = 254 rather than 255.
  const int y = int(0.299 * p[2]) + int(0.587 * p[1]) + int(0.114 * p[0]);
  // The casts to uchar do not wrap: pure red has y = 76, so Cr is int(0.713 * 179) + 128 = 255,
  // the top of the range.
  return {uchar(int(0.713 * (p[2] - y)) + 128), uchar(int(0.565 * (p[0] - y)) + 128), y, p[3]};
}

// Needed because blurred chroma is combined with a brightness that was not blurred, which can push
// a channel below 0 or above 255.
uchar clamp255(int v) { return uchar(std::min(std::max(v, 0), 255)); }

// Returns the bytes in B, G, R, A order. With both chroma values at 128 the offsets vanish and all
// three colours equal y.
std::vector<uchar> back(const std::vector<int>& w) {
  const int cr = w[0] - 128, cb = w[1] - 128, y = w[2];
  return {clamp255(y + int(1.77 * cb)), clamp255(y - int(0.714 * cr) - int(0.344 * cb)), clamp255(y + int(1.403 * cr)),
          uchar(w[3])};
}

// Truncated window means of one chroma line, window cut at the ends.
std::vector<int> boxMeans(const std::vector<int>& line, int r) {
  const int n = static_cast<int>(line.size());
  // Means go to a separate vector so that later windows still read unblurred values.
  std::vector<int> out(line.size());
  for (int x = 0; x < n; ++x) {
    int sum = 0, count = 0;
    for (int k = std::max(0, x - r); k <= std::min(n - 1, x + r); ++k, ++count) sum += line[std::size_t(k)];
    // Divides by the number of samples really in the window, truncating: 10, 20, 40 with radius 1
    // gives 15, 23, 30.
    out[std::size_t(x)] = sum / count;
  }
  return out;
}

// Kind 0 blurs rows, 1 columns, 2 rows and then columns, 3 uses the stack blur in both directions;
// other values leave just the colour conversion.
std::vector<uchar> yuvBlurReference(const OvImage8& image, int r, int type) {
  const int w = image.width(), h = image.height();
  std::vector<std::vector<int>> work;
  for (int i = 0; i < w * h; ++i) work.push_back(forward(image.data() + std::size_t(i) * 4));
  auto rows = [&] {
    // Stops at index 2, so brightness and alpha keep their values.
    for (int c = 0; c < 2; ++c) {
      for (int y = 0; y < h; ++y) {
        std::vector<int> line;
        for (int x = 0; x < w; ++x) line.push_back(work[std::size_t(y * w + x)][c]);
        line = boxMeans(line, r);
        for (int x = 0; x < w; ++x) work[std::size_t(y * w + x)][c] = line[std::size_t(x)];
      }
    }
  };
  auto columns = [&] {
    for (int c = 0; c < 2; ++c) {
      for (int x = 0; x < w; ++x) {
        std::vector<int> line;
        for (int y = 0; y < h; ++y) line.push_back(work[std::size_t(y * w + x)][c]);
        line = boxMeans(line, r);
        for (int y = 0; y < h; ++y) work[std::size_t(y * w + x)][c] = line[std::size_t(y)];
      }
    }
  };
  // Rows go before columns for kind 2. Each pass truncates its means, so swapping them could
  // change single bytes.
  if (type == 0 || type == 2) rows();
  if (type == 1 || type == 2) columns();
  if (type == 3) {
    BlurStack stack;
    std::vector<uchar> plane(std::size_t(w) * h), blurred(plane.size());
    for (int c = 0; c < 2; ++c) {
      for (int i = 0; i < w * h; ++i) plane[std::size_t(i)] = uchar(work[std::size_t(i)][c]);
      // The row pass steps by 1 from plane into blurred; the column pass steps by w from blurred
      // back into plane, which therefore holds the finished result.
      for (int y = 0; y < h; ++y) stackBlurLine(&plane[std::size_t(y) * w], 1, &blurred[std::size_t(y) * w], 1, w, r, stack);
      for (int x = 0; x < w; ++x) stackBlurLine(&blurred[std::size_t(x)], w, &plane[std::size_t(x)], w, h, r, stack);
      for (int i = 0; i < w * h; ++i) work[std::size_t(i)][c] = plane[std::size_t(i)];
    }
  }
  std::vector<uchar> out;
  for (const auto& p : work) {
    const auto b = back(p);
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

// Uses EXPECT because gtest's ASSERT macros need a void function; after a failure the
// destination's bytes are still returned.
std::vector<uchar> keyed(const OvImage8Ptr& source, unsigned radius, int type,
                         OvDownsampleFactor level = OvDownsampleFull) {
  auto destination = std::make_shared<OvImage8>(source->width(), source->height(), kFormatBGRA, true);
  OvImageKeyer keyer(source, destination, nullptr, level);
  EXPECT_EQ(keyer.addYUVBlur(radius, type), kOvSuccess);
  EXPECT_EQ(keyer.process(), kOvSuccess);
  return bytesOf(*destination);
}

TEST(YUVBlurRenderer, MatchesTheDefinitionForEveryKind) {
  const auto source = noiseImage(27, 19, 41, false);
  for (int type : {0, 1, 2, 3, 4, -1}) {
    // Radius 30 is wider than both sides of the 27 x 19 image, so each box window covers its whole
    // line.
    for (int r : {0, 1, 4, 30}) {
      EXPECT_EQ(keyed(source, unsigned(r), type), yuvBlurReference(*source, r, type)) << "type " << type << " radius " << r;
    }
  }
}

TEST(YUVBlurRenderer, ConversionAloneWhereNothingBlurs) {
  // White comes back as (254, 254, 254): Y is a sum of truncated products.
  const auto white = solidImage(3, 2, {255, 255, 255, 255});
  for (int type : {0, 1, 2, 3, 4}) {
    const auto out = keyed(white, 0, type);
    EXPECT_EQ(out, bytesOf(*solidImage(3, 2, {254, 254, 254, 255}))) << type;
  }
  const auto noise = noiseImage(9, 1, 3, false);
  // Kind 4 runs no blur in the reference, which makes this the bare conversion.
  const auto converted = yuvBlurReference(*noise, 0, 4);
  EXPECT_EQ(keyed(noise, 5, 1), converted);  // vertical box of one row
  const auto column = noiseImage(1, 9, 4, false);
  EXPECT_EQ(keyed(column, 5, 0), yuvBlurReference(*column, 0, 4));  // horizontal box of one column
}

// Radius 1 box over the chroma row Cr 100, 200, 100 gives 150, 133, 150.
TEST(YUVBlurRenderer, BoxMeansOfTheWorkedRow) {
  // Find two colours with the same Cb whose Cr are 100 and 200.
  uchar low[4] = {0, 0, 0, 255}, high[4] = {0, 0, 0, 255};
  bool found = false;
  // Both colours share b. If no partner turns up for one candidate the search goes on and
  // overwrites high, so when found is set, low and high belong together.
  for (int b = 0; b < 256 && !found; b += 5) {
    for (int g = 0; g < 256 && !found; g += 5) {
      for (int r = 0; r < 256 && !found; ++r) {
        const uchar p[4] = {uchar(b), uchar(g), uchar(r), 255};
        const auto w = forward(p);
        if (w[0] == 200) {
          std::copy(p, p + 4, high);
          for (int r2 = 0; r2 < 256 && !found; ++r2) {
            for (int g2 = 0; g2 < 256 && !found; ++g2) {
              const uchar q[4] = {uchar(b), uchar(g2), uchar(r2), 255};
              const auto v = forward(q);
              if (v[0] == 100 && v[1] == w[1]) {
                std::copy(q, q + 4, low);
                found = true;
              }
            }
          }
        }
      }
    }
  }
  // Stops here if the search failed, as low and high could then still be the black they start
  // with.
  ASSERT_TRUE(found);
  auto source = std::make_shared<OvImage8>(3, 1, kFormatBGRA, false);
  std::copy(low, low + 4, source->data());
  std::copy(high, high + 4, source->data() + 4);
  std::copy(low, low + 4, source->data() + 8);
  const int cb = forward(low)[1];
  std::vector<uchar> expected;
  const int blurredCr[3] = {150, 133, 150};
  for (int x = 0; x < 3; ++x) {
    // Brightness comes from each source pixel itself, since only chroma is averaged.
    const auto b = back({blurredCr[x], cb, forward(source->data() + x * 4)[2], 255});
    expected.insert(expected.end(), b.begin(), b.end());
  }
  EXPECT_EQ(keyed(source, 1, 0), expected);
}

TEST(YUVBlurRenderer, AlphaNeverChangesAndWorkersAgree) {
  const auto source = noiseImage(37, 23, 12, false);
  for (int type : {0, 1, 2, 3}) {
    const auto results = test::bytesAtEveryWorkerCount([&] { return keyed(source, 6, type); });
    for (const auto& r : results) EXPECT_EQ(r, results.front()) << "type " << type;
    const auto original = bytesOf(*source);
    for (std::size_t i = 3; i < original.size(); i += 4) ASSERT_EQ(results.front()[i], original[i]);
  }
  // More workers than rows and columns.
  const auto tiny = noiseImage(2, 3, 13, false);
  for (int type : {0, 1, 2, 3}) {
    const auto results = test::bytesAtEveryWorkerCount([&] { return keyed(tiny, 2, type); });
    for (const auto& r : results) EXPECT_EQ(r, yuvBlurReference(*tiny, 2, type)) << "type " << type;
  }
}

TEST(YUVBlurAddOperation, ScalesTheRadiusAndLimitsTheStackKind) {
  // Radius 7 at level 1 reaches the renderer as 3.
  const auto source = noiseImage(20, 16, 2, false);
  // The level changes the radius alone here: the reference runs on the same 20 x 16 image.
  EXPECT_EQ(keyed(source, 7, 2, OvDownsampleHalf), yuvBlurReference(*source, 3, 2));
  EXPECT_EQ(keyed(source, 7, 3, OvDownsampleHalf), yuvBlurReference(*source, 3, 3));
  EXPECT_EQ(YUVBlurRenderer(1 << 30, 3).radius(), kMaxStackBlurRadius);
  // A negative radius becomes 0.
  EXPECT_EQ(YUVBlurRenderer(-5, 0).radius(), 0);
  // The stack kind's sums would overflow above the limit: huge radii give
  // the limit's result; box kinds need no limit (windows stop at the line).
  EXPECT_EQ(keyed(source, 4000000000u, 3), yuvBlurReference(*source, kMaxStackBlurRadius, 3));
  // 40 already exceeds both sides of the image, so any larger box radius gives the same means.
  EXPECT_EQ(keyed(source, 4000000000u, 2), yuvBlurReference(*source, 40, 2));
}

TEST(YUVBlurRenderer, EmptyImagesAndMismatchedDestinations) {
  for (int type : {0, 1, 2, 3}) {
    auto empty = std::make_shared<OvImage8>(0, 4, kFormatBGRA, true);
    auto out = std::make_shared<OvImage8>(0, 4, kFormatBGRA, true);
    OvImageKeyer keyer(empty, out, nullptr, OvDownsampleFull);
    ASSERT_EQ(keyer.addYUVBlur(3, type), kOvSuccess);
    EXPECT_EQ(keyer.process(), kOvSuccess);
  }
  const auto source = noiseImage(4, 4, 1);
  auto larger = std::make_shared<OvImage8>(8, 4, kFormatBGRA, true);
  // The source is 4 pixels wide and the destination 8, so rendering must throw instead of writing.
  YUVBlurRenderer renderer(1, 2);
  renderer.prepare(source.get());
  EXPECT_THROW(renderer.renderSlice(source.get(), larger.get(), 0, 1), std::logic_error);
}

}  // namespace
}  // namespace orv::image
