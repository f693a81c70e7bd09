#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "imaging/keyers/backdropplate.h"
#include "imaging/keyers/matterefinement.h"
#include "testsupport.h"

namespace orv::image {
namespace {

using test::Bgra;
using test::bytesAtEveryWorkerCount;
using test::bytesOf;
using test::noiseImage;
using test::pixelAt;
using test::solidImage;

// The raw matte the first matte pass leaves: hard matte in bytes 0..2.
OvImage8Ptr rawMatte(int width, int height, uchar matte) { return solidImage(width, height, {matte, matte, matte, 255}); }

OvImage8Ptr plate(const OvImage8Ptr& source, const OvImage8Ptr& matte) {
  auto destination = std::make_shared<OvImage8>(matte->width(), matte->height(), kFormatBGRA, false);
  std::copy(matte->data(), matte->data() + matte->byteSize(), destination->data());
  buildBackdropPlate(source.get(), destination.get(), static_cast<unsigned>(workerCount()));
  return destination;
}

TEST(BackdropPlate, CleanMarksFourAtATimeGiveTheOnePixelBytes) {
  // A ramp with noise of growing strength, so that the squared gradient lies
  // on both sides of its limit, raw mattes around their limit and alphas
  // around theirs; widths with every rest after the groups of four (and of
  // eight first, where the processor takes eight), both widths compared.
  for (auto [w, h] : {std::pair{6, 1}, std::pair{7, 2}, std::pair{8, 5}, std::pair{9, 4}, std::pair{10, 3},
                      std::pair{41, 17}, std::pair{5, 6}, std::pair{18, 3}, std::pair{30, 4}}) {
    auto noise = noiseImage(w, h, 21, false);
    std::vector<uchar> source(std::size_t(w) * h * 4);
    std::vector<uchar> matte(source.size());
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const std::size_t i = (std::size_t(y) * w + x) * 4;
        const uchar* n = noise->data() + i;
        const int strength = 1 + (x + y) % 12;
        for (int ch = 0; ch < 3; ++ch) {
          source[i + ch] = uchar(std::min(255, 3 * x + 2 * y + 40 * ch + n[ch] % strength));
        }
        source[i + 3] = uchar(10 + n[3] % 20);
        matte[i] = uchar(n[0] % 30);
        matte[i + 1] = n[1];
      }
    }
    std::vector<uchar> scalar = matte;
    for (int y = 0; y < h; ++y) {
      markCleanBackdropRow(source.data(), scalar.data(), w, h, y, false);
    }
    std::vector<uchar> lanes;
    for (bool eightLanes : {true, false}) {
      lanes = matte;
      for (int y = 0; y < h; ++y) {
        markCleanBackdropRow(source.data(), lanes.data(), w, h, y, true, eightLanes);
      }
      ASSERT_EQ(lanes, scalar) << w << "x" << h << (eightLanes ? ", widest lanes" : ", four lanes");
    }
    int clean = 0;
    for (std::size_t i = 0; i < lanes.size(); i += 4) clean += lanes[i] == 255;
    if (w * h > 100) {
      EXPECT_GT(clean, 0) << w << "x" << h;
      EXPECT_LT(clean, w * h) << w << "x" << h;
    }
  }
  // The limits themselves: a ramp of 5 levels over two columns gives gx = 20,
  // a squared gradient of exactly 400 (clean); 6 levels give 576. Alpha 20
  // and raw matte 20 are the last values that still count as clean.
  for (int slope : {5, 6}) {
    const int w = 14, h = 3;
    std::vector<uchar> source(std::size_t(w) * h * 4, 20);
    std::vector<uchar> matte(source.size(), 20);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) source[(std::size_t(y) * w + x) * 4] = uchar(100 + x * slope / 2);
    }
    std::vector<uchar> lanes = matte;
    std::vector<uchar> scalar = matte;
    for (int y = 0; y < h; ++y) {
      markCleanBackdropRow(source.data(), lanes.data(), w, h, y, true);
      markCleanBackdropRow(source.data(), scalar.data(), w, h, y, false);
    }
    ASSERT_EQ(lanes, scalar) << "slope " << slope;
    EXPECT_EQ(lanes[4 * 5], slope == 5 ? 255 : 0) << "slope " << slope;
  }
}

TEST(BackdropPlate, UpsampleFourAtATimeGivesTheOnePixelBytes) {
  // Noise fine and coarse levels, so seeds (alpha from 128) and holes mix,
  // with widths that leave one to three coarse pixels after the groups of
  // two (or of four and then of two where the processor takes four), odd
  // heights and widths, and the smallest level the groups run on.
  for (auto [w, h] : {std::pair{8, 2}, std::pair{9, 3}, std::pair{10, 5}, std::pair{11, 4}, std::pair{37, 13},
                      std::pair{64, 7}, std::pair{6, 6}, std::pair{1, 9}, std::pair{9, 1}, std::pair{40, 5},
                      std::pair{22, 4}, std::pair{27, 3}}) {
    const int size[2] = {w, h};
    const int cw = std::max(w / 2, 1), ch = std::max(h / 2, 1);
    auto coarse = noiseImage(cw, ch, 5, false);
    auto fine = noiseImage(w, h, 9, false);
    std::vector<uchar> scalar = bytesOf(*fine);
    for (int y = 0; y < ch; ++y) {
      upsampleBackdropRow(scalar.data(), size, coarse->data(), y, false);
    }
    EXPECT_NE(scalar, bytesOf(*fine)) << w << "x" << h;
    for (bool eightLanes : {true, false}) {
      std::vector<uchar> lanes = bytesOf(*fine);
      for (int y = 0; y < ch; ++y) {
        upsampleBackdropRow(lanes.data(), size, coarse->data(), y, true, eightLanes);
      }
      ASSERT_EQ(lanes, scalar) << w << "x" << h << (eightLanes ? ", widest lanes" : ", four lanes");
    }
  }
  // Extreme sums: every coarse byte 255 or 0 around unseeded fine pixels.
  for (uchar level : {uchar(0), uchar(255)}) {
    const int size[2] = {12, 4};
    auto coarse = solidImage(6, 2, {level, level, level, level});
    std::vector<uchar> lanes(12 * 4 * 4, 7);
    std::vector<uchar> scalar = lanes;
    for (int y = 0; y < 2; ++y) {
      upsampleBackdropRow(lanes.data(), size, coarse->data(), y, true);
      upsampleBackdropRow(scalar.data(), size, coarse->data(), y, false);
    }
    ASSERT_EQ(lanes, scalar);
    EXPECT_EQ(lanes[0], level);
  }
}

TEST(BackdropPlate, SeedsFourAtATimeGiveTheOnePixelBytes) {
  for (auto [w, h] : {std::pair{1, 1}, std::pair{3, 2}, std::pair{4, 3}, std::pair{7, 5}, std::pair{33, 4}}) {
    auto source = noiseImage(w, h, 3, false);
    auto plate = noiseImage(w, h, 4, false);
    std::vector<uchar> lanes = bytesOf(*plate);
    std::vector<uchar> scalar = lanes;
    for (int y = 0; y < h; ++y) {
      composeBackdropSeedRow(source->data(), lanes.data(), w, y, true);
      composeBackdropSeedRow(source->data(), scalar.data(), w, y, false);
    }
    ASSERT_EQ(lanes, scalar) << w << "x" << h;
    EXPECT_EQ(lanes[3], bytesOf(*plate)[1]) << w << "x" << h;
  }
}

TEST(BackdropPlate, IsTheSelectionErodedWholeThenSeededAndFilled) {
  // The plate leaves out the erosion's last pass, whose byte the seeds
  // overwrite unread: its bytes must be those of every step done in full.
  // Sizes from one pixel (every pass an identity) to a band per worker.
  for (auto [w, h] : {std::pair{1, 1}, std::pair{3, 2}, std::pair{6, 5}, std::pair{9, 40}, std::pair{61, 37}}) {
    // A smooth backdrop (its gradient below the clean limit) with a few
    // rough or transparent spots, so that seeds and holes both occur.
    auto source = solidImage(w, h, {0, 0, 0, 255});
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        uchar* p = source->data() + (std::size_t(y) * w + x) * 4;
        p[0] = uchar(40 + x % 9), p[1] = uchar(180 + y % 7), p[2] = uchar(30 + (x + y) % 5);
        if ((x * 7 + y * 3) % 23 == 0) p[1] = 20;
        if ((x + 2 * y) % 31 == 0) p[3] = 5;
      }
    }
    auto matte = noiseImage(w, h, 6, false);
    // A raw matte of backdrop (below the clean limit) and subject in patches.
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        uchar* m = matte->data() + (std::size_t(y) * w + x) * 4;
        m[0] = m[1] = m[2] = ((x / 7 + y / 5) % 3 == 0) ? 200 : uchar(m[0] % 21);
      }
    }
    const unsigned workers = static_cast<unsigned>(workerCount());
    std::vector<uchar> steps = bytesOf(*matte);
    for (int y = 0; y < h; ++y) markCleanBackdropRow(source->data(), steps.data(), w, h, y);
    const int size[2] = {w, h};
    shrinkGrowMatte(steps.data(), -4.0f, size, workers);
    for (int y = 0; y < h; ++y) composeBackdropSeedRow(source->data(), steps.data(), w, y);
    std::vector<uchar> area(pushPullWorkBytes(w, h));
    pushPullFill(steps.data(), area.data(), size, workers);
    EXPECT_EQ(bytesOf(*plate(source, matte)), steps) << w << "x" << h;
  }
}

TEST(BackdropPlate, NoCleanBackdropGivesTransparentBlack) {
  auto source = solidImage(23, 17, {0, 255, 0, 255});
  auto out = plate(source, rawMatte(23, 17, 21));  // just above the clean limit
  for (std::size_t i = 0; i < out->byteSize(); ++i) {
    ASSERT_EQ(out->data()[i], 0) << i;
  }
}

TEST(BackdropPlate, AllCleanKeepsTheSourceAtEverySize) {
  // Every pixel is a seed, so the fill changes nothing; the sizes include a
  // single pixel, whose fill needs two pixels of work area.
  for (auto size : {std::pair{1, 1}, std::pair{1, 7}, std::pair{7, 1}, std::pair{2, 1}, std::pair{5, 3},
                    std::pair{16, 9}, std::pair{33, 18}}) {
    const int w = size.first, h = size.second;  // a lambda below captures them
    auto source = solidImage(w, h, {30, 200, 40, 255});
    const auto runs = bytesAtEveryWorkerCount([&] { return bytesOf(*plate(source, rawMatte(w, h, 20))); });
    for (std::size_t r = 0; r < runs.size(); ++r) {
      for (std::size_t i = 0; i < runs[r].size(); i += 4) {
        ASSERT_EQ(runs[r][i], 30) << w << "x" << h;
        ASSERT_EQ(runs[r][i + 1], 200);
        ASSERT_EQ(runs[r][i + 2], 40);
      }
    }
  }
}

TEST(BackdropPlate, SubjectIsFilledFromTheBackdropAroundIt) {
  // Left half green backdrop (raw matte 0), right half an orange subject.
  const int w = 40, h = 24;
  auto source = solidImage(w, h, {20, 210, 30, 255});
  auto matte = rawMatte(w, h, 0);
  for (int y = 0; y < h; ++y) {
    for (int x = w / 2; x < w; ++x) {
      uchar* s = source->data() + (y * w + x) * 4;
      s[0] = 30, s[1] = 120, s[2] = 240;
      uchar* m = matte->data() + (y * w + x) * 4;
      m[0] = m[1] = m[2] = 255;
    }
  }
  const auto runs = bytesAtEveryWorkerCount([&] { return bytesOf(*plate(source, matte)); });
  for (std::size_t r = 1; r < runs.size(); ++r) EXPECT_EQ(runs[r], runs[0]);
  auto out = plate(source, matte);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const Bgra p = pixelAt(*out, x, y);
      if (x <= 15) {
        // Clean and more than three pixels from the edge column 19: a seed,
        // which keeps the exact backdrop colour.
        EXPECT_EQ(p.b, 20) << x << "," << y;
        EXPECT_EQ(p.g, 210) << x << "," << y;
        EXPECT_EQ(p.r, 30) << x << "," << y;
      } else {
        // Filled from the backdrop only, never from the subject's colours.
        // Far from any seed the fill fades toward transparent black, where
        // even the coarsest level (16 pixels or fewer) still had holes.
        EXPECT_LE(p.b, 20) << x << "," << y;
        EXPECT_LE(p.r, 30) << x << "," << y;
        EXPECT_GE(p.g, 6 * p.r) << x << "," << y;
        if (x < 20) {
          EXPECT_GT(p.g, 150) << x << "," << y;
        }
      }
    }
  }
}

TEST(BackdropPlate, TransparentOrEdgePixelsAreNoSeeds) {
  // A uniform clean backdrop with one pixel that is nearly transparent and
  // one that sits on a strong edge: neither may give its colour to the plate.
  const int w = 30, h = 20;
  auto source = solidImage(w, h, {40, 220, 10, 255});
  uchar* faint = source->data() + (5 * w + 6) * 4;
  faint[0] = 250, faint[1] = 0, faint[2] = 250, faint[3] = 19;
  uchar* dark = source->data() + (14 * w + 20) * 4;
  dark[0] = dark[1] = dark[2] = 0;  // clean itself, but every neighbour sees a squared gradient far above 400
  auto out = plate(source, rawMatte(w, h, 0));
  for (auto [x, y] : {std::pair{6, 5}, std::pair{20, 14}}) {
    const Bgra p = pixelAt(*out, x, y);
    EXPECT_EQ(p.b, 40) << x << "," << y;
    EXPECT_EQ(p.g, 220) << x << "," << y;
    EXPECT_EQ(p.r, 10) << x << "," << y;
  }
}

TEST(PushPullFill, FourAtATimeGivesTheOnePixelBytes) {
  // Every level of the fill (reduction, hole filling, step back up) in both
  // forms. Sizes leave one or two coarse pixels after the groups, are odd, a
  // single row or column, or too small for the groups; the seeds are dense,
  // sparse (large holes whose insides nothing fills at first), a disc with
  // no seed at all (a hole the size of a subject), or of any alpha (the
  // weighted means at their extremes).
  enum Seeds { kDense, kSparse, kDisc, kAnyAlpha };
  struct Case {
    int w, h;
    Seeds seeds;
  };
  const Case cases[] = {{5, 1, kAnyAlpha}, {1, 7, kAnyAlpha}, {3, 3, kDense},    {9, 5, kAnyAlpha},
                        {11, 6, kSparse},  {12, 9, kDense},   {37, 23, kSparse}, {64, 48, kDisc},
                        {101, 77, kDisc},  {200, 3, kSparse}, {96, 70, kAnyAlpha}};
  for (const Case& c : cases) {
    auto seeds = noiseImage(c.w, c.h, 23, false);
    uchar* p = seeds->data();
    for (int y = 0; y < c.h; ++y) {
      for (int x = 0; x < c.w; ++x) {
        uchar& alpha = p[(std::size_t(y) * c.w + x) * 4 + 3];
        const int dx = x - c.w / 2, dy = y - c.h / 2;
        switch (c.seeds) {
          case kDense: alpha = alpha < 160 ? 255 : 0; break;
          case kSparse: alpha = alpha < 6 ? 255 : 0; break;
          case kDisc: alpha = dx * dx + dy * dy < c.h * c.h / 8 ? 0 : 255; break;
          case kAnyAlpha: alpha = alpha < 64 ? 0 : alpha; break;
        }
      }
    }
    const int size[2] = {c.w, c.h};
    // One pixel at a time, the widest groups the processor takes, four at most.
    std::vector<std::vector<uchar>> runs;
    for (auto [fourAtATime, eightLanes] : {std::pair{false, false}, std::pair{true, true}, std::pair{true, false}}) {
      std::vector<uchar> pixels = bytesOf(*seeds);
      std::vector<uchar> work(pushPullWorkBytes(c.w, c.h), 0);
      pushPullFill(pixels.data(), work.data(), size, 3, fourAtATime, eightLanes);
      runs.push_back(std::move(pixels));
    }
    EXPECT_NE(runs[0], bytesOf(*seeds)) << c.w << " x " << c.h << ", seeds " << c.seeds;
    ASSERT_EQ(runs[1], runs[0]) << c.w << " x " << c.h << ", seeds " << c.seeds << ", widest lanes";
    ASSERT_EQ(runs[2], runs[0]) << c.w << " x " << c.h << ", seeds " << c.seeds << ", four lanes";
  }
}

TEST(PushPullFill, WeightsTheNearestCoarsePixelsNineFourFourThree) {
  // Seeds of grey 100 and 200 at the ends of a row of four: the two holes
  // get (13 x 100 + 7 x 200) / 20 and (13 x 200 + 7 x 100) / 20.
  std::vector<uchar> row = {100, 100, 100, 255, 0, 0, 0, 0, 0, 0, 0, 0, 200, 200, 200, 255};
  std::vector<uchar> work(pushPullWorkBytes(4, 1), 0);
  const int size[2] = {4, 1};
  pushPullFill(row.data(), work.data(), size, 1);
  const uchar expected[4] = {100, 135, 165, 200};
  for (int x = 0; x < 4; ++x) {
    EXPECT_EQ(row[x * 4], expected[x]) << x;
    EXPECT_EQ(row[x * 4 + 2], expected[x]) << x;
    EXPECT_EQ(row[x * 4 + 3], 255) << x;
  }
}

TEST(PushPullFill, OddLastColumnAndRowCopyTheirNeighbour) {
  // A 3 x 3 buffer with one seed in the corner: the odd column and row,
  // which no coarse pixel covers, copy the pixel to their left or above.
  std::vector<uchar> pixels(9 * 4, 0);
  pixels[0] = 7, pixels[1] = 8, pixels[2] = 9, pixels[3] = 255;
  std::vector<uchar> work(pushPullWorkBytes(3, 3), 0);
  const int size[2] = {3, 3};
  pushPullFill(pixels.data(), work.data(), size, 1);
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(pixels[i * 4], 7) << i;
    EXPECT_EQ(pixels[i * 4 + 1], 8) << i;
    EXPECT_EQ(pixels[i * 4 + 2], 9) << i;
    EXPECT_EQ(pixels[i * 4 + 3], 255) << i;
  }
}

TEST(PushPullFill, LargeLevelsReduceInParallelWithIdenticalBytes) {
  // At 2048 x 1024 the first three coarse levels are reduced on up to
  // eight, eight and two slices.
  const int w = 2048, h = 1024;
  auto seeds = noiseImage(w, h, 17, false);
  for (std::size_t i = 3; i < seeds->byteSize(); i += 4) {
    seeds->data()[i] = seeds->data()[i] < 16 ? 255 : 0;  // about one pixel in sixteen
  }
  const int size[2] = {w, h};
  std::vector<std::vector<uchar>> runs;
  for (unsigned threads : {1u, 2u, 8u}) {
    std::vector<uchar> pixels = bytesOf(*seeds);
    std::vector<uchar> work(pushPullWorkBytes(w, h), 0);
    pushPullFill(pixels.data(), work.data(), size, threads);
    runs.push_back(std::move(pixels));
  }
  EXPECT_EQ(runs[1], runs[0]);
  EXPECT_EQ(runs[2], runs[0]);
}

TEST(PushPullFill, WorkAreaContentsDoNotMatter) {
  // The plate's work area is reused between runs and never cleared, so the
  // fill must write every byte of it before reading it.
  for (auto [w, h] : {std::pair{1, 1}, std::pair{5, 1}, std::pair{1, 6}, std::pair{7, 6}, std::pair{33, 20}}) {
    auto seeds = noiseImage(w, h, 41, false);
    for (std::size_t i = 3; i < seeds->byteSize(); i += 8) {
      seeds->data()[i] = 255;  // enough seeds to fill from
    }
    const int size[2] = {w, h};
    std::vector<std::vector<uchar>> runs;
    for (uchar junk : {uchar{0}, uchar{255}, uchar{0x5A}}) {
      std::vector<uchar> pixels = bytesOf(*seeds);
      std::vector<uchar> work(pushPullWorkBytes(w, h), junk);
      pushPullFill(pixels.data(), work.data(), size, 3);
      runs.push_back(std::move(pixels));
    }
    EXPECT_EQ(runs[1], runs[0]) << w << " x " << h;
    EXPECT_EQ(runs[2], runs[0]) << w << " x " << h;
  }
}

TEST(BackdropPlate, ReusedWorkAreaGivesTheSameBytes) {
  // A clean backdrop around a noisy subject whose pixels the fill must reach.
  auto source = solidImage(41, 29, {30, 200, 60, 255});
  auto subject = noiseImage(41, 29, 5);
  for (int y = 8; y < 22; ++y) {
    std::copy_n(subject->data() + (y * 41 + 10) * 4, 20 * 4, source->data() + (y * 41 + 10) * 4);
  }
  auto matte = rawMatte(41, 29, 0);
  const OvImage8Ptr fresh = plate(source, matte);
  BackdropWorkArea area;
  for (int run = 0; run < 2; ++run) {
    const std::size_t bytes = pushPullWorkBytes(41, 29);
    uchar* scratch = area.reserve(bytes);
    std::fill(scratch, scratch + bytes, uchar(run == 0 ? 0xFF : 0x11));
    auto destination = std::make_shared<OvImage8>(41, 29, kFormatBGRA, false);
    std::copy(matte->data(), matte->data() + matte->byteSize(), destination->data());
    buildBackdropPlate(source.get(), destination.get(), 3, &area);
    EXPECT_EQ(bytesOf(*destination), bytesOf(*fresh)) << run;
  }
}

TEST(BackdropPlate, EmptyImagesAreLeftAlone) {
  for (auto [w, h] : {std::pair{0, 0}, std::pair{0, 4}, std::pair{4, 0}}) {
    auto source = std::make_shared<OvImage8>(w, h, kFormatBGRA, true);
    auto destination = std::make_shared<OvImage8>(w, h, kFormatBGRA, true);
    buildBackdropPlate(source.get(), destination.get(), 4);
  }
  SUCCEED();
}

}  // namespace
}  // namespace orv::image
