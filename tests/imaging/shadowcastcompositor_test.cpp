/*
 * Checks the shadow compositor against a plain model of its steps: project the layer's alpha
 * through a quadrilateral into a mask, blur the mask, then blend a flat colour through it. Helpers
 * gather the parameters, run prepare() to obtain the mask alone, and recompute blur and blend one
 * value at a time. The tests follow that order, then feed extreme shapes and the add operation.
 * Apart from the mapping, which is compared within 1e-9, results must match to the byte, so a
 * change in rounding fails.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "compositortest.h"
#include "imaging/compositors/shadowcastcompositor.h"
#include "imaging/filters/blendmode.h"

namespace orv::image {
namespace {

using namespace test;
using shadowcast::Matrix3;
using shadowcast::Point2;

// Corners in target pixels, clockwise from the top left, the order in which makeShadow() hands
// them on.
struct Quad {
  QPoint topLeft, topRight, bottomRight, bottomLeft;
};

Quad rectangleQuad(int x1, int y1, int x2, int y2) { return {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}}; }

// The crop as the render pipeline stores it: x2, y2 one past the last pixel.
QRect cropOf(int x1, int y1, int x2, int y2) { return QRect(QPoint(x1, y1), QPoint(x2, y2)); }

// The constructor arguments, with defaults that cast plainly: no blur, full opacity, normal blend,
// full resolution. A test sets only what it is about. The colour is given red, green, blue, while
// the images store blue first.
struct Shadow {
  QRect crop;
  Quad quad;
  int radius = 0;
  double opacity = 1.0;
  ShadowColor color{200, 100, 50};
  int blendMode = BlendNormal;
  bool keepTargetAlpha = false;
  OvDownsampleFactor level = OvDownsampleFull;
};

std::shared_ptr<ShadowCastCompositor> makeShadow(OvImage8* layer, const Shadow& s) {
  return std::make_shared<ShadowCastCompositor>(
      layer, s.crop, std::array<QPoint, 4>{s.quad.topLeft, s.quad.topRight, s.quad.bottomRight, s.quad.bottomLeft},
      s.radius, s.opacity, s.color, s.blendMode, s.keepTargetAlpha, s.level, compositorTables());
}

// The mask that prepare() builds for a target of that size.
std::vector<uchar> maskOf(OvImage8* layer, const Shadow& s, int width, int height) {
  auto target = solidImage(width, height, {0, 0, 0, 255});
  auto shadow = makeShadow(layer, s);
  EXPECT_EQ(shadow->prepare(target.get()), kOvSuccess);
  return shadow->shadowMask();
}

uchar alphaAt(const OvImage8& image, int x, int y) { return pixelAt(image, x, y).a; }

// Clamp-to-edge triangular blur of one channel, rows then columns, each
// result trunc(sum x 1.0 / (r + 1)^2).
std::vector<uchar> shadowReferenceBlur(const std::vector<uchar>& in, int width, int height, int r) {
  // The weights r + 1 - |i| add up to (r + 1)^2, so m turns the weighted sum into an average: for
  // r = 1 they are 1, 2, 1 and m is 1/4.
  const double m = 1.0 / double((r + 1) * (r + 1));
  auto pass = [&](const std::vector<uchar>& from, bool rows) {
    std::vector<uchar> to(from.size());
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        long sum = 0;
        for (int i = -r; i <= r; ++i) {
          // Past an edge the last pixel is repeated. With r = 40 on a 37 by 29 mask that happens
          // at both ends of every window.
          const int px = rows ? std::clamp(x + i, 0, width - 1) : x;
          const int py = rows ? y : std::clamp(y + i, 0, height - 1);
          sum += long(r + 1 - std::abs(i)) * from[std::size_t(py * width + px)];
        }
        // Truncating here, after each pass, is part of the expected result; rounding once at the
        // end could give other bytes.
        to[std::size_t(y * width + x)] = uchar(int(double(sum) * m));
      }
    }
    return to;
  };
  return pass(pass(in, true), false);
}

// The blend of the banded pass written out for one pixel.
void referenceBlend(uchar* c, int s, const Shadow& sh) {
  const BlendTable& t = *compositorTables();
  // Opacity scales the mask byte and the product is cut, not rounded: s = 200 at opacity 0.8 gives
  // w = 160.
  const int w = std::clamp(static_cast<int>(std::trunc(s * sh.opacity)), 0, 255);
  const int A = c[3];
  const int u = t.screenInt(uchar(A), uchar(w));
  // u is the alpha of target and shadow together. At zero there is nothing to show and nothing to
  // divide by, so the pixel keeps its bytes, colour included.
  if (u == 0) return;
  const uchar colour[3] = {sh.color.blue, sh.color.green, sh.color.red};
  // E weighs the old colour by what the shadow leaves of it. At w = 255 it is 0, so over an opaque
  // pixel the result is f itself.
  const float E = float(255 - w) * t.unitFloat(uchar(A));
  const float k2 = t.reciprocal(uchar(u));
  for (int ch = 0; ch < 3; ++ch) {
    const uchar k = colour[ch];
    const uchar p = t.multiplyAlpha(c[ch], uchar(A));
    int f;
    // Numbers without a case, 9 among them, lay the flat colour. Case 0 saturates: p = 200 and k =
    // 100 give 255. The others ask the blend table with the shadow colour first, an order that
    // matters where a mode is not symmetric.
    switch (sh.blendMode) {
      case 0: f = std::min(p + k, 255); break;
      case 3: f = t.darken(k, p); break;
      case 8: f = t.multiply(k, p); break;
      case 10: f = t.overlay(k, p); break;
      case 11: f = t.screen(k, p); break;
      case 12: f = t.softLight(k, p); break;
      default: f = k; break;
    }
    // The old colour enters unmultiplied because E already carries its alpha, whereas f was built
    // from the multiplied p. Dividing by u returns the sum to plain, unmultiplied colour.
    c[ch] = uchar(std::clamp(int((float(c[ch]) * E + float(w * f)) * k2), 0, 255));
  }
  if (!sh.keepTargetAlpha) c[3] = uchar(u);
}

TEST(ShadowCast, QuadMappingPairsTheCornersWithTheUnitSquare) {
  const std::array<Point2, 4> quad{{{10, 5}, {90, 20}, {80, 70}, {0, 60}}};  // TL, TR, BR, BL
  Matrix3 m;
  ASSERT_TRUE(shadowcast::quadToSquare(quad, m));
  // The first unit coordinate is 1 along the top edge and 0 along the bottom, the second runs from
  // 0 at the left to 1 at the right, so the axes are swapped against the usual picture order.
  const Point2 unit[4] = {{1, 0}, {1, 1}, {0, 1}, {0, 0}};
  for (int i = 0; i < 4; ++i) {
    const Point2 p = shadowcast::mapPoint(m, quad[std::size_t(i)].x, quad[std::size_t(i)].y);
    EXPECT_NEAR(p.x, unit[i].x, 1e-9) << i;
    EXPECT_NEAR(p.y, unit[i].y, 1e-9) << i;
  }
  // The adjoint maps the square back onto the corners.
  const Matrix3 back = shadowcast::adjoint(m);
  // The adjoint is the inverse up to a scale factor, and that factor drops out in the perspective
  // division, so no determinant is needed to come back to the corners.
  for (int i = 0; i < 4; ++i) {
    const Point2 p = shadowcast::mapPoint(back, unit[i].x, unit[i].y);
    EXPECT_NEAR(p.x, quad[std::size_t(i)].x, 1e-9) << i;
    EXPECT_NEAR(p.y, quad[std::size_t(i)].y, 1e-9) << i;
  }
}

TEST(ShadowCast, QuadsWithoutAProjectiveMappingAreDegenerate) {
  const std::array<Point2, 4> degenerate[] = {
      {{{5, 5}, {5, 5}, {5, 5}, {5, 5}}},        // one point
      {{{0, 0}, {10, 0}, {20, 0}, {30, 0}}},     // one line
      {{{0, 0}, {10, 0}, {20, 0}, {5, 40}}},     // top-left, top-right, bottom-right on a line
      {{{0, 0}, {10, 10}, {0, 30}, {-10, -10}}},  // bottom-left, top-left, top-right on a line (del = 0)
      {{{0, 0}, {40, 0}, {40, 30}, {20, 0}}},    // bottom-left on the top edge
  };
  // Each of these has at least three corners on one line, so the mapping cannot be solved and the
  // call must say so through its result.
  for (const auto& quad : degenerate) {
    Matrix3 m;
    EXPECT_FALSE(shadowcast::quadToSquare(quad, m)) << quad[0].x << "," << quad[1].x << "," << quad[2].x;
  }
  // A crossed (bow-tie) quadrilateral still has a mapping.
  Matrix3 m;
  // No three of these corners share a line, and that is what decides, not whether the edges cross.
  EXPECT_TRUE(shadowcast::quadToSquare({{{0, 0}, {40, 0}, {0, 30}, {40, 30}}}, m));
}

// A quadrilateral equal to the crop rectangle maps every pixel onto itself.
TEST(ShadowCast, IdentityMappingCopiesTheAlphaBilinearly) {
  const int w = 9, h = 7;
  auto layer = noiseImage(w, h, 3, false);
  Shadow s;
  s.crop = cropOf(0, 0, w, h);
  // Crop and quadrilateral have the same size, so every sample falls on a whole pixel and the
  // bilinear weights pick out a single one. Radius 0 keeps the mask unblurred.
  s.quad = rectangleQuad(0, 0, w, h);
  const auto mask = maskOf(layer.get(), s, w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // An exact sample in the last column or the first row keeps only the
      // corners the weights give nothing to.
      const int expected = (x == w - 1 || y == 0) ? 0 : alphaAt(*layer, x, y);
      EXPECT_EQ(mask[std::size_t(y * w + x)], expected) << x << "," << y;
    }
  }
}

TEST(ShadowCast, NearestSamplingAtPreviewLevels) {
  const int w = 6, h = 4;
  auto layer = noiseImage(w, h, 8, false);
  Shadow s;
  // The half level switches from bilinear to nearest sampling, whose empty border differs: here
  // the last row drops out, where the bilinear mask loses the first.
  s.level = OvDownsampleHalf;
  s.crop = cropOf(0, 0, w, h);
  s.quad = rectangleQuad(0, 0, w, h);
  auto mask = maskOf(layer.get(), s, w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // s = Lw - 1 (or t = Lh - 1) is outside the nearest range.
      const int expected = (x == w - 1 || y == h - 1) ? 0 : alphaAt(*layer, x, y);
      EXPECT_EQ(mask[std::size_t(y * w + x)], expected) << x << "," << y;
    }
  }
  // Stretched to 10 columns: column x samples s = 0.6 x, so x = 8 reads
  // s = Lw - 1.2, rounded to the last column, and x = 9 (s = 5.4) nothing.
  s.quad = rectangleQuad(0, 0, 10, h);
  mask = maskOf(layer.get(), s, 10, h);
  for (int y = 0; y < h - 1; ++y) {
    EXPECT_EQ(mask[std::size_t(y * 10 + 8)], alphaAt(*layer, w - 1, y)) << y;
    EXPECT_EQ(mask[std::size_t(y * 10 + 9)], 0) << y;
    EXPECT_EQ(mask[std::size_t(y * 10 + 5)], alphaAt(*layer, 3, y)) << y;  // s = 3
  }
}

TEST(ShadowCast, BlurIsTheTriangularStackBlurOfTheMask) {
  const int w = 37, h = 29;
  auto layer = noiseImage(20, 16, 5, false);
  Shadow s;
  s.crop = cropOf(2, 1, 18, 15);
  s.quad = {{4, 3}, {33, 6}, {30, 27}, {1, 22}};
  // Taken while the radius is still 0; the loop below changes s, and the reference needs the
  // unblurred mask as its input.
  const auto sharp = maskOf(layer.get(), s, w, h);
  for (int r : {1, 3, 40}) {
    s.radius = r;
    EXPECT_EQ(maskOf(layer.get(), s, w, h), shadowReferenceBlur(sharp, w, h, r)) << r;
  }
}

// A shadow that covers the whole target: the crop reaches well past it.
Shadow coveringShadow() {
  // Crop and quadrilateral are both 20 wide, so target pixel x reads layer pixel x + 5. An 8 by 8
  // target reads 5 to 12, clear of the border where the mask falls to 0.
  Shadow s;
  s.crop = cropOf(0, 0, 20, 20);
  s.quad = rectangleQuad(-5, -5, 15, 15);
  return s;
}

TEST(ShadowCast, WorkedExamplesOfTheBlend) {
  auto opaqueLayer = solidImage(20, 20, {0, 0, 0, 255});
  auto clearLayer = solidImage(20, 20, {0, 0, 0, 0});
  auto run = [&](OvImage8* layer, const Shadow& s, Bgra fill) {
    auto target = solidImage(8, 8, fill);
    EXPECT_EQ(runCompositor(makeShadow(layer, s), target.get()), kOvSuccess);
    return target;
  };
  Shadow s = coveringShadow();
  // Full mask, opacity 1, normal: the flat shadow colour exactly.
  for (Bgra fill : {Bgra{1, 2, 3, 255}, Bgra{250, 128, 0, 255}}) {
    const auto target = run(opaqueLayer.get(), s, fill);
    for (int i = 0; i < 64; ++i) {
      const Bgra p = pixelAt(*target, i % 8, i / 8);
      ASSERT_EQ(p.b, 50);
      ASSERT_EQ(p.g, 100);
      ASSERT_EQ(p.r, 200);
      ASSERT_EQ(p.a, 255);
    }
  }
  // Colour burn and replace are not offered: they lay the flat colour too.
  const auto normal = bytesOf(*run(opaqueLayer.get(), s, {90, 30, 160, 200}));
  for (int mode : {1, 13, -4, 99}) {
    Shadow other = s;
    other.blendMode = mode;
    EXPECT_EQ(bytesOf(*run(opaqueLayer.get(), other, {90, 30, 160, 200})), normal) << mode;
  }
  // Mask 0: transparent and opaque pixels alike stay as they are.
  for (Bgra fill : {Bgra{9, 8, 7, 0}, Bgra{9, 8, 7, 255}}) {
    const auto target = run(clearLayer.get(), s, fill);
    EXPECT_EQ(bytesOf(*target), bytesOf(*solidImage(8, 8, fill)));
  }
  // Keeping the target's alpha over a transparent pixel: only colour changes.
  s.keepTargetAlpha = true;
  const Bgra kept = pixelAt(*run(opaqueLayer.get(), s, {9, 8, 7, 0}), 4, 4);
  EXPECT_EQ(kept.a, 0);
  EXPECT_EQ(kept.b, 50);
  EXPECT_EQ(kept.r, 200);
}

TEST(ShadowCast, BlendModesMatchTheFormulaAtEveryWorkerCount) {
  const int w = 41, h = 27;
  auto layer = matteImage(30, 20, 4);
  const auto target = matteImage(w, h, 6);
  for (int mode : {0, 3, 8, 9, 10, 11, 12}) {
    for (bool keep : {false, true}) {
      for (OvDownsampleFactor level : {OvDownsampleFull, OvDownsampleThird}) {
        Shadow s;
        s.crop = cropOf(3, 2, 28, 19);
        // The slanted edges and the blur give mask values between 0 and 255, which a full mask
        // would not exercise.
        s.quad = {{6, 2}, {38, 9}, {35, 25}, {2, 20}};
        s.radius = 2;
        s.opacity = 0.8;
        s.blendMode = mode;
        s.keepTargetAlpha = keep;
        s.level = level;
        std::vector<uchar> expected;
        const auto results = bytesAtEveryWorkerCount([&] {
          auto result = copyOf(*target);
          auto shadow = makeShadow(layer.get(), s);
          EXPECT_EQ(runCompositor(shadow, result.get()), kOvSuccess);
          // The reference is built once, from the mask of the first run. Later runs are held to
          // the same bytes, so a mask or blend that depended on the worker count would fail.
          if (expected.empty()) {
            auto reference = copyOf(*target);
            for (int i = 0; i < w * h; ++i) {
              referenceBlend(reference->data() + 4 * i, shadow->shadowMask()[std::size_t(i)], s);
            }
            expected = bytesOf(*reference);
          }
          return bytesOf(*result);
        });
        for (const auto& bytes : results) {
          EXPECT_EQ(bytes, expected) << "mode " << mode << " keep " << keep << " level " << level;
        }
      }
    }
  }
}

// Shapes a project file can hold must never crash, hang or flood the target.
TEST(ShadowCast, HostileQuadsAndParametersCastSafely) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  auto layer = noiseImage(12, 10, 9, false);
  auto emptyLayer = std::make_shared<OvImage8>(0, 0, kFormatBGRA, true);
  auto thinLayer = solidImage(0 + 1, 10, {0, 0, 0, 255});
  // castsNothing demands an untouched target. False claims only that adding and processing
  // succeed, not that something was drawn.
  struct Case {
    const char* name;
    OvImage8* layer;
    QRect crop;
    Quad quad;
    unsigned blur;
    double opacity;
    bool castsNothing;
  };
  const QRect crop = cropOf(0, 0, 12, 10);
  const Case cases[] = {
      {"one point", layer.get(), crop, {{5, 5}, {5, 5}, {5, 5}, {5, 5}}, 0, 1.0, true},
      {"three on a line", layer.get(), crop, {{0, 0}, {8, 0}, {16, 0}, {3, 9}}, 0, 1.0, true},
      {"all on a line", layer.get(), crop, {{0, 0}, {4, 4}, {8, 8}, {12, 12}}, 2, 1.0, true},
      {"zero-width crop", layer.get(), cropOf(4, 0, 4, 10), rectangleQuad(0, 0, 16, 12), 0, 1.0, true},
      {"zero-height crop", layer.get(), cropOf(0, 3, 12, 3), rectangleQuad(0, 0, 16, 12), 0, 1.0, true},
      {"empty layer", emptyLayer.get(), crop, rectangleQuad(0, 0, 16, 12), 0, 1.0, true},
      {"crossed corners", layer.get(), crop, {{0, 0}, {16, 12}, {16, 0}, {0, 12}}, 1, 1.0, false},
      {"huge corners", layer.get(), crop, {{INT_MIN, INT_MIN}, {INT_MAX, INT_MIN}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MAX}},
       1, 1.0, false},
      {"huge crop", layer.get(), QRect(QPoint(INT_MIN, INT_MIN), QPoint(INT_MAX, INT_MAX)), rectangleQuad(0, 0, 16, 12),
       0, 1.0, false},
      {"inverted crop", layer.get(), cropOf(12, 10, 0, 0), rectangleQuad(0, 0, 16, 12), 0, 1.0, false},
      {"one-pixel-wide layer", thinLayer.get(), cropOf(0, 0, 1, 10), rectangleQuad(2, 0, 9, 12), 0, 1.0, false},
      {"largest blur", layer.get(), crop, rectangleQuad(0, 0, 16, 12), UINT_MAX, 1.0, false},
      {"NaN opacity", layer.get(), crop, rectangleQuad(0, 0, 16, 12), 3, nan, true},
      {"negative opacity", layer.get(), crop, rectangleQuad(0, 0, 16, 12), 3, -5.0, true},
      {"huge opacity", layer.get(), crop, rectangleQuad(0, 0, 16, 12), 3, 1e300, false},
  };
  for (const Case& c : cases) {
    auto target = noiseImage(16, 12, 2);
    const auto before = bytesOf(*target);
    OvImageCompositor compositor(target, 1.0, compositorTables());
    // Adding succeeds even for shapes that cannot be mapped; they drop out later, and process()
    // still reports success.
    ASSERT_EQ(compositor.addShadowCast(c.layer, c.crop, c.quad.topLeft, c.quad.topRight, c.quad.bottomRight,
                                       c.quad.bottomLeft, c.blur, c.opacity, ShadowColor{255, 0, 0}, BlendNormal,
                                       false, OvDownsampleFull),
              kOvSuccess)
        << c.name;
    EXPECT_EQ(compositor.process(), kOvSuccess) << c.name;
    if (c.castsNothing) {
      EXPECT_EQ(bytesOf(*target), before) << c.name;
    }
  }
}

TEST(ShadowCast, AddOperationScalesTheBlurAndAcceptsAnyLayerSize) {
  auto layer = noiseImage(23, 17, 12, false);
  Shadow s;
  s.crop = cropOf(0, 0, 23, 17);
  s.quad = {{3, 1}, {25, 4}, {22, 19}, {0, 15}};
  s.radius = 3;  // 10 at level 2: trunc(10 x 0.33)
  s.level = OvDownsampleThird;
  const auto target = noiseImage(29, 21, 1);
  // The compositor run directly with the radius already scaled gives the expected bytes; the add
  // operation gets the unscaled 10 and must reach the same 3.
  auto expected = copyOf(*target);
  ASSERT_EQ(runCompositor(makeShadow(layer.get(), s), expected.get()), kOvSuccess);
  auto result = copyOf(*target);
  OvImageCompositor compositor(result.get(), 1.0, compositorTables(), OvDownsampleThird);
  ASSERT_EQ(compositor.addShadowCast(layer.get(), s.crop, s.quad.topLeft, s.quad.topRight, s.quad.bottomRight,
                                     s.quad.bottomLeft, 10, s.opacity, s.color, s.blendMode, false, s.level),
            kOvSuccess);
  ASSERT_EQ(compositor.process(), kOvSuccess);
  EXPECT_EQ(bytesOf(*result), bytesOf(*expected));
  EXPECT_EQ(compositor.addShadowCast(nullptr, s.crop, {}, {}, {}, {}, 0, 1.0, s.color, 9, false, s.level),
            kOvInvalidArgument);
}

}  // namespace
}  // namespace orv::image
