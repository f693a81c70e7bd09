/*
 * Checks the sharpening step, which looks up a colour byte and its blurred value in a table and
 * pushes the two apart. The table is read on its own first, then the whole step runs through a
 * processor chain into a second image, where colour, alpha, worker counts and failure are
 * examined. The expected numbers follow s + sharpness x (s - b), limited to 0..255 and applied
 * once the difference reaches the threshold.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <tuple>

#include "imaging/core/blendtable.h"
#include "imaging/core/ovimageprocessor.h"
#include "imaging/core/thread.h"
#include "imaging/filters/sharpen.h"
#include "testsupport.h"

namespace orv::image {
namespace {

using test::bytesAtEveryWorkerCount;
using test::bytesOf;
using test::noiseImage;
using test::pixelAt;
using test::solidImage;

OvImage8Ptr sharpen(const OvImage8Ptr& source, int radius, double sharpness, double threshold, double scale) {
  auto destination = std::make_shared<OvImage8>(source->width(), source->height(), kFormatBGRA, true);
  OvImageProcessor chain(source, destination, sharedTables(), OvDownsampleFull);
  EXPECT_EQ(chain.addSharpen(radius, sharpness, threshold, scale), kOvSuccess);
  EXPECT_EQ(chain.process(), kOvSuccess);
  return destination;
}

// prepare() is given no source, as only the table is wanted here. Entry s * 256 + b holds the
// result for source byte s and blurred byte b.
std::vector<int> sharpenTableFor(double sharpness, double threshold) {
  SharpenRenderer renderer(0, sharpness, threshold, 1.0, OvDownsampleFull, sharedTables());
  renderer.prepare(nullptr);
  return renderer.sharpenTable();
}

TEST(Sharpen, RefusesValuesOutsideZeroToOne) {
  auto image = noiseImage(4, 4, 1);
  OvImageProcessor chain(image, image, sharedTables(), OvDownsampleFull);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(chain.addSharpen(3, 0.5, 1.5, 1.0), kOvOutOfRange);
  EXPECT_EQ(chain.addSharpen(3, -0.1, 0.5, 1.0), kOvOutOfRange);
  EXPECT_EQ(chain.addSharpen(3, 1.01, 0.5, 1.0), kOvOutOfRange);
  EXPECT_EQ(chain.addSharpen(3, nan, 0.5, 1.0), kOvOutOfRange);
  EXPECT_EQ(chain.addSharpen(3, 0.5, nan, 1.0), kOvOutOfRange);
  // Refused calls must leave no step behind; the two calls after this show that 0 and 1 themselves
  // are allowed.
  EXPECT_EQ(chain.rendererCount(), 0);
  EXPECT_EQ(chain.addSharpen(3, 1, 1, 1.0), kOvSuccess);
  EXPECT_EQ(chain.addSharpen(3, 0, 0, 1.0), kOvSuccess);
}

TEST(Sharpen, Table) {
  const auto t = sharpenTableFor(0.4, 0);
  // 200 + 0.4 x (200 - 100) = 240, and below the blur 100 - 0.4 x 100 = 60.
  EXPECT_EQ(t[200 * 256 + 100], 240);
  EXPECT_EQ(t[100 * 256 + 200], 60);
  EXPECT_EQ(t[250 * 256 + 100], 255);  // 310 limited
  EXPECT_EQ(t[5 * 256 + 100], 0);      // -33 limited

  const auto none = sharpenTableFor(0, 0.3);
  for (int s = 0; s < 256; ++s)
    for (int b = 0; b < 256; b += 7) ASSERT_EQ(none[s * 256 + b], s);

  // Threshold 1, t = 255: only differences of 128 or more are sharpened.
  const auto strict = sharpenTableFor(1, 1);
  // 200 - 73 = 127 stays as it is, while 200 - 72 = 128 gives 328, limited to 255.
  EXPECT_EQ(strict[200 * 256 + 73], 200);
  EXPECT_EQ(strict[200 * 256 + 72], 255);
  EXPECT_EQ(strict[72 * 256 + 200], 0);
  EXPECT_EQ(strict[73 * 256 + 200], 73);
}

// Radius 0 at scale 0: the blur copies every pixel, but the first column
// takes its neighbour's value, so only that column differs from its blur.
TEST(Sharpen, MovesAwayFromTheBlurredValue) {
  for (auto [edge, inner, expected] : {std::tuple{200, 100, 240}, {100, 200, 60}}) {
    auto source = solidImage(6, 4, {uchar(inner), uchar(inner), uchar(inner), 90});
    for (int y = 0; y < 4; ++y) {
      uchar* p = source->data() + y * source->stride();
      p[0] = p[1] = p[2] = uchar(edge);
    }
    auto out = sharpen(source, 0, 0.4, 0, 0.0);
    for (int y = 0; y < 4; ++y) {
      EXPECT_EQ(pixelAt(*out, 0, y).g, expected);
      EXPECT_EQ(pixelAt(*out, 0, y).a, 90);
      EXPECT_EQ(pixelAt(*out, 3, y).g, inner);
    }
  }
}

TEST(Sharpen, NoSharpnessLeavesTheSourceAndWorkerCountsAgree) {
  auto source = noiseImage(43, 27, 8, false);
  EXPECT_EQ(bytesOf(*sharpen(source, 4, 0, 0, 1.0)), bytesOf(*source));

  const auto runs = bytesAtEveryWorkerCount([&] { return bytesOf(*sharpen(source, 4, 0.8, 0.1, 1.0)); });
  for (const auto& run : runs) EXPECT_EQ(run, runs[0]);
  const auto in = bytesOf(*source);
  for (std::size_t i = 3; i < in.size(); i += 4) ASSERT_EQ(runs[0][i], in[i]);
  // Without this, a step that merely copied its input would pass the checks above.
  EXPECT_NE(runs[0], in);
}

TEST(Sharpen, FailedInnerBlurFailsTheStep) {
  auto source = noiseImage(20, 20, 3);
  // Two workers make the blur start a thread, which is then made to fail. The failure setting
  // outlasts the test, so it is reset with -1 after an EXPECT, which does not return early.
  test::WorkerCountGuard workers(2);
  SharpenRenderer renderer(3, 0.5, 0, 1.0, OvDownsampleFull, sharedTables());
  failThreadStartsAfter(0);
  EXPECT_THROW(renderer.prepare(source.get()), std::runtime_error);
  failThreadStartsAfter(-1);
}

TEST(Sharpen, EmptyImage) {
  auto empty = std::make_shared<OvImage8>(9, 0, kFormatBGRA, true);
  OvImageProcessor chain(empty, empty, sharedTables(), OvDownsampleFull);
  ASSERT_EQ(chain.addSharpen(4, 0.5, 0.5, 1.0), kOvSuccess);
  EXPECT_EQ(chain.process(), kOvSuccess);
}

}  // namespace
}  // namespace orv::image
