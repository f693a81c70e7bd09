#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "imaging/keyers/matterefinement.h"
#include "testsupport.h"

namespace orv::image {
namespace {

using test::bytesAtEveryWorkerCount;
using test::noiseImage;

// A BGRA buffer of w x h pixels with a matte `value` in byte 0 everywhere and
// the other bytes set to recognisable filler.
struct Buffer {
  int w, h;
  std::vector<uchar> bytes;

  Buffer(int width, int height, uchar matte) : w(width), h(height), bytes(std::size_t(width) * height * 4) {
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
      bytes[i] = matte;
      bytes[i + 1] = 77;
      bytes[i + 2] = 99;
      bytes[i + 3] = 33;
    }
  }
  uchar* at(int x, int y) { return bytes.data() + (std::size_t(y) * w + x) * 4; }
  const int* size() const {
    size_[0] = w;
    size_[1] = h;
    return size_;
  }
  mutable int size_[2];
};

int workers() { return workerCount(); }

std::set<std::pair<int, int>> zerosInByte2(Buffer& b) {
  std::set<std::pair<int, int>> zeros;
  for (int y = 0; y < b.h; ++y) {
    for (int x = 0; x < b.w; ++x) {
      if (b.at(x, y)[2] == 0) zeros.insert({x, y});
    }
  }
  return zeros;
}

TEST(ShrinkGrowMatte, ErosionReachesTheCrossSumOfItsSteps) {
  struct Case {
    float distance;
    std::vector<std::pair<int, int>> offsets;
  };
  const std::vector<Case> cases = {
      {-1.0f, {{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}}},
      {-2.0f, {{0, 0},  {1, 0},  {-1, 0}, {0, 1},  {0, -1},  {2, 0},  {-2, 0}, {0, 2},   {0, -2},
               {3, 0},  {-3, 0}, {0, 3},  {0, -3}, {1, 2},   {1, -2}, {-1, 2}, {-1, -2}, {2, 1},
               {2, -1}, {-2, 1}, {-2, -1}}},
  };
  for (const Case& c : cases) {
    for (int count : test::workerCountsToCompare()) {
      test::WorkerCountGuard guard(count);
      Buffer b(11, 11, 255);
      b.at(5, 5)[0] = 0;
      shrinkGrowMatte(b.bytes.data(), c.distance, b.size(), workers());
      std::set<std::pair<int, int>> expected;
      for (auto [dx, dy] : c.offsets) expected.insert({5 + dx, 5 + dy});
      EXPECT_EQ(zerosInByte2(b), expected) << "distance " << c.distance << ", workers " << count;
      // Byte 3 is never touched.
      for (std::size_t i = 3; i < b.bytes.size(); i += 4) ASSERT_EQ(b.bytes[i], 33);
    }
  }
}

TEST(ShrinkGrowMatte, FractionalStepSamplesBilinearly) {
  Buffer b(7, 5, 255);
  b.at(3, 2)[0] = 0;
  shrinkGrowMatte(b.bytes.data(), -0.5f, b.size(), workers());
  EXPECT_EQ(b.at(3, 2)[2], 0);
  // Half a pixel toward the hole: (255 + 0) / 2, truncated.
  EXPECT_EQ(b.at(2, 2)[2], 127);
  EXPECT_EQ(b.at(3, 1)[2], 127);
  EXPECT_EQ(b.at(3, 3)[2], 127);
  EXPECT_EQ(b.at(4, 2)[2], 127);
  // One pixel further out no sample touches the hole.
  EXPECT_EQ(b.at(5, 2)[2], 255);
  EXPECT_EQ(b.at(2, 1)[2], 255);
}

// One fractional pass against the bilinear sampling written out in full,
// all four taps and both weights, over noise and every step kind.
TEST(ShrinkGrowMatte, FractionalPassMatchesFullBilinearSampling) {
  const int w = 23, h = 17;
  auto noise = noiseImage(w, h, 31, false);
  for (bool shrink : {true, false}) {
    for (float step : {0.5f, 0.3f, 1.37f, 2.75f, 6.2f, 22.6f, 30.5f}) {
      std::vector<uchar> bytes(noise->data(), noise->data() + noise->byteSize());
      for (std::size_t i = 0; i < bytes.size(); i += 32) bytes[i] = shrink ? 0 : 255;  // pixels that only copy
      const std::vector<uchar> in = bytes;
      ShrinkGrowMatteThread pass;
      pass.pixels = bytes.data();
      pass.shrink = shrink;
      pass.width = w;
      pass.height = h;
      pass.begin = 0;
      pass.end = h;
      pass.setPass(0, 2, step);
      ASSERT_TRUE(pass.fractional) << step;
      pass.run();

      auto at = [&](int x, int y) -> float { return in[(std::size_t(y) * w + x) * 4]; };
      auto bilinear = [&](float px, float py) {
        const int i0 = std::clamp(int(std::floor(px)), 0, w - 1), j0 = std::clamp(int(std::floor(py)), 0, h - 1);
        const int i1 = std::min(i0 + 1, w - 1), j1 = std::min(j0 + 1, h - 1);
        const float fx = px - float(i0), fy = py - float(j0);
        const float v = (at(i1, j0) * fx + at(i0, j0) * (1.0f - fx)) * (1.0f - fy) +
                        (at(i1, j1) * fx + at(i0, j1) * (1.0f - fx)) * fy;
        return std::clamp(int(v), 0, 255);
      };
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const float fx = float(x), fy = float(y);
          const int c = in[(std::size_t(y) * w + x) * 4];
          int expected = c;
          if (!(shrink ? c == 0 : c == 255)) {
            auto inX = [&](float px) { return (px < 0.0f || px >= float(w)) ? fx : px; };
            auto inY = [&](float py) { return (py < 0.0f || py >= float(h)) ? fy : py; };
            for (int v : {bilinear(inX(fx - step), fy), bilinear(fx, inY(fy - step)), bilinear(fx, inY(fy + step)),
                          bilinear(inX(fx + step), fy)}) {
              expected = shrink ? std::min(expected, v) : std::max(expected, v);
            }
          }
          ASSERT_EQ(int(bytes[(std::size_t(y) * w + x) * 4 + 2]), expected)
              << (shrink ? "erode" : "expand") << " step " << step << " at " << x << "," << y;
        }
      }
    }
  }
}

TEST(ShrinkGrowMatte, ExpandNeverLowersErodeNeverRaises) {
  auto noise = noiseImage(23, 17, 3, false);
  const int size[2] = {23, 17};
  for (float distance : {-3.0f, -0.7f, 1.0f, 2.5f, 6.0f}) {
    std::vector<uchar> bytes(noise->data(), noise->data() + noise->byteSize());
    // Make 0 and 255 common, so the copy-through rule is exercised.
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
      if (bytes[i] < 40) bytes[i] = 0;
      if (bytes[i] > 215) bytes[i] = 255;
    }
    const std::vector<uchar> before = bytes;
    shrinkGrowMatte(bytes.data(), distance, size, workers());
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
      if (distance > 0) {
        ASSERT_GE(bytes[i + 2], before[i]);
      } else {
        ASSERT_LE(bytes[i + 2], before[i]);
      }
      ASSERT_EQ(bytes[i + 3], before[i + 3]);
      ASSERT_EQ(bytes[i], before[i]);
    }
  }
}

TEST(ShrinkGrowMatte, IdenticalBytesAtEveryWorkerCount) {
  auto noise = noiseImage(29, 31, 9, false);
  const int size[2] = {29, 31};
  for (float distance : {-5.5f, -2.0f, 0.4f, 3.0f, 9.7f}) {
    const auto runs = bytesAtEveryWorkerCount([&] {
      std::vector<uchar> bytes(noise->data(), noise->data() + noise->byteSize());
      shrinkGrowMatte(bytes.data(), distance, size, workers());
      return bytes;
    });
    for (std::size_t i = 1; i < runs.size(); ++i) EXPECT_EQ(runs[i], runs[0]) << distance;
  }
}

TEST(ShrinkGrowMatte, HugeDistancesEndAndEqualOneThatCoversTheImage) {
  // On a 10 x 10 image every step of 10 or more reaches past the border and
  // only copies, so these all act as steps 1, 2, 4 and 8 (a distance of 8);
  // without a bound an infinite distance would never finish its schedule.
  auto noise = noiseImage(10, 10, 21, false);
  const int size[2] = {10, 10};
  auto run = [&](float distance) {
    std::vector<uchar> bytes(noise->data(), noise->data() + noise->byteSize());
    shrinkGrowMatte(bytes.data(), distance, size, workers());
    for (std::size_t i = 1; i < bytes.size(); i += 4) bytes[i] = 0;  // byte 1 is scratch
    return bytes;
  };
  const float inf = std::numeric_limits<float>::infinity();
  for (float sign : {-1.0f, 1.0f}) {
    const std::vector<uchar> reference = run(sign * 8.0f);
    for (float a : {16.0f, 32.0f, 1e20f, 1e30f, std::numeric_limits<float>::max(), inf}) {
      EXPECT_EQ(run(sign * a), reference) << sign * a;
    }
    EXPECT_NE(run(sign * 2.0f), reference);
  }
  // NaN and 0 do nothing.
  const std::vector<uchar> untouched(noise->data(), noise->data() + noise->byteSize());
  std::vector<uchar> untouchedScratch = untouched;
  for (std::size_t i = 1; i < untouchedScratch.size(); i += 4) untouchedScratch[i] = 0;
  EXPECT_EQ(run(std::numeric_limits<float>::quiet_NaN()), untouchedScratch);
  EXPECT_EQ(run(0.0f), untouchedScratch);
}

TEST(ClipRollback, MixesHardAndSoftMatteByTheRelativeDrop) {
  Buffer b(9, 3, 200);
  for (std::size_t i = 0; i < b.bytes.size(); i += 4) {
    b.bytes[i + 1] = b.bytes[i + 2] = 200;  // hard matte in bytes 0..2
    b.bytes[i + 3] = 100;                   // soft matte
  }
  auto setHard = [&](int x, uchar v) {
    for (int y = 0; y < 3; ++y) b.at(x, y)[0] = b.at(x, y)[1] = b.at(x, y)[2] = v;
  };
  setHard(0, 0);
  setHard(4, 150);
  applyClipRollback(b.bytes.data(), 1.0f, b.size(), workers());
  // Hard matte 0 stays 0; a neighbour of it erodes to 0 and takes the soft
  // matte; pixels the erosion does not lower keep the hard matte.
  EXPECT_EQ(b.at(0, 1)[2], 0);
  EXPECT_EQ(b.at(1, 1)[2], 100);
  EXPECT_EQ(b.at(4, 1)[2], 150);
  EXPECT_EQ(b.at(7, 1)[2], 200);
  // Next to the 150 column the drop is 50 / 200: 0.75 x 200 + 0.25 x 100.
  EXPECT_EQ(b.at(3, 1)[2], 175);
  EXPECT_EQ(b.at(5, 1)[2], 175);
  for (int x = 0; x < 9; ++x) {
    EXPECT_EQ(b.at(x, 1)[0], b.at(x, 1)[2]);
    EXPECT_EQ(b.at(x, 1)[1], b.at(x, 1)[2]);
    EXPECT_EQ(b.at(x, 1)[3], 100);
  }
}

TEST(KeyView, StatusMatteAndResultViews) {
  const std::array<uchar, 5> mattes = {0, 1, 128, 254, 255};
  auto source = std::make_shared<OvImage8>(5, 1, kFormatBGRA, true);
  for (int i = 0; i < 5; ++i) {
    uchar* s = source->data() + i * 4;
    s[0] = 10, s[1] = 20, s[2] = 30, s[3] = 40;
  }
  auto render = [&](int view, float subtract) {
    auto destination = std::make_shared<OvImage8>(5, 1, kFormatBGRA, true);
    for (int i = 0; i < 5; ++i) destination->data()[i * 4 + 2] = mattes[i];
    generateKeyView(source.get(), destination.get(), view, subtract, GLSL::vec3{0.0f, 1.0f, 0.0f}, workers());
    return test::bytesOf(*destination);
  };
  const std::vector<uchar> status = render(0, 0.0f);
  const uchar levels[5] = {0, 128, 128, 128, 255};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(status[i * 4], levels[i]);
    EXPECT_EQ(status[i * 4 + 1], levels[i]);
    EXPECT_EQ(status[i * 4 + 2], levels[i]);
    EXPECT_EQ(status[i * 4 + 3], 255);
  }
  const std::vector<uchar> matte = render(1, 0.0f);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(matte[i * 4], mattes[i]);
    EXPECT_EQ(matte[i * 4 + 1], mattes[i]);
    EXPECT_EQ(matte[i * 4 + 2], mattes[i]);
    EXPECT_EQ(matte[i * 4 + 3], 255);
  }
  for (int view : {2, 7, -1}) {
    const std::vector<uchar> result = render(view, 0.0f);
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(result[i * 4], 10);
      EXPECT_EQ(result[i * 4 + 1], 20);
      EXPECT_EQ(result[i * 4 + 2], 30);
      EXPECT_EQ(result[i * 4 + 3], mattes[i]);
    }
  }
  // Subtraction leaves mattes of 0 and 255 alone.
  const std::vector<uchar> subtracted = render(2, 1.0f);
  for (int i : {0, 4}) {
    EXPECT_EQ(subtracted[i * 4 + 1], 20);
  }
}

TEST(KeyView, FullSubtractionUnmixesTheKeyColour) {
  // Edge pixels that are alpha x c + (1 - alpha) x key give back c.
  const float key[3] = {0.1f, 0.9f, 0.2f};  // red, green, blue
  const uchar c[3] = {200, 40, 120};         // red, green, blue
  const std::array<uchar, 4> alphas = {60, 128, 200, 250};
  auto source = std::make_shared<OvImage8>(4, 1, kFormatBGRA, true);
  auto destination = std::make_shared<OvImage8>(4, 1, kFormatBGRA, true);
  for (int i = 0; i < 4; ++i) {
    const float a = alphas[i] / 255.0f;
    uchar* s = source->data() + i * 4;
    for (int ch = 0; ch < 3; ++ch) {
      const int rgb = 2 - ch;  // memory order is blue, green, red
      s[ch] = static_cast<uchar>(a * c[rgb] + (1 - a) * key[rgb] * 255.0f + 0.5f);
    }
    destination->data()[i * 4 + 2] = alphas[i];
  }
  generateKeyView(source.get(), destination.get(), 2, 1.0f, GLSL::vec3{key[0], key[1], key[2]}, workers());
  for (int i = 0; i < 4; ++i) {
    const uchar* d = destination->data() + i * 4;
    // Rounding the mix to a byte costs up to half a level, divided by alpha.
    const double slack = 1.0 + 0.5 * 255.0 / alphas[i];
    EXPECT_NEAR(d[2], c[0], slack) << i;
    EXPECT_NEAR(d[1], c[1], slack) << i;
    EXPECT_NEAR(d[0], c[2], slack) << i;
    EXPECT_EQ(d[3], alphas[i]);
  }
}

// A row laid out as seeds (opaque red), a partly transparent edge band,
// then fully transparent pixels, each pixel with its own colour.
Buffer edgeRow() {
  Buffer b(20, 1, 0);
  for (int x = 0; x < 20; ++x) {
    uchar* p = b.at(x, 0);
    if (x < 10) {
      p[0] = 0, p[1] = 0, p[2] = 200, p[3] = 255;
    } else if (x < 13) {
      p[0] = 0, p[1] = uchar(100 + x), p[2] = 50, p[3] = 128;
    } else {
      p[0] = uchar(150 + x), p[1] = 0, p[2] = 0, p[3] = 0;
    }
  }
  return b;
}

TEST(EdgeColorRecovery, CarriesTheLastSeedAcrossReachPlusOneGaps) {
  for (int count : test::workerCountsToCompare()) {
    test::WorkerCountGuard guard(count);
    Buffer b = edgeRow();
    const Buffer before = b;
    runEdgeColorRecovery(b.bytes.data(), 1.0f, b.size(), workers());
    // Erosion by 1 leaves x = 0..11 as seeds (x = 12 touches alpha 0);
    // reach = 2, so the colour of x = 11 goes to x = 12 and the first three
    // transparent pixels.
    for (int x = 0; x < 20; ++x) {
      const uchar* p = b.at(x, 0);
      const uchar* own = before.bytes.data() + x * 4;
      const uchar* seed = before.bytes.data() + 11 * 4;
      const uchar* expected = (x >= 12 && x <= 15) ? seed : own;
      EXPECT_EQ(p[0], expected[0]) << "x " << x << ", workers " << count;
      EXPECT_EQ(p[1], expected[1]) << "x " << x;
      EXPECT_EQ(p[2], expected[2]) << "x " << x;
      EXPECT_EQ(p[3], own[3]) << "x " << x;
    }
  }
}

TEST(EdgeColorRecovery, UnreachedPixelsKeepTheirOwnColour) {
  // Every pixel touches a fully transparent one, so erosion by 1 leaves no
  // seed and nothing is reached: the image must come back unchanged, not
  // black under the alpha it keeps.
  Buffer b(6, 4, 0);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) {
      uchar* p = b.at(x, y);
      p[0] = uchar(12 + x), p[1] = uchar(34 + y), p[2] = 56, p[3] = (x + y) % 2 ? 180 : 0;
    }
  }
  const std::vector<uchar> before = b.bytes;
  runEdgeColorRecovery(b.bytes.data(), 1.0f, b.size(), workers());
  EXPECT_EQ(b.bytes, before);
}

TEST(EdgeColorRecovery, ColumnsCarryRowReachedColours) {
  // A solid block in the top-left corner, a partly transparent rest with a
  // colour per pixel, and one fully transparent pixel in the far corner,
  // which the erosion by 2 turns into a small cross of non-seeds.
  Buffer b(12, 12, 0);
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 12; ++x) {
      uchar* p = b.at(x, y);
      const bool solid = x < 6 && y < 6;
      p[0] = uchar(solid ? 10 + x : 100 + x);
      p[1] = uchar(solid ? 20 + y : 100 + y);
      p[2] = 90;
      p[3] = solid ? 255 : 100;
    }
  }
  b.at(11, 11)[3] = 0;
  const auto runs = bytesAtEveryWorkerCount([&] {
    Buffer copy = b;
    runEdgeColorRecovery(copy.bytes.data(), 2.0f, copy.size(), workers());
    return copy.bytes;
  });
  for (std::size_t i = 1; i < runs.size(); ++i) EXPECT_EQ(runs[i], runs[0]);
  Buffer out = b;
  out.bytes = runs[0];
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 12; ++x) {
      EXPECT_EQ(out.at(x, y)[3], b.at(x, y)[3]);
    }
  }
  auto colour = [](Buffer& image, int x, int y) { return std::pair<int, int>(image.at(x, y)[0], image.at(x, y)[1]); };
  // Seeds keep their colours.
  EXPECT_EQ(colour(out, 0, 0), colour(b, 0, 0));
  EXPECT_EQ(colour(out, 10, 10), colour(b, 10, 10));
  EXPECT_EQ(colour(out, 7, 11), colour(b, 7, 11));
  // Non-seeds take the nearest seed's colour along their row: (11, 11) from
  // (7, 11), four pixels away, and (11, 10) from (10, 10); the column scans
  // never find a nearer seed for them.
  EXPECT_EQ(colour(out, 11, 11), colour(b, 7, 11));
  EXPECT_EQ(colour(out, 11, 10), colour(b, 10, 10));
  EXPECT_EQ(colour(out, 11, 9), colour(b, 9, 9));
}

TEST(EdgeColorRecovery, HugeAndOddDistancesStayBounded) {
  Buffer base = edgeRow();
  for (float distance : {1e30f, std::numeric_limits<float>::infinity(), -4.0f, -1e30f,
                         std::numeric_limits<float>::quiet_NaN()}) {
    Buffer b = base;
    runEdgeColorRecovery(b.bytes.data(), distance, b.size(), workers());
    for (int x = 0; x < 20; ++x) EXPECT_EQ(b.at(x, 0)[3], base.at(x, 0)[3]) << distance;
  }
  // A recovery distance beyond the image erodes every seed away: the row keeps its colours.
  Buffer b = base;
  runEdgeColorRecovery(b.bytes.data(), 1e30f, b.size(), workers());
  EXPECT_EQ(b.bytes, base.bytes);
}

TEST(MatteRefinement, EmptyBuffersAreLeftAlone) {
  uchar dummy[4] = {1, 2, 3, 4};
  for (auto [w, h] : {std::pair{0, 0}, std::pair{0, 3}, std::pair{3, 0}}) {
    const int size[2] = {w, h};
    shrinkGrowMatte(dummy, -2.0f, size, 4);
    applyClipRollback(dummy, 2.0f, size, 4);
    runEdgeColorRecovery(dummy, 2.0f, size, 4);
  }
  EXPECT_EQ(dummy[0], 1);
  EXPECT_EQ(dummy[3], 4);
}


// The SSE2 forms of the erode/expand pass (and its AVX2 form for whole
// steps), the clip rollback's mix and the result view against their
// one-pixel forms, on sizes that leave partial groups, 1-pixel images, bands
// that start and end inside the image (rows whose samples fall in another
// band take the one-pixel form), and mattes where 0 and 255 are common.
TEST(MatteRefinementFourAtATime, SameBytesAsOnePixelForms) {
  struct Size {
    int w, h;
  };
  const Size sizes[] = {{1, 1}, {1, 9}, {3, 2}, {4, 4}, {5, 7}, {13, 6}, {33, 17}, {64, 3}, {45, 14}};
  std::uint32_t seed = 40;
  for (const Size& size : sizes) {
    auto noise = noiseImage(size.w, size.h, ++seed, false);
    std::vector<uchar> in(noise->data(), noise->data() + noise->byteSize());
    for (std::size_t i = 0; i < in.size(); i += 4) {
      if (in[i] < 50) in[i] = 0;
      if (in[i] > 205) in[i] = 255;
      if (in[i + 2] % 7 == 0) in[i + 2] = in[i];  // rollback: no drop
    }
    const std::pair<int, int> bands[] = {{0, size.h}, {size.h / 3, size.h - size.h / 4}, {size.h / 2, size.h}};
    for (const auto& rows : bands) {
      // Plain variables: lambdas capture structured bindings only from C++20.
      const int begin = rows.first, end = rows.second;
      if (begin >= end) continue;
      for (bool shrink : {true, false}) {
        for (float step : {0.25f, 0.3f, 0.5f, 1.0f, 1.37f, 2.0f, 4.0f, 6.2f}) {
          auto run = [&](bool four, bool eight) {
            std::vector<uchar> bytes = in;
            ShrinkGrowMatteThread pass;
            pass.pixels = bytes.data();
            pass.shrink = shrink;
            pass.width = size.w;
            pass.height = size.h;
            pass.begin = begin;
            pass.end = end;
            pass.setPass(0, 2, step);
            pass.fourAtATime = four;
            pass.eightLanes = eight;
            pass.run();
            return bytes;
          };
          const std::vector<uchar> onePixel = run(false, false);
          for (const bool eight : {false, true}) {
            ASSERT_EQ(run(true, eight), onePixel) << size.w << "x" << size.h << " rows " << begin << ".." << end
                                                  << (shrink ? " erode " : " expand ") << step
                                                  << (eight ? ", eight lanes" : "");
          }
        }
      }
      const int count = size.w * size.h;
      const int first = begin * size.w, last = std::min(count, end * size.w + 1);
      // A pixel-band pass over [first, last) of a copy of `in`, in either form.
      auto band = [&](auto pass, bool four, auto setup) {
        std::vector<uchar> bytes = in;
        setup(pass, bytes.data());
        pass.begin = first;
        pass.end = last;
        pass.fourAtATime = four;
        pass.run();
        return bytes;
      };
      auto rollback = [&](bool four) {
        return band(ShrinkGrowSaveDataThread{}, four, [](auto& mix, uchar* bytes) { mix.pixels = bytes; });
      };
      ASSERT_EQ(rollback(true), rollback(false)) << size.w << "x" << size.h << " rollback";
      const std::vector<uchar> colours(in.rbegin(), in.rend());
      // Given the view's colours, the rollback writes the result view of its
      // matte: the bytes the rollback and then the view write.
      for (bool four : {true, false}) {
        const std::vector<uchar> fused = band(ShrinkGrowSaveDataThread{}, four, [&](auto& mix, uchar* bytes) {
          mix.pixels = bytes;
          mix.viewColours = colours.data();
        });
        std::vector<uchar> apart = rollback(four);
        GenVisualizationThread view;
        view.source = colours.data();
        view.destination = apart.data();
        view.begin = first;
        view.end = last;
        view.fourAtATime = four;
        view.run();
        ASSERT_EQ(fused, apart) << size.w << "x" << size.h << " rollback into the view" << (four ? "" : ", one by one");
      }
      for (bool inPlace : {false, true}) {
        auto view = [&](bool four) {
          return band(GenVisualizationThread{}, four, [&](auto& pass, uchar* bytes) {
            pass.source = inPlace ? bytes : colours.data();
            pass.destination = bytes;
          });
        };
        ASSERT_EQ(view(true), view(false)) << size.w << "x" << size.h << (inPlace ? " view in place" : " view");
      }
    }
  }
}

}  // namespace
}  // namespace orv::image
