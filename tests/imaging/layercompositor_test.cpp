/*
 * Checks the layer compositor byte for byte against a plain per-pixel formula and against pixel
 * values worked out by hand. referenceLayer holds the formula, and composited runs the real
 * compositor on a copy, so one target can serve many runs. In both, layers are added first and
 * process() follows, with the result read from the image given to the constructor. The remaining
 * tests cover several layers in order, placement partly or wholly outside the target, and which
 * error is reported when an argument is bad.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "compositortest.h"
#include "imaging/compositors/layercompositor.h"

namespace orv::image {
namespace {

using namespace test;

// The layer compositor written out pixel by pixel, without shortcuts.
void referenceLayer(const OvImage8& layer, OvImage8& target, double opacity, int alphaMode) {
  // The formula reads the same tables that the compositor is given, so a byte difference points to
  // the blending steps and not to differently rounded table entries.
  const BlendTable& t = *compositorTables();
  const uchar* l = layer.data();
  uchar* c = target.data();
  for (std::int64_t i = 0; i < std::int64_t(target.width()) * target.height(); ++i, l += 4, c += 4) {
    // The weight is cut down, not rounded: alpha 255 at opacity 0.004 gives 1.02 and so 1, while
    // alpha 200 gives 0.8 and so 0.
    const int w = static_cast<int>(std::trunc(l[3] * opacity));
    const int A = c[3];
    const int u = t.screenInt(uchar(A), uchar(w));
    // A zero result alpha must be handled before the reciprocal of u is looked up. Mode 1 takes
    // the layer's four bytes as they are, including an alpha not scaled by opacity; other modes
    // leave the target pixel alone.
    if (u == 0) {
      if (alphaMode == 1) {
        std::memcpy(c, l, 4);
      }
      continue;
    }
    const float E = float(255 - w) * t.unitFloat(uchar(A));
    const float k = t.reciprocal(uchar(u));
    for (int ch = 0; ch < 3; ++ch) {
      // The order of the float operations and the final truncation decide the last bit, so
      // rearranging this expression can change expected bytes. The old target alpha is already
      // held in A, and c[3] is overwritten only after the three channels.
      const int v = static_cast<int>((float(c[ch]) * E + float(w * l[ch])) * k);
      c[ch] = uchar(std::min(255, std::max(0, v)));
    }
    c[3] = uchar(u);
  }
}

OvImage8Ptr composited(const OvImage8Ptr& target, const OvImage8Ptr& layer, double opacity, int alphaMode) {
  auto result = copyOf(*target);
  OvImageCompositor compositor(result, 1.0, compositorTables());
  // EXPECT is used because a gtest ASSERT returns without a value, which does not compile in a
  // function that returns an image.
  EXPECT_EQ(compositor.addLayer(layer, opacity, alphaMode), kOvSuccess);
  EXPECT_EQ(compositor.process(), kOvSuccess);
  return result;
}

// Every byte value of the layer once: a 256 x 1 row with colour = x.
OvImage8Ptr rampLayer(uchar alpha) {
  auto image = solidImage(256, 1, {0, 0, 0, alpha});
  for (int x = 0; x < 256; ++x) {
    uchar* p = image->data() + 4 * x;
    p[0] = uchar(x);
    p[1] = uchar(255 - x);
    // XOR with a constant only reorders 0 to 255, so this channel also takes each byte value once,
    // out of step with the other two.
    p[2] = uchar(x ^ 0x5a);
  }
  return image;
}

TEST(LayerCompositor, MatchesTheFormulaAtEveryWorkerCount) {
  const auto target = matteImage(61, 23, 11);
  const auto layer = matteImage(61, 23, 12);
  // 0.004 leaves weights of only 0 or 1, and 0.0 makes every weight 0, so the zero-alpha branch
  // depends on the target alone there.
  for (double opacity : {1.0, 0.5, 0.004, 0.0}) {
    for (int alphaMode : {1, 2}) {
      auto expected = copyOf(*target);
      referenceLayer(*layer, *expected, opacity, alphaMode);
      for (const auto& bytes : bytesAtEveryWorkerCount(
               [&] { return bytesOf(*composited(target, layer, opacity, alphaMode)); })) {
        EXPECT_EQ(bytes, bytesOf(*expected)) << "opacity " << opacity << " mode " << alphaMode;
      }
    }
  }
}

// Every pair of target and layer alpha, with colours that vary along both:
// the fast paths must give the formula's bytes for all 65,536 pairs.
TEST(LayerCompositor, EveryAlphaPairMatchesTheFormula) {
  auto target = std::make_shared<OvImage8>(256, 256, kFormatBGRA, false);
  auto layer = std::make_shared<OvImage8>(256, 256, kFormatBGRA, false);
  for (int A = 0; A < 256; ++A) {
    for (int a = 0; a < 256; ++a) {
      // The row is the target alpha and the column the layer alpha, so each pair has its own
      // pixel. The offset relies on rows of 256 four-byte pixels with no padding.
      uchar* t = target->data() + 4 * (A * 256 + a);
      uchar* l = layer->data() + 4 * (A * 256 + a);
      t[0] = uchar(a);
      t[1] = uchar(255 - A);
      t[2] = uchar(a * 7 + A);
      t[3] = uchar(A);
      l[0] = uchar(A);
      l[1] = uchar(a * 13);
      l[2] = uchar(255 - a);
      l[3] = uchar(a);
    }
  }
  // At 1.0 the weight equals the layer alpha. At 0.37 it is truncated, at most to 94 (255 x 0.37 =
  // 94.35), so neighbouring alphas share weights.
  for (double opacity : {1.0, 0.37}) {
    for (int alphaMode : {1, 2}) {
      auto expected = copyOf(*target);
      referenceLayer(*layer, *expected, opacity, alphaMode);
      EXPECT_EQ(bytesOf(*composited(target, layer, opacity, alphaMode)), bytesOf(*expected))
          << opacity << " " << alphaMode;
    }
  }
}

TEST(LayerCompositor, WorkedExamples) {
  struct Case {
    const char* name;
    uchar targetAlpha;
    uchar layerAlpha;
    double opacity;
    int alphaMode;
    // LayerColour and LayerPixel compare against the same layer bytes. They differ in where the
    // alpha comes from: blended in the first, copied with the pixel in the second.
    enum { LayerColour, TargetColour, LayerPixel } expect;
    int alpha;  // expected alpha
  };
  const Case cases[] = {
      {"opaque layer on opaque target", 255, 255, 1.0, 1, Case::LayerColour, 255},
      {"transparent layer on opaque target", 255, 0, 1.0, 1, Case::TargetColour, 255},
      {"half layer on transparent target", 0, 128, 1.0, 2, Case::LayerColour, 128},
      {"transparent on transparent, mode 1", 0, 0, 1.0, 1, Case::LayerPixel, 0},
      {"transparent on transparent, mode 2", 0, 0, 1.0, 2, Case::TargetColour, 0},
      {"weight 0 by opacity, mode 1", 0, 200, 0.004, 1, Case::LayerPixel, 200},
      {"weight 0 by opacity, mode 2", 0, 200, 0.004, 2, Case::TargetColour, 0},
  };
  for (const Case& c : cases) {
    const auto layer = rampLayer(c.layerAlpha);
    const auto target = solidImage(256, 1, {7, 99, 201, c.targetAlpha});
    const auto result = composited(target, layer, c.opacity, c.alphaMode);
    for (int x = 0; x < 256; ++x) {
      const Bgra got = pixelAt(*result, x, 0);
      // The ramp makes truncation visible: where the layer colour must survive, a scale factor
      // slightly too small would turn some byte x into x - 1.
      const Bgra from = c.expect == Case::TargetColour ? pixelAt(*target, x, 0) : pixelAt(*layer, x, 0);
      ASSERT_EQ(got.b, from.b) << c.name << " x=" << x;
      ASSERT_EQ(got.g, from.g) << c.name << " x=" << x;
      ASSERT_EQ(got.r, from.r) << c.name << " x=" << x;
      ASSERT_EQ(got.a, c.alpha) << c.name << " x=" << x;
    }
  }
}

TEST(LayerCompositor, FlatteningOntoWhiteGivesAnOpaqueResult) {
  const auto layer = noiseImage(17, 9, 4, false);
  const auto white = solidImage(17, 9, {255, 255, 255, 255});
  const auto result = composited(white, layer, 1.0, 1);
  for (int y = 0; y < 9; ++y) {
    for (int x = 0; x < 17; ++x) {
      ASSERT_EQ(pixelAt(*result, x, y).a, 255) << x << "," << y;
    }
  }
  // A half-covered black pixel on white is mid grey.
  const auto half = composited(white, solidImage(17, 9, {0, 0, 0, 128}), 1.0, 1);
  // The weight is 128, so white keeps 255 - 128 = 127 parts of 255 and black adds nothing: 127,
  // not 128.
  EXPECT_EQ(pixelAt(*half, 3, 3).b, 127);
}

TEST(LayerCompositor, LaterLayersSeeWhatEarlierOnesLeft) {
  const auto target = matteImage(13, 11, 1);
  const auto first = matteImage(13, 11, 2);
  const auto second = matteImage(13, 11, 3);
  auto expected = copyOf(*target);
  // The second reference call reads what the first wrote into expected. The layers differ in
  // opacity and mode as well as pixels, so applying them in the wrong order should show.
  referenceLayer(*first, *expected, 0.7, 1);
  referenceLayer(*second, *expected, 1.0, 2);
  auto result = copyOf(*target);
  OvImageCompositor compositor(result, 1.0, compositorTables());
  // These calls take raw pointers; first and second own the images and stay alive until after
  // process().
  ASSERT_EQ(compositor.addLayerImage(first.get(), 0.7, 1), kOvSuccess);
  ASSERT_EQ(compositor.addLayerImage(second.get(), 1.0, 2), kOvSuccess);
  ASSERT_EQ(compositor.process(), kOvSuccess);
  EXPECT_EQ(bytesOf(*result), bytesOf(*expected));
}

TEST(LayerCompositor, ChecksLayoutThenOpacity) {
  auto target = solidImage(8, 4, {0, 0, 0, 255});
  OvImageCompositor compositor(target, 1.0, compositorTables());
  const auto narrower = solidImage(7, 4, {0, 0, 0, 255});
  const auto otherFormat = std::make_shared<OvImage8>(8, 4, 2, true);
  EXPECT_EQ(compositor.addLayer(narrower, 0.5, 1), kOvLayoutMismatch);
  EXPECT_EQ(compositor.addLayerImage(narrower.get(), 0.5, 1), kOvLayoutMismatch);
  EXPECT_EQ(compositor.addLayerImage(otherFormat.get(), 0.5, 1), kOvLayoutMismatch);
  // The layout is checked first: a bad opacity on a bad layout is 1000.
  EXPECT_EQ(compositor.addLayerImage(narrower.get(), 2.0, 1), kOvLayoutMismatch);
  const auto layer = solidImage(8, 4, {0, 0, 0, 255});
  // The finite values lie just outside 0 to 1. NaN needs its own case because it compares false
  // with everything, so a test for "below 0 or above 1" would let it through.
  for (double bad : {1.0000001, -1e-9, std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    EXPECT_EQ(compositor.addLayerImage(layer.get(), bad, 1), kOvOutOfRange) << bad;
  }
  EXPECT_EQ(compositor.addLayer(nullptr, 1.0, 1), kOvInvalidArgument);
  // None of the refused calls may leave a layer behind. The two additions that follow show that
  // both ends of the opacity range are accepted and that the compositor still works after errors.
  EXPECT_EQ(compositor.layerCount(), 0);
  EXPECT_EQ(compositor.addLayerImage(layer.get(), 0.0, 1), kOvSuccess);
  EXPECT_EQ(compositor.addLayerImage(layer.get(), 1.0, 1), kOvSuccess);
  EXPECT_EQ(compositor.layerCount(), 2);
}

TEST(LayerCompositor, OtherAlphaModesKeepTheTargetWhereNothingShows) {
  const auto target = solidImage(4, 2, {1, 2, 3, 0});
  const auto layer = solidImage(4, 2, {9, 9, 9, 0});
  // Both alphas are 0, so only mode 1 would copy the layer. The hidden colours differ (1, 2, 3
  // against 9, 9, 9), which lets the byte comparison notice a copy.
  EXPECT_EQ(bytesOf(*composited(target, layer, 1.0, 0)), bytesOf(*target));
  EXPECT_EQ(bytesOf(*composited(target, layer, 1.0, 7)), bytesOf(*target));
}

// A placed layer lays over the target exactly as a target-size copy of it
// would, holding the picture at its place and transparent black around:
// inside, partly off every side, wholly off, on every worker count, in both
// alpha modes, with a target of any alpha (a transparent black layer pixel
// over a part-transparent one changes it).
TEST(LayerCompositor, APlacedLayerLaysOverAsItsTargetSizeCopy) {
  const auto target = matteImage(53, 19, 21);
  const auto picture = matteImage(29, 11, 22);
  // With a 29 x 11 picture on a 53 x 19 target, (24, 8) ends exactly at the far corner, (-28, 2)
  // leaves one column visible, and (53, 0) and (0, -11) lie just outside.
  const QPoint places[] = {{0, 0}, {7, 3}, {24, 8}, {-5, -4}, {40, 12}, {-28, 2}, {53, 0}, {0, -11}, {-30, -12}};
  for (int workers : {1, 2, 3, 7}) {
    setWorkerCountOverride(workers);
    for (const QPoint at : places) {
      // The copy: the picture's pixels at their place, nothing elsewhere.
      const auto copy = solidImage(53, 19, {0, 0, 0, 0});
      for (int y = 0; y < picture->height(); ++y) {
        for (int x = 0; x < picture->width(); ++x) {
          const int tx = x + at.x();
          const int ty = y + at.y();
          if (tx < 0 || ty < 0 || tx >= 53 || ty >= 19) continue;
          std::memcpy(copy->data() + 4 * (ty * 53 + tx), picture->data() + 4 * (y * picture->width() + x), 4);
        }
      }
      for (const int alphaMode : {1, 2}) {
        for (const double opacity : {1.0, 0.6}) {
          const auto expected = composited(target, copy, opacity, alphaMode);
          auto placed = copyOf(*target);
          OvImageCompositor compositor(placed, 1.0, compositorTables());
          ASSERT_EQ(compositor.addPlacedLayerImage(picture.get(), at, opacity, alphaMode), kOvSuccess);
          ASSERT_EQ(compositor.process(), kOvSuccess);
          EXPECT_EQ(bytesOf(*placed), bytesOf(*expected))
              << workers << " workers, at " << at.x() << "," << at.y() << ", mode " << alphaMode << ", opacity "
              << opacity;
        }
      }
    }
  }
  // The override is not tied to any object here, so it is set back to keep the last count, 7, from
  // carrying over into later tests.
  setWorkerCountOverride(0);
}

TEST(LayerCompositor, APlacedLayerIsCheckedForFormatThenOpacity) {
  auto target = solidImage(8, 4, {0, 0, 0, 255});
  OvImageCompositor compositor(target, 1.0, compositorTables());
  const auto otherFormat = std::make_shared<OvImage8>(3, 2, 2, true);
  const auto layer = solidImage(3, 2, {0, 0, 0, 255});
  EXPECT_EQ(compositor.addPlacedLayerImage(otherFormat.get(), QPoint(1, 1), 2.0, 1), kOvLayoutMismatch);
  // This layer is 3 x 2 on an 8 x 4 target, yet the error concerns opacity: unlike addLayer, a
  // placed layer may differ in size, and only its format must match.
  EXPECT_EQ(compositor.addPlacedLayerImage(layer.get(), QPoint(1, 1), std::nan(""), 1), kOvOutOfRange);
  EXPECT_EQ(compositor.addPlacedLayerImage(nullptr, QPoint(1, 1), 1.0, 1), kOvInvalidArgument);
  EXPECT_EQ(compositor.layerCount(), 0);
}

}  // namespace
}  // namespace orv::image
