/*
 * Checks soft focus, which blurs the layer and lays the blur back over it with a blend mode and an
 * opacity. The helper works in place on a copy, so the tests can compare the result with the
 * untouched source. Fixed values pin the alpha and colour arithmetic, and the rest covers refusal,
 * unknown modes, worker counts, a failing blur and an empty image.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <stdexcept>

#include "imaging/core/blendtable.h"
#include "imaging/core/ovimageprocessor.h"
#include "imaging/core/thread.h"
#include "imaging/filters/blendmode.h"
#include "imaging/filters/softfocus.h"
#include "testsupport.h"

namespace orv::image {
namespace {

using test::bytesAtEveryWorkerCount;
using test::bytesOf;
using test::noiseImage;
using test::pixelAt;
using test::solidImage;

// Soft focus as the render pipeline runs it: in place on the layer image.
OvImage8Ptr softFocus(const OvImage8Ptr& source, int mode, int radius, double opacity) {
  auto image = copyOf(*source);
  OvImageProcessor chain(image, image, sharedTables(), OvDownsampleFull);
  EXPECT_EQ(chain.addSoftFocus(mode, radius, opacity, wholeImage(*source), 1.0), kOvSuccess);
  EXPECT_EQ(chain.process(), kOvSuccess);
  return image;
}

TEST(SoftFocus, RefusesOpacityOutsideZeroToOneAndMissingTables) {
  auto image = noiseImage(4, 4, 1);
  OvImageProcessor chain(image, image, sharedTables(), OvDownsampleFull);
  for (double bad : {1.01, -0.5, std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_EQ(chain.addSoftFocus(9, 3, bad, wholeImage(*image), 1.0), kOvOutOfRange);
  }
  EXPECT_EQ(chain.rendererCount(), 0);
  EXPECT_EQ(chain.addSoftFocus(9, 3, 1, wholeImage(*image), 1.0), kOvSuccess);
  EXPECT_EQ(chain.addSoftFocus(-4, 3, 0, wholeImage(*image), 1.0), kOvSuccess);  // the mode is not checked

  // Tables are required here, and their absence is reported on adding, not on processing.
  OvImageProcessor withoutTables(image, image, nullptr, OvDownsampleFull);
  EXPECT_EQ(withoutTables.addSoftFocus(9, 3, 0.5, wholeImage(*image), 1.0), kOvInvalidArgument);
  EXPECT_EQ(withoutTables.rendererCount(), 0);
}

// Opacity 0 in place: an opaque pixel stays; a partly transparent one keeps
// its colour within one step while its alpha becomes the screen of itself.
TEST(SoftFocus, NoOpacityInPlace) {
  auto opaque = noiseImage(30, 20, 4, true);
  EXPECT_EQ(bytesOf(*softFocus(opaque, BlendScreen, 3, 0)), bytesOf(*opaque));

  auto half = solidImage(8, 6, {100, 100, 100, 128});
  // The blur carries alpha 128 too, and the screen of 128 with itself is 128 + 128 - 128 x 128 /
  // 255 = 191.75, hence 192.
  const auto p = pixelAt(*softFocus(half, BlendNormal, 2, 0), 3, 3);
  EXPECT_EQ(p.b, 99);
  EXPECT_EQ(p.g, 99);
  EXPECT_EQ(p.r, 99);
  EXPECT_EQ(p.a, 192);

  // Alpha 0 screened with 0 stays 0, so even full opacity leaves the hidden colour bytes alone.
  auto clear = solidImage(5, 5, {10, 20, 30, 0});
  EXPECT_EQ(bytesOf(*softFocus(clear, BlendNormal, 2, 1)), bytesOf(*clear));
}

// Replace over an opaque image in place gives the blurred colour exactly.
TEST(SoftFocus, ReplaceGivesTheBlur) {
  auto source = noiseImage(33, 21, 6, true);
  auto blurred = std::make_shared<OvImage8>(33, 21, kFormatBGRA, true);
  OvImageProcessor blur(source, blurred, sharedTables(), OvDownsampleFull);
  ASSERT_EQ(blur.addBoundedStackBlur(4, wholeImage(*source), 1.0), kOvSuccess);
  ASSERT_EQ(blur.process(), kOvSuccess);
  // Same radius, bounds and scale as the blur above; the opacity of 0.3 has no say in replace
  // mode.
  EXPECT_EQ(bytesOf(*softFocus(source, BlendReplace, 4, 0.3)), bytesOf(*blurred));
}

TEST(SoftFocus, ModesOutsideTheEnumerationActAsNormal) {
  auto source = noiseImage(26, 19, 8, false);
  const auto normal = bytesOf(*softFocus(source, BlendNormal, 3, 0.8));
  EXPECT_EQ(bytesOf(*softFocus(source, 14, 3, 0.8)), normal);
  EXPECT_EQ(bytesOf(*softFocus(source, -1, 3, 0.8)), normal);
  // Shows that the mode does reach the blend, so the equalities above mean something.
  EXPECT_NE(bytesOf(*softFocus(source, BlendMultiply, 3, 0.8)), normal);
}

TEST(SoftFocus, SameBytesAtEveryWorkerCount) {
  auto source = noiseImage(47, 35, 15, false);
  for (int mode : {BlendOverlay, BlendAdd}) {
    const auto runs = bytesAtEveryWorkerCount([&] { return bytesOf(*softFocus(source, mode, 5, 0.6)); });
    for (const auto& run : runs) EXPECT_EQ(run, runs[0]);
  }
}

TEST(SoftFocus, FailedInnerBlurFailsTheStep) {
  auto source = noiseImage(20, 20, 3);
  // The inner blur must start a thread for the failure to bite, hence two workers; -1 switches the
  // failure off again for later tests.
  test::WorkerCountGuard workers(2);
  SoftFocusRenderer renderer(9, 3, 0.5, wholeImage(*source), 1.0, OvDownsampleFull, sharedTables());
  failThreadStartsAfter(0);
  EXPECT_THROW(renderer.prepare(source.get()), std::runtime_error);
  failThreadStartsAfter(-1);
}

TEST(SoftFocus, EmptyImage) {
  // Height 0, while the bounds passed below still claim 4 rows.
  auto empty = std::make_shared<OvImage8>(4, 0, kFormatBGRA, true);
  OvImageProcessor chain(empty, empty, sharedTables(), OvDownsampleFull);
  ASSERT_EQ(chain.addSoftFocus(9, 3, 0.5, QRect(0, 0, 4, 4), 1.0), kOvSuccess);
  EXPECT_EQ(chain.process(), kOvSuccess);
}

}  // namespace
}  // namespace orv::image
