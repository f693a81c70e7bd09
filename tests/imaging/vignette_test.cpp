#include <gtest/gtest.h>

#include <limits>

#include "colortest.h"
#include "imaging/filters/vignette.h"

namespace orv::image {
namespace {

using namespace test;

constexpr Rgb8 kBlack{0, 0, 0};

AddStep vignette(Rgb8 color, double hs, double vs, double softness, double curvature, double opacity,
                 QRect bounds) {
  return [=](OvImageProcessor& chain) {
    return chain.addVignette(color, hs, vs, softness, curvature, opacity, bounds);
  };
}

// A 21 x 21 grey image vignetted in place over the whole of it: centre
// (10, 10), half-axes 10 pixels, so pixel (10, 0) lies at distance 1 exactly.
OvImage8Ptr vignettedGrey(double hs, double vs, double softness, double curvature, double opacity,
                          Rgb8 color = kBlack) {
  auto image = solidImage(21, 21, {200, 200, 200, 77});
  runProcessor(image, image, vignette(color, hs, vs, softness, curvature, opacity, QRect(0, 0, 21, 21)));
  return image;
}

TEST(Vignette, SoftEdgeFollowsTheCurve) {
  auto image = vignettedGrey(1, 1, 0.5, 1, 1);
  // Centre: inside 1 - softness, untouched.
  EXPECT_EQ(pixelAt(*image, 10, 10), (Bgra{200, 200, 200, 77}));
  // Distance 1: step 500 of the linear curve, 127; 200 + (-200 x 127 >> 8) = 100.
  EXPECT_EQ(pixelAt(*image, 0, 10), (Bgra{100, 100, 100, 77}));
  EXPECT_EQ(pixelAt(*image, 10, 20), (Bgra{100, 100, 100, 77}));
  // Corner: distance sqrt 2, step 914, weight 233; the fall is floored to 183.
  EXPECT_EQ(pixelAt(*image, 0, 0), (Bgra{17, 17, 17, 77}));
  // The bottom row and right column are vignetted like the others.
  EXPECT_EQ(pixelAt(*image, 20, 20), (Bgra{17, 17, 17, 77}));
  EXPECT_EQ(pixelAt(*image, 20, 0), (Bgra{17, 17, 17, 77}));
}

TEST(Vignette, SoftnessZeroIsAHardEdge) {
  // The soft band has no width: the point at distance 1 would be 0 x
  // infinity, and counts as inside.
  auto image = vignettedGrey(1, 1, 0, 1, 1);
  EXPECT_EQ(pixelAt(*image, 10, 0), (Bgra{200, 200, 200, 77}));
  EXPECT_EQ(pixelAt(*image, 10, 10), (Bgra{200, 200, 200, 77}));
  EXPECT_EQ(pixelAt(*image, 3, 3), (Bgra{200, 200, 200, 77}));  // distance 0.99
  EXPECT_EQ(pixelAt(*image, 1, 1), (Bgra{0, 0, 0, 77}));    // distance 1.27
  // Opacity 0.5: w = trunc(255 x 0.5) = 127 beyond the edge.
  auto half = vignettedGrey(1, 1, 0, 1, 0.5, {255, 255, 255});
  EXPECT_EQ(pixelAt(*half, 0, 0), (Bgra{227, 227, 227, 77}));
}

TEST(Vignette, StretchZeroLeavesOnlyTheAxisInside) {
  // Horizontal stretch 0: the ellipse is the vertical axis through the centre.
  auto image = vignettedGrey(0, 1, 0, 1, 1);
  for (int y = 0; y < 21; ++y) {
    EXPECT_EQ(pixelAt(*image, 10, y).b, 200) << y;
    EXPECT_EQ(pixelAt(*image, 9, y).b, 0) << y;
  }
  auto both = vignettedGrey(0, 0, 0, 2, 1);
  EXPECT_EQ(pixelAt(*both, 10, 10).b, 200);
  EXPECT_EQ(pixelAt(*both, 10, 9).b, 0);
}

TEST(Vignette, OpacityZeroChangesNothing) {
  auto source = noiseImage(19, 13, 3, false);
  auto image = noiseImage(19, 13, 3, false);
  runProcessor(image, image, vignette({255, 0, 0}, 1, 1, 0.3, 1, 0, QRect(0, 0, 19, 13)));
  EXPECT_EQ(bytesOf(*image), bytesOf(*source));
}

TEST(Vignette, CurvatureOneIsALinearEdge) {
  VignetteRenderer renderer(kBlack, 1, 1, 1, 1, 1, QRect(0, 0, 4, 4), OvDownsampleFull, nullptr);
  renderer.prepare(nullptr);
  for (int i : {0, 3, 4, 500, 999, 1000}) {
    EXPECT_EQ(renderer.curveTable()[i], static_cast<int>(i / 1000.0 * 255)) << i;
  }
}

TEST(Vignette, WritesOnlyTheClippedRectangleAndNeverAlpha) {
  auto source = noiseImage(30, 20, 4, false);
  auto image = noiseImage(30, 20, 4, false);
  // Partly outside the image: x -5 .. 14, y 10 .. 39.
  runProcessor(image, image, vignette({0, 255, 0}, 0.5, 0.5, 0.1, 1, 1, QRect(-5, 10, 20, 30)));
  int changed = 0;
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 30; ++x) {
      const Bgra before = pixelAt(*source, x, y);
      const Bgra after = pixelAt(*image, x, y);
      EXPECT_EQ(after.a, before.a);
      if (x > 14 || y < 10) {
        EXPECT_EQ(after, before) << x << ", " << y;
      } else if (!(after == before)) {
        ++changed;
      }
    }
  }
  EXPECT_GT(changed, 0);
}

TEST(Vignette, IntoAnotherImageTheRestIsCopied) {
  // In place only the rectangle's colour is written; into a cleared image,
  // alpha and the pixels outside would be left at 0 and the layer vanish.
  auto source = noiseImage(30, 20, 4, false);
  const AddStep add = vignette({0, 255, 0}, 0.5, 0.5, 0.1, 1, 1, QRect(-5, 10, 20, 30));
  auto inPlace = noiseImage(30, 20, 4, false);
  runProcessor(inPlace, inPlace, add);
  EXPECT_EQ(bytesOf(*processed(source, add)), bytesOf(*inPlace));
}

TEST(Vignette, BoundsAreScaledToThePreviewLevel) {
  // At level 2 the corners (0, 0) and (59, 59) become (0, 0) and (19, 19).
  auto image = solidImage(30, 30, {200, 200, 200, 255});
  OvImageProcessor chain(image, image, sharedTables(), OvDownsampleThird);
  ASSERT_EQ(chain.addVignette(kBlack, 1, 1, 0, 1, 1, QRect(0, 0, 60, 60)), kOvSuccess);
  ASSERT_EQ(chain.process(), kOvSuccess);
  EXPECT_EQ(pixelAt(*image, 19, 19).b, 0);
  EXPECT_EQ(pixelAt(*image, 20, 20).b, 200);
  EXPECT_EQ(pixelAt(*image, 19, 25).b, 200);
}

TEST(Vignette, AddRefusesParametersOutsideTheirRange) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Params {
    double hs, vs, softness, curvature, opacity;
    int expected;
  };
  const Params cases[] = {
      {1, 1, 1, 2.5, 1, kOvOutOfRange},    {2.0001, 1, 1, 1, 1, kOvOutOfRange}, {1, -0.0001, 1, 1, 1, kOvOutOfRange},
      {1, 1, 2.1, 1, 1, kOvOutOfRange},    {1, 1, 1, 1, 1.0001, kOvOutOfRange}, {1, 1, 1, 1, -0.5, kOvOutOfRange},
      {nan, 1, 1, 1, 1, kOvOutOfRange},    {1, 1, nan, 1, 1, kOvOutOfRange},    {1, 1, 1, 1, nan, kOvOutOfRange},
      {0, 0, 0, 0, 0, kOvSuccess},         {2, 2, 2, 2, 1, kOvSuccess},
  };
  auto image = solidImage(4, 4, {1, 2, 3, 4});
  for (const Params& p : cases) {
    OvImageProcessor chain(image, image, sharedTables(), OvDownsampleFull);
    EXPECT_EQ(chain.addVignette(kBlack, p.hs, p.vs, p.softness, p.curvature, p.opacity, QRect(0, 0, 4, 4)),
              p.expected);
    EXPECT_EQ(chain.rendererCount(), p.expected == kOvSuccess ? 1 : 0);
    EXPECT_EQ(chain.process(), kOvSuccess);
  }
}

TEST(Vignette, SameBytesAtEveryWorkerCount) {
  expectSameAtEveryWorkerCount(noiseImage(23, 17, 6, false),
                               vignette({10, 20, 200}, 0.8, 1.2, 0.4, 0.7, 0.9, QRect(1, 2, 20, 14)));
}

}  // namespace
}  // namespace orv::image
