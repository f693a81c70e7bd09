#include "app/render/transformimage.h"

#include <QTransform>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "../imaging/testsupport.h"
#include "imaging/core/thread.h"

namespace mtr::app::helper::transform {
namespace {

using orv::image::OvImage8;
using orv::image::OvImage8Ptr;
using orv::image::uchar;
using orv::image::test::bytesAtEveryWorkerCount;
using orv::image::test::bytesOf;
using orv::image::test::noiseImage;
using orv::image::test::pixelAt;
using orv::image::test::solidImage;
using orv::image::test::WorkerCountGuard;

constexpr orv::image::test::Bgra kMarker{1, 2, 3, 4};

bool samePixel(orv::image::test::Bgra a, orv::image::test::Bgra b) {
  return a.b == b.b && a.g == b.g && a.r == b.r && a.a == b.a;
}

// Draws source into a fresh marker-filled destination and returns it.
OvImage8Ptr drawn(const OvImage8Ptr& source, int width, int height, const QTransform& t, bool highQuality) {
  OvImage8Ptr destination = solidImage(width, height, kMarker);
  EXPECT_TRUE(transformImage(source, destination, t, highQuality));
  return destination;
}

// One 2 x 2 box pass, the reference for the pyramid levels: the truncated
// mean, edge pixels repeated for odd sizes (the right one below a last row).
struct Level {
  int width = 0;
  int height = 0;
  std::vector<int> values;  // 4 per pixel
  int at(int x, int y, int k) const { return values[(std::size_t(y) * width + x) * 4 + k]; }
};

Level levelOf(const OvImage8& image) {
  Level level{image.width(), image.height(), {}};
  level.values.assign(image.data(), image.data() + image.byteSize());
  return level;
}

Level halved(const Level& in) {
  Level out{(in.width + 1) / 2, (in.height + 1) / 2, {}};
  out.values.resize(std::size_t(out.width) * out.height * 4);
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      const int x0 = 2 * x, y0 = 2 * y;
      const bool right = x0 + 1 < in.width, below = y0 + 1 < in.height;
      for (int k = 0; k < 4; ++k) {
        const int p = in.at(x0, y0, k);
        const int r = right ? in.at(x0 + 1, y0, k) : p;
        const int b = below ? in.at(x0, y0 + 1, k) : r;
        const int d = right && below ? in.at(x0 + 1, y0 + 1, k) : b;
        out.values[(std::size_t(y) * out.width + x) * 4 + k] = (p + r + b + d) >> 2;
      }
    }
  }
  return out;
}

int blended(int finer, int coarser, float t) { return int(float(finer) * t + float(coarser) * (1.0f - t)); }

TEST(TransformImageTest, IdentityCopiesTheOverlapAndLeavesTheRestInBothQualities) {
  const OvImage8Ptr source = noiseImage(30, 20, 7, false);
  for (bool highQuality : {false, true}) {
    const OvImage8Ptr destination = drawn(source, 40, 15, QTransform(), highQuality);
    for (int y = 0; y < 15; ++y) {
      for (int x = 0; x < 40; ++x) {
        const auto expected = x < 30 ? pixelAt(*source, x, y) : kMarker;
        ASSERT_TRUE(samePixel(pixelAt(*destination, x, y), expected)) << x << "," << y << " hq " << highQuality;
      }
    }
  }
}

TEST(TransformImageTest, NearestPixelTruncatesTowardZero) {
  // Translation by 10.4: destination columns 10 and 11 sit at source -0.4
  // and 0.6, both column 0; column 12 takes column 1; 0..9 are not covered.
  const OvImage8Ptr source = noiseImage(8, 3, 11);
  const OvImage8Ptr destination = drawn(source, 24, 3, QTransform::fromTranslate(10.4, 0.0), false);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 10; ++x) {
      EXPECT_TRUE(samePixel(pixelAt(*destination, x, y), kMarker)) << x;
    }
    EXPECT_TRUE(samePixel(pixelAt(*destination, 10, y), pixelAt(*source, 0, y)));
    EXPECT_TRUE(samePixel(pixelAt(*destination, 11, y), pixelAt(*source, 0, y)));
    EXPECT_TRUE(samePixel(pixelAt(*destination, 12, y), pixelAt(*source, 1, y)));
    EXPECT_TRUE(samePixel(pixelAt(*destination, 17, y), pixelAt(*source, 6, y)));
    // The region ends at trunc(18.4), excluded, although 18 - 10.4 = 7.6
    // would still read column 7.
    EXPECT_TRUE(samePixel(pixelAt(*destination, 18, y), kMarker));
  }
}

TEST(TransformImageTest, NearestPixelQuarterTurnReadsTheRotatedSource) {
  // (x, y) -> (h - y, x): destination (X, Y) reads source (Y, h - X); column
  // 0 would read row h, which is off the source, and stays untouched, and
  // the region ends before column h.
  const int w = 9, h = 6;
  const OvImage8Ptr source = noiseImage(w, h, 3);
  QTransform t;
  t.translate(h, 0);
  t.rotate(90);
  const OvImage8Ptr destination = drawn(source, h + 2, w + 2, t, false);
  for (int Y = 0; Y < w + 2; ++Y) {
    for (int X = 0; X < h + 2; ++X) {
      const bool onSource = X >= 1 && X < h && Y < w;
      const auto expected = onSource ? pixelAt(*source, Y, h - X) : kMarker;
      ASSERT_TRUE(samePixel(pixelAt(*destination, X, Y), expected)) << X << "," << Y;
    }
  }
}

TEST(TransformImageTest, HalfSizeBlendsTheSourceWithOneHalvingAtAQuarter) {
  // s = 0.625: one halving (sigma 0.5), t = 0.25; the whole-pixel positions
  // 2X, 2Y read the source-size blend without interpolation.
  const OvImage8Ptr source = noiseImage(131, 97, 5, false);
  const Level full = levelOf(*source);
  const Level half = halved(full);
  const OvImage8Ptr destination = drawn(source, 70, 52, QTransform::fromScale(0.5, 0.5), true);
  for (int Y = 0; Y < 52; ++Y) {
    for (int X = 0; X < 70; ++X) {
      const auto p = pixelAt(*destination, X, Y);
      if (X >= 65 || Y >= 48) {  // past the region: trunc(131 x 0.5) and trunc(97 x 0.5)
        ASSERT_TRUE(samePixel(p, kMarker)) << X << "," << Y;
        continue;
      }
      const uchar got[4] = {p.b, p.g, p.r, p.a};
      for (int k = 0; k < 4; ++k) {
        ASSERT_EQ(got[k], blended(full.at(2 * X, 2 * Y, k), half.at(X, Y, k), 0.25f))
            << X << "," << Y << " channel " << k;
      }
    }
  }
}

TEST(TransformImageTest, QuarterSizeBlendsTwoStoredLevelsAndSamplesAtShiftOne) {
  // s = 0.3125: two halvings (sigma 0.25), t = 0.25; level 1 becomes
  // level 1 x 0.25 + level 2 x 0.75 and position 4X of the source is 2X there.
  const OvImage8Ptr source = noiseImage(264, 200, 9, false);
  const Level one = halved(levelOf(*source));
  const Level two = halved(one);
  const OvImage8Ptr destination = drawn(source, 66, 50, QTransform::fromScale(0.25, 0.25), true);
  for (int Y = 0; Y < 50; ++Y) {
    for (int X = 0; X < 66; ++X) {
      const auto p = pixelAt(*destination, X, Y);
      const uchar got[4] = {p.b, p.g, p.r, p.a};
      for (int k = 0; k < 4; ++k) {
        ASSERT_EQ(got[k], blended(one.at(2 * X, 2 * Y, k), two.at(X, Y, k), 0.25f)) << X << "," << Y;
      }
    }
  }
}

TEST(TransformImageTest, NarrowSourceIsNeverReducedThroughThePyramid) {
  // 64 pixels wide is not above the limit: the half-size picture samples the
  // source itself at the whole-pixel positions 2X, 2Y.
  const OvImage8Ptr source = noiseImage(64, 1000, 13, false);
  const OvImage8Ptr destination = drawn(source, 32, 500, QTransform::fromScale(0.5, 0.5), true);
  for (int Y = 0; Y < 500; Y += 7) {
    for (int X = 0; X < 32; ++X) {
      ASSERT_TRUE(samePixel(pixelAt(*destination, X, Y), pixelAt(*source, 2 * X, 2 * Y))) << X << "," << Y;
    }
  }
}

TEST(TransformImageTest, PyramidStoppedBySizeUsesTheCoarserLevelInsteadOfExtrapolating) {
  // 100 x 100 at 1/8: s = 0.15625, but halving stops at 50 x 50 with sigma
  // 0.5, where the blend weight would be -0.6875 and push bytes past 0..255.
  // The weight is clamped to 0, so the whole-pixel positions 8X, 8Y read
  // level-1 box values.
  const OvImage8Ptr source = noiseImage(100, 100, 17, false);
  const Level half = halved(levelOf(*source));
  const OvImage8Ptr destination = drawn(source, 12, 12, QTransform::fromScale(0.125, 0.125), true);
  for (int Y = 0; Y < 12; ++Y) {
    for (int X = 0; X < 12; ++X) {
      const auto p = pixelAt(*destination, X, Y);
      const uchar got[4] = {p.b, p.g, p.r, p.a};
      for (int k = 0; k < 4; ++k) {
        ASSERT_EQ(got[k], half.at(4 * X, 4 * Y, k)) << X << "," << Y << " channel " << k;
      }
    }
  }
}

TEST(TransformImageTest, FilteredEdgesFadeAlphaOnlyAndTheFarEdgesOnePixelLater) {
  // A scale-only shift by a quarter pixel (radius 0.5): the first column's
  // edge distance is 0.25, so its alpha is faded to three quarters; the last
  // column's distance is width + 1 - (width - 1) = 2 and it is not faded.
  const orv::image::test::Bgra colour{40, 120, 200, 255};
  const OvImage8Ptr source = solidImage(20, 10, colour);
  const OvImage8Ptr destination = drawn(source, 24, 12, QTransform::fromTranslate(0.25, 0.0), true);
  const auto first = pixelAt(*destination, 0, 4);
  EXPECT_NEAR(first.b, 40, 1);
  EXPECT_NEAR(first.g, 120, 1);
  EXPECT_NEAR(first.r, 200, 1);
  EXPECT_NEAR(first.a, 191, 1);  // 255 x 0.75
  const auto last = pixelAt(*destination, 19, 4);
  EXPECT_NEAR(last.a, 255, 1);
  EXPECT_TRUE(samePixel(pixelAt(*destination, 20, 4), kMarker));

  // Rotated (the general filtered mode): the same fade rule on both axes.
  QTransform turn;
  turn.translate(2.0, 2.0);
  turn.rotate(1.0);
  const OvImage8Ptr rotated = drawn(source, 24, 14, turn, true);
  const auto inside = pixelAt(*rotated, 10, 7);
  EXPECT_NEAR(inside.a, 255, 1);
  EXPECT_NEAR(inside.g, 120, 1);
  EXPECT_TRUE(samePixel(pixelAt(*rotated, 0, 0), kMarker));  // off the source
}

// The filtered sampling written out plainly, one scalar step at a time, for
// a source read without the pyramid: the vectorised sampler must give the
// same bytes, edge taps and fading included.
std::vector<uchar> plainBicubic(const OvImage8& source, OvImage8Ptr destination, const QTransform& t) {
  const float m11 = float(t.m11()), m12 = float(t.m12()), m21 = float(t.m21()), m22 = float(t.m22());
  const float dx = float(t.dx()), dy = float(t.dy());
  const int w = source.width(), h = source.height(), dw = destination->width(), dh = destination->height();
  int x0 = dw, x1 = 0, y0 = dh, y1 = 0;
  for (float cx : {0.0f, float(w)}) {
    for (float cy : {0.0f, float(h)}) {
      const float fx = m11 * cx + m21 * cy + dx, fy = m12 * cx + m22 * cy + dy;
      const int ix = fx < 0 ? 0 : fx >= dw ? dw : int(fx), iy = fy < 0 ? 0 : fy >= dh ? dh : int(fy);
      x0 = std::min(x0, ix), x1 = std::max(x1, ix), y0 = std::min(y0, iy), y1 = std::max(y1, iy);
    }
  }
  const float det = m11 * m22 - m21 * m12;
  const float a = m22 / det, b = -m21 / det, c = -m12 / det, d = m11 / det;
  const bool scaleOnly = b == 0.0f && c == 0.0f;
  const float rx = std::sqrt(a * a + b * b) * 0.5f, ry = std::sqrt(c * c + d * d) * 0.5f;
  const auto k = [](float x) {
    return x <= 1.0f ? 1.5f * x * x * x - 2.5f * x * x + 1.0f
                     : x < 2.0f ? -0.5f * x * x * x + 2.5f * x * x - 4.0f * x + 2.0f : 0.0f;
  };
  const auto distance = [](float p, int size) { return p < size / 2.0f ? p : size + 1.0f - p; };
  const auto fade = [](float e, float r) { return -r < e && e < r ? (r + e) * 0.5f / r : 1.0f; };
  for (int Y = y0; Y < y1; ++Y) {
    for (int X = x0; X < x1; ++X) {
      const float u = a * (X - dx) + b * (Y - dy), v = c * (X - dx) + d * (Y - dy);
      const float ex = distance(scaleOnly ? u + a * 0.5f : u, w), ey = distance(scaleOnly ? v + d * 0.5f : v, h);
      if (ex < -rx || ey < -ry) continue;
      const float coverage = 1.0f * fade(ex, rx) * fade(ey, ry);
      const int ix = int(std::floor(u)), iy = int(std::floor(v));
      const float fx = u - std::floor(u), fy = v - std::floor(v);
      const float wx[4] = {k(1 + fx), k(fx), k(1 - fx), k(2 - fx)}, wy[4] = {k(1 + fy), k(fy), k(1 - fy), k(2 - fy)};
      const int cx = std::clamp(ix, 0, w - 1), cy = std::clamp(iy, 0, h - 1);
      uchar* out = destination->data() + (std::size_t(Y) * dw + X) * 4;
      for (int ch = 0; ch < 4; ++ch) {
        float total = 0.0f;
        for (int i = 0; i < 4; ++i) {
          float row = 0.0f;
          for (int j = 0; j < 4; ++j) {
            const int sx = ix - 1 + j, sy = iy - 1 + i;
            const bool off = sy < 0 || sy >= h || sx < 0 || sx >= w;
            const uchar tap = off ? source.data()[(std::size_t(cy) * w + cx) * 4 + ch]
                                  : source.data()[(std::size_t(sy) * w + sx) * 4 + ch];
            row = j == 0 ? wx[0] * tap : row + wx[j] * tap;
          }
          total = i == 0 ? wy[0] * row : total + wy[i] * row;
        }
        const float value = ch == 3 ? total * coverage : total;
        out[ch] = uchar(value < 0 ? 0 : value >= 255 ? 255 : int(value));
      }
    }
  }
  return bytesOf(*destination);
}

TEST(TransformImageTest, FilteredSamplingMatchesThePlainRules) {
  const OvImage8Ptr source = noiseImage(40, 33, 41, false);
  QTransform turn;
  turn.translate(9.3, -4.6);
  turn.rotate(17.0);
  turn.scale(1.2, 0.9);
  QTransform stretch;
  stretch.translate(-2.7, 3.2);
  stretch.scale(1.7, 1.35);
  QTransform mirror;
  mirror.translate(45.5, 0.25);
  mirror.scale(-1.1, 1.0);
  for (const QTransform& t : {turn, stretch, mirror}) {
    const std::vector<uchar> expected = plainBicubic(*source, solidImage(60, 50, kMarker), t);
    EXPECT_EQ(bytesOf(*drawn(source, 60, 50, t, true)), expected);
  }
}

TEST(TransformImageTest, EveryModeGivesTheSameBytesAtEveryWorkerCountAndWhenThreadsCannotStart) {
  const OvImage8Ptr source = noiseImage(150, 90, 21, false);
  QTransform rotation;
  rotation.translate(30.5, -10.25);
  rotation.rotate(7.5);
  rotation.scale(0.8, 0.9);
  QTransform reduction = QTransform::fromScale(0.3, 0.35);
  reduction.translate(3.5, 1.25);
  const struct {
    const char* name;
    QTransform t;
    bool highQuality;
  } cases[] = {
      {"copy", QTransform(), false},
      {"nearest scale", QTransform::fromScale(1.7, 0.6), false},
      {"nearest", rotation, false},
      {"bicubic", rotation, true},
      {"bicubic scale", QTransform::fromScale(1.3, 1.1), true},
      {"pyramid", reduction, true},
  };
  for (const auto& c : cases) {
    const auto render = [&] { return bytesOf(*drawn(source, 173, 101, c.t, c.highQuality)); };
    const auto results = bytesAtEveryWorkerCount(render);
    for (const auto& r : results) {
      EXPECT_EQ(r, results.front()) << c.name;
    }
    WorkerCountGuard guard(8);
    orv::image::failThreadStartsAfter(2);  // later slices run on the caller
    const auto withFailures = render();
    orv::image::failThreadStartsAfter(-1);
    EXPECT_EQ(withFailures, results.front()) << c.name;
  }
}

// Whole-pixel moves copy rows; the bytes must be the sampling modes' own,
// edges, off-canvas parts and untouched pixels included.
TEST(TransformImageTest, WholePixelMovesCopyTheBytesTheSamplingModesGive) {
  const OvImage8Ptr source = noiseImage(70, 50, 11, false);
  const QTransform moves[] = {
      QTransform::fromTranslate(200, 200), QTransform::fromTranslate(-37, 15), QTransform::fromTranslate(0, 5),
      QTransform::fromTranslate(3, -45),   QTransform::fromTranslate(95, 0),   QTransform::fromTranslate(-70, 2),
      QTransform::fromTranslate(1e9, 3),
  };
  for (const QTransform& move : moves) {
    for (bool highQuality : {true, false}) {
      SCOPED_TRACE(testing::Message() << move.dx() << ", " << move.dy() << (highQuality ? " bicubic" : " nearest"));
      setRowCopyForWholePixelMoves(false);
      const OvImage8Ptr sampled = noiseImage(100, 80, 5, false);
      ASSERT_TRUE(transformImage(source, sampled, move, highQuality));
      setRowCopyForWholePixelMoves(true);
      const OvImage8Ptr copied = noiseImage(100, 80, 5, false);
      ASSERT_TRUE(transformImage(source, copied, move, highQuality));
      EXPECT_EQ(bytesOf(*copied), bytesOf(*sampled));
    }
  }
}

// Reductions by powers of two read one pixel of the blended pyramid level
// per destination pixel; working those out on the fly from the level below
// must give the bytes of the stored pyramid: odd sizes, taps on odd pixels
// of the finer level, edges that fade, regions cut by the destination, 1-pixel
// destinations, on several workers.
TEST(TransformImageTest, PointSampledReductionsGiveTheStoredPyramidsBytes) {
  const struct {
    int width, height;
  } sources[] = {{300, 200}, {257, 131}, {517, 389}, {130, 67}};
  const struct {
    double sx, sy, dx, dy;
    int width, height;
  } cases[] = {
      {0.25, 0.25, 0, 0, 200, 120},   {0.25, 0.25, 0.5, 0.5, 200, 120}, {0.125, 0.125, 0, 0, 90, 60},
      {0.0625, 0.0625, 3, 2, 40, 30}, {0.25, 0.125, -7, 4, 100, 60},    {0.25, 0.25, 60, 20, 70, 40},
      {0.25, 0.25, -20.5, -9, 60, 50}, {0.25, 0.25, 0, 0, 1, 1},        {0.125, 0.25, 1, 0, 3, 2},
      {0.3, 0.3, 0, 0, 120, 80},
  };
  std::uint32_t seed = 60;
  for (const auto& size : sources) {
    const OvImage8Ptr source = noiseImage(size.width, size.height, ++seed, false);
    for (const auto& c : cases) {
      const QTransform t(c.sx, 0, 0, c.sy, c.dx, c.dy);
      for (int workers : {1, 3, 8}) {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << " scale " << c.sx << ", " << c.sy
                                        << " move " << c.dx << ", " << c.dy << ", " << workers << " workers");
        WorkerCountGuard guard(workers);
        setFusedPointPyramid(false);
        const OvImage8Ptr stored = drawn(source, c.width, c.height, t, true);
        setFusedPointPyramid(true);
        const OvImage8Ptr fused = drawn(source, c.width, c.height, t, true);
        ASSERT_EQ(bytesOf(*fused), bytesOf(*stored));
      }
    }
  }
}

TEST(TransformImageTest, SingularMatrixDrawsNothing) {
  // (x, y) -> (x + y, x + y) covers a diagonal band of the destination, but
  // has no inverse: nothing may be sampled through it.
  const OvImage8Ptr source = noiseImage(20, 20, 23);
  for (bool highQuality : {false, true}) {
    const OvImage8Ptr destination = drawn(source, 30, 30, QTransform(1, 1, 1, 1, 0, 0), highQuality);
    EXPECT_EQ(bytesOf(*destination), bytesOf(*solidImage(30, 30, kMarker)));
  }
}

TEST(TransformImageTest, ValuesFromAFileNeverCrashOrDrawThroughNonsense) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const OvImage8Ptr source = noiseImage(80, 70, 29);
  const OvImage8Ptr unchanged = solidImage(40, 30, kMarker);
  const struct {
    const char* name;
    QTransform t;
    bool drawsNothing;
  } cases[] = {
      {"nan scale", QTransform(nan, 0, 0, 1, 0, 0), true},
      {"nan shift", QTransform(1, 0, 0, 1, nan, 3), true},
      {"infinite scale", QTransform(inf, 0, 0, inf, 0, 0), true},
      {"infinite shift", QTransform(1, 0, 0, 1, -inf, 0), true},
      {"beyond float", QTransform(1e300, 0, 0, 1e300, 0, 0), true},
      {"huge shift", QTransform(1, 0, 0, 1, 1e30, -1e30), true},
      {"vanishing", QTransform(1e-30, 0, 0, 1e-30, 5, 5), true},
      {"huge but finite", QTransform(1e30, 0, 0, 1e30, -1e31, -1e31), false},
      {"huge rotation", QTransform().rotate(1e300), false},
      {"tiny rotated", QTransform(1e-7, 1e-7, -1e-7, 1e-7, 10, 10), false},
  };
  for (const auto& c : cases) {
    for (bool highQuality : {false, true}) {
      const OvImage8Ptr destination = drawn(source, 40, 30, c.t, highQuality);
      if (c.drawsNothing) {
        EXPECT_EQ(bytesOf(*destination), bytesOf(*unchanged)) << c.name << " hq " << highQuality;
      }
    }
  }
}

TEST(TransformImageTest, DrawingAnImageIntoItselfReadsTheOriginalPixels) {
  const OvImage8Ptr image = noiseImage(12, 5, 31);
  const std::vector<uchar> before = bytesOf(*image);
  const OvImage8Ptr copy = noiseImage(12, 5, 31);
  const OvImage8Ptr expected = noiseImage(12, 5, 31);
  ASSERT_TRUE(transformImage(copy, expected, QTransform::fromTranslate(3, 1), false));
  ASSERT_TRUE(transformImage(image, image, QTransform::fromTranslate(3, 1), false));
  EXPECT_EQ(bytesOf(*image), bytesOf(*expected));
  EXPECT_NE(bytesOf(*image), before);
}

TEST(TransformImageTest, EmptyOrMissingImagesAreNoWork) {
  const OvImage8Ptr source = noiseImage(4, 4, 1);
  const auto empty = std::make_shared<OvImage8>(0, 0, orv::image::kFormatBGRA, true);
  EXPECT_TRUE(transformImage(nullptr, source, QTransform(), true));
  EXPECT_TRUE(transformImage(source, nullptr, QTransform(), true));
  EXPECT_TRUE(transformImage(empty, source, QTransform(), true));
  EXPECT_TRUE(transformImage(source, empty, QTransform(), true));
  EXPECT_EQ(bytesOf(*source), bytesOf(*noiseImage(4, 4, 1)));
}

TEST(CopyImageRegionTest, CopiesTheTopLeftOverlapAndZeroesTheRest) {
  const OvImage8Ptr source = noiseImage(100, 50, 37, false);
  const OvImage8Ptr destination = solidImage(80, 80, kMarker);
  copyImageRegion(source, destination);
  for (int y = 0; y < 80; ++y) {
    for (int x = 0; x < 80; ++x) {
      const auto expected = y < 50 ? pixelAt(*source, x, y) : orv::image::test::Bgra{0, 0, 0, 0};
      ASSERT_TRUE(samePixel(pixelAt(*destination, x, y), expected)) << x << "," << y;
    }
  }
  // The other way round: each image's own width is its row length.
  const OvImage8Ptr wide = solidImage(100, 50, kMarker);
  copyImageRegion(*destination, *wide);
  EXPECT_TRUE(samePixel(pixelAt(*wide, 79, 49), pixelAt(*source, 79, 49)));
  EXPECT_TRUE(samePixel(pixelAt(*wide, 80, 0), (orv::image::test::Bgra{0, 0, 0, 0})));
}

}  // namespace
}  // namespace mtr::app::helper::transform
