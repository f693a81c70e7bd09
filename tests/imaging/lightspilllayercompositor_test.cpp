/*
 * Tests of the light spill layer, which blurs the target's light onto a subject's edges before
 * compositing it. The expected bytes come from three sources: a scalar reference that repeats the
 * arithmetic pixel by pixel, a plain LayerCompositor for cases where no light should show, and a
 * LightSpillLayerCompositor run directly with the radius and opacity the add operation should
 * arrive at. Comparisons are mostly byte for byte, so truncation and single-precision steps matter
 * as much as the formula. Stub blurs that throw in chosen workers check how failures travel back
 * to the caller.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <new>
#include <stdexcept>

#include "compositortest.h"
#include "imaging/compositors/layercompositor.h"
#include "imaging/compositors/lightspilllayercompositor.h"
#include "imaging/core/ovimageprocessor.h"
#include "imaging/filters/blendmode.h"

namespace orv::image {
namespace {

using namespace test;

// The light wrap written out step by step: knock-out, a processor chain's
// four-channel stack blur, then the mix and the alpha-mode-2 composite.
OvImage8Ptr referenceLightSpill(const OvImage8& target, const OvImage8& layer, int radius, double opacity,
                                int blendMode) {
  // The same tables serve the reference and the compositor under test, so their float factors
  // agree and exact byte comparison is possible.
  const BlendTable& t = *compositorTables();
  const int pixels = target.width() * target.height();
  auto knockOut = copyOf(target);
  for (int i = 0; i < pixels; ++i) {
    uchar& A = knockOut->data()[4 * i + 3];
    // Target alpha shrinks as the layer covers it, truncated to a byte: target 255 under layer 55
    // keeps 200, and under layer 255 keeps 0, so an opaque subject blocks the light behind it.
    A = uchar(int(float(255 - layer.data()[4 * i + 3]) * t.unitFloat(A)));
  }
  auto light = std::make_shared<OvImage8>(target.width(), target.height(), kFormatBGRA, true);
  OvImageProcessor blur(knockOut, light, &t, OvDownsampleFull);
  EXPECT_EQ(blur.addStackBlur(unsigned(radius), 5), kOvSuccess);
  EXPECT_EQ(blur.process(), kOvSuccess);
  // Compositing starts again from the untouched target; the knocked-out alpha feeds the blur only.
  auto result = copyOf(target);
  for (int i = 0; i < pixels; ++i) {
    uchar* c = result->data() + 4 * i;
    const uchar* l = layer.data() + 4 * i;
    const uchar* s = light->data() + 4 * i;
    const int w = int(std::trunc(l[3] * opacity));
    const int u = t.screenInt(c[3], uchar(w));
    // Both alphas are zero here. Skipping keeps the target's colour bytes and avoids taking the
    // reciprocal of 0.
    if (u == 0) continue;
    // The target's share of the mix. With target alpha 255, layer alpha 200 and opacity 0.5, w is
    // 100, E is 155 and u is 255, so each channel becomes (c x 155 + m x 100) / 255.
    const float E = float(255 - w) * t.unitFloat(c[3]);
    const float k = t.reciprocal(uchar(u));
    for (int ch = 0; ch < 3; ++ch) {
      // Values isBlendMode rejects fall back to a linear mix weighted by the light's alpha. The
      // shift divides by 256 and rounds down, so at light alpha 255 a step from 100 to 200 ends at
      // 199, while 200 to 100 ends at exactly 100.
      const int m = isBlendMode(blendMode) ? blendChannel(l[ch], s[ch], s[3], &t, blendMode)
                                           : l[ch] + (((s[ch] - l[ch]) * s[3]) >> 8);
      c[ch] = uchar(std::clamp(int((float(c[ch]) * E + float(m * w)) * k), 0, 255));
    }
    c[3] = uchar(u);
  }
  return result;
}

// Runs the public route on a copy, so one target can serve many calls. The level matters because
// addLightSpill scales the radius by it.
OvImage8Ptr lightSpilled(const OvImage8& target, OvImage8* layer, int radius, double opacity, int blendMode,
                         OvDownsampleFactor level = OvDownsampleFull) {
  auto result = copyOf(target);
  OvImageCompositor compositor(result.get(), 1.0, compositorTables(), level);
  EXPECT_EQ(compositor.addLightSpill(layer, radius, opacity, blendMode, 0), kOvSuccess);
  EXPECT_EQ(compositor.process(), kOvSuccess);
  return result;
}

TEST(LightSpill, MatchesTheStepsForEveryBlendModeAtEveryWorkerCount) {
  const auto target = matteImage(37, 23, 21);
  const auto layer = matteImage(37, 23, 22);
  // The range starts at -1 to include a value below the first mode. Modes divisible by 3 run at
  // full opacity and the others at 0.6, so both weights are covered without doubling the runs.
  for (int mode = -1; mode <= 14; ++mode) {
    const double opacity = mode % 3 == 0 ? 1.0 : 0.6;
    const auto expected = bytesOf(*referenceLightSpill(*target, *layer, 4, opacity, mode));
    for (const auto& bytes :
         bytesAtEveryWorkerCount([&] { return bytesOf(*lightSpilled(*target, layer.get(), 4, opacity, mode)); })) {
      EXPECT_EQ(bytes, expected) << "mode " << mode;
    }
  }
}

TEST(LightSpill, OpaqueSubjectGetsNoLightAndCompositesLikeAlphaMode2) {
  const auto target = matteImage(19, 11, 2);
  auto layer = noiseImage(19, 11, 3, true);
  auto plain = copyOf(*target);
  ASSERT_EQ(runCompositor(std::make_shared<LayerCompositor>(layer.get(), 0.7, 2, compositorTables()), plain.get()),
            kOvSuccess);
  // The knock-out leaves alpha 0 everywhere, so the blurred light has alpha 0 too, and these modes
  // must then return the layer's own colour.
  for (int mode : {0, 1, 6, 8, 9, 12, 20}) {
    EXPECT_EQ(bytesOf(*lightSpilled(*target, layer.get(), 3, 0.7, mode)), bytesOf(*plain)) << mode;
  }
  // Replace takes the (transparent) light's colour wherever it mixes.
  EXPECT_NE(bytesOf(*lightSpilled(*target, layer.get(), 3, 0.7, BlendReplace)), bytesOf(*plain));
}

// At opacity 0 the weight w is 0 and the blended colour drops out, yet the target's colour is
// still multiplied by its alpha and divided by it again, which can lose a level to truncation.
TEST(LightSpill, OpacityZeroOnlyRescalesTheTargetColour) {
  auto target = solidImage(3, 1, {1, 1, 1, 41});
  target->data()[4] = 77;  // second pixel blue
  target->data()[11] = 0;  // third pixel transparent
  const auto layer = noiseImage(3, 1, 5, false);
  const auto result = lightSpilled(*target, layer.get(), 2, 0.0, BlendScreen);
  const Bgra first = pixelAt(*result, 0, 0);
  EXPECT_EQ(first.b, 0);  // trunc(1 x 255 x (41 / 255) x (1 / 41)) in single precision
  EXPECT_EQ(first.a, 41);
  EXPECT_EQ(pixelAt(*result, 2, 0).b, 1);  // transparent: untouched
  EXPECT_EQ(pixelAt(*result, 2, 0).a, 0);
}

TEST(LightSpill, AddOperationChecksScalesAndLimits) {
  auto target = matteImage(16, 9, 1);
  auto layer = matteImage(16, 9, 2);
  auto narrower = matteImage(15, 9, 2);
  OvImageCompositor compositor(target, 1.0, compositorTables());
  EXPECT_EQ(compositor.addLightSpill(narrower.get(), 1, 1.0, 9, 0), kOvLayoutMismatch);
  // With two faults at once the layout mismatch is reported, which fixes the order of the checks.
  EXPECT_EQ(compositor.addLightSpill(narrower.get(), -1, 1.0, 9, 0), kOvLayoutMismatch);
  EXPECT_EQ(compositor.addLightSpill(layer.get(), -1, 1.0, 9, 0), kOvOutOfRange);
  EXPECT_EQ(compositor.addLightSpill(layer.get(), 1, std::nan(""), 9, 0), kOvOutOfRange);
  EXPECT_EQ(compositor.addLightSpill(nullptr, 1, 1.0, 9, 0), kOvInvalidArgument);
  // A rejected call must leave no layer behind.
  EXPECT_EQ(compositor.layerCount(), 0);

  // Bypasses addLightSpill, so the radius and opacity given here are the values expected after its
  // scaling and limiting.
  auto direct = [&](int radius, double opacity) {
    auto result = copyOf(*target);
    auto spill = std::make_shared<LightSpillLayerCompositor>(layer.get(), radius, opacity, BlendSoftLight,
                                                             compositorTables());
    EXPECT_EQ(runCompositor(spill, result.get()), kOvSuccess);
    return bytesOf(*result);
  };
  // Radius 10 is 3 at level 2 (10 x 0.33) and 2 at level 3.
  EXPECT_EQ(bytesOf(*lightSpilled(*target, layer.get(), 10, 1.0, BlendSoftLight, OvDownsampleThird)),
            direct(3, 1.0));
  EXPECT_EQ(bytesOf(*lightSpilled(*target, layer.get(), 10, 1.0, BlendSoftLight, OvDownsampleQuarter)),
            direct(2, 1.0));
  // An opacity beyond 0..1 would wrap the weight byte: it is limited.
  EXPECT_EQ(bytesOf(*lightSpilled(*target, layer.get(), 2, 1.5, BlendSoftLight)), direct(2, 1.0));
  // Infinity is limited like any other value out of range, whereas NaN is refused above.
  EXPECT_EQ(bytesOf(*lightSpilled(*target, layer.get(), 2, -HUGE_VAL, BlendSoftLight)), direct(2, 0.0));
  // The largest radius is limited to what the blur sums hold.
  EXPECT_EQ(bytesOf(*lightSpilled(*target, layer.get(), INT_MAX, 1.0, BlendSoftLight)), direct(1 << 20, 1.0));
}

// A blur that fails in the workers whose index is listed.
class FailingBlur : public AbstractRenderer {
public:
  explicit FailingBlur(std::vector<int> codes) : codes_(std::move(codes)) {}
  int mode() const override { return 1; }
  void prepare(OvAbstractImage*) override {}
  void renderSlice(OvAbstractImage*, OvAbstractImage*, uchar threadIndex, uchar) override {
    // Each code is thrown as an exception that should be reported as that same code. length_error
    // stands for the general worker error: it derives from logic_error, so a handler for
    // runtime_error or out_of_range does not catch it. The index is unchecked, so codes_ needs an
    // entry for every worker.
    switch (codes_[threadIndex]) {
      case kOvOutOfMemory: throw std::bad_alloc();
      case kOvRuntimeError: throw std::runtime_error("blur");
      case kOvOutOfRange: throw std::out_of_range("blur");
      case kOvWorkerError: throw std::length_error("blur");
      default: break;
    }
  }

private:
  std::vector<int> codes_;
};

class FailingLightSpill : public LightSpillLayerCompositor {
public:
  FailingLightSpill(OvImage8* layer, std::vector<int> codes)
      : LightSpillLayerCompositor(layer, 2, 1.0, BlendNormal, compositorTables()), codes_(std::move(codes)) {}

protected:
  // codes_ is initialised after the base class, so this override can take effect only once
  // construction has finished.
  AbstractRendererPtr makeBlurRenderer() const override { return std::make_shared<FailingBlur>(codes_); }

private:
  std::vector<int> codes_;
};

// Every blur worker's failure reaches the caller, the last one in join
// order winning as in the chains; the subject is still composited, without
// light rather than with a half-blurred one.
TEST(LightSpill, EveryBlurWorkerFailureIsReported) {
  // Four workers match the four codes in each case below.
  WorkerCountGuard guard(4);
  const auto target = matteImage(12, 8, 3);
  auto layer = matteImage(12, 8, 4);
  struct Case {
    std::vector<int> codes;
    int expected;
  };
  const Case cases[] = {
      {{0, 0, 0, 0}, kOvSuccess},
      {{0, kOvRuntimeError, 0, 0}, kOvRuntimeError},
      {{kOvWorkerError, 0, kOvOutOfRange, 0}, kOvOutOfRange},
      {{kOvOutOfRange, 0, 0, kOvWorkerError}, kOvWorkerError},
      {{kOvOutOfMemory, kOvRuntimeError, 0, 0}, kOvRuntimeError},
  };
  // Without light the normal mix leaves the subject's colour: a plain layer.
  auto plain = copyOf(*target);
  ASSERT_EQ(runCompositor(std::make_shared<LayerCompositor>(layer.get(), 1.0, 2, compositorTables()), plain.get()),
            kOvSuccess);
  for (const Case& c : cases) {
    auto result = copyOf(*target);
    EXPECT_EQ(runCompositor(std::make_shared<FailingLightSpill>(layer.get(), c.codes), result.get()), c.expected);
    // The stub writes no pixels, so the row without failures checks the return code alone.
    if (c.expected != kOvSuccess) {
      EXPECT_EQ(bytesOf(*result), bytesOf(*plain));
    }
  }
  // Out of memory as the last failure ends the compositor's run with 8.
  auto result = copyOf(*target);
  auto spill = std::make_shared<FailingLightSpill>(layer.get(), std::vector<int>{0, 0, kOvOutOfMemory, 0});
  // Worker 2 is the last to fail, as worker 3 succeeds. Calling prepare directly shows that the
  // blur runs there and that the exception leaves it.
  EXPECT_THROW(spill->prepare(result.get()), std::bad_alloc);
}

TEST(LightSpill, HugeRadiusAndTinyImages) {
  for (int size : {1, 2, 3}) {
    const auto target = matteImage(size, size, 7);
    auto layer = matteImage(size, size, 8);
    // The reference uses radius 2900 and the compositor 50000; on images this small both must give
    // the same bytes.
    const auto expected = bytesOf(*referenceLightSpill(*target, *layer, 2900, 1.0, BlendScreen));
    EXPECT_EQ(bytesOf(*lightSpilled(*target, layer.get(), 50000, 1.0, BlendScreen)), expected) << size;
  }
}

}  // namespace
}  // namespace orv::image
