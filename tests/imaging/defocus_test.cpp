/*
 * Checks the defocus filter, which blurs a copy of the source and then brightens the colour bytes
 * through a bloom table. Expected images come from running the bounded blur alone over the same
 * rectangle, so these tests cover what defocus adds and not the blur itself. The rest covers the
 * parameter range, repeated and in-place runs, worker counts, a blur that fails inside the step,
 * and empty images.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <stdexcept>

#include "imaging/core/blendtable.h"
#include "imaging/core/ovimageprocessor.h"
#include "imaging/core/thread.h"
#include "imaging/filters/defocus.h"
#include "testsupport.h"

namespace orv::image {
namespace {

using test::bytesAtEveryWorkerCount;
using test::bytesOf;
using test::noiseImage;
using test::pixelAt;
using test::WorkerCountGuard;

// What the bounded blur alone makes of `source` over the rectangle the
// defocus filter asks for, starting from a copy of the source.
OvImage8Ptr defocusReferenceBlur(const OvImage8Ptr& source, int radius, double scale, OvDownsampleFactor level, int f) {
  // Pixels outside the blur's rectangle are not written, so they must already hold the source.
  auto blurred = copyOf(*source);
  OvImageProcessor chain(source, blurred, sharedTables(), level);
  // The rectangle is in full-resolution pixels, hence the factor f. QRect takes its second point
  // as the inclusive bottom-right corner, so the rectangle reaches one pixel past the image; keep
  // this the same as the filter's own rectangle or the comparisons break.
  EXPECT_EQ(chain.addBoundedStackBlur(radius, QRect(QPoint(0, 0), QPoint(source->width() * f, source->height() * f)),
                                      scale),
            kOvSuccess);
  EXPECT_EQ(chain.process(), kOvSuccess);
  return blurred;
}

TEST(Defocus, RefusesBloomOutsideItsRange) {
  auto image = noiseImage(4, 4, 1);
  OvImageProcessor chain(image, image, sharedTables(), OvDownsampleFull);
  // The limit 0.8 itself is accepted below, and NaN has to be refused as well.
  for (double bad : {0.81, -0.01, std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_EQ(chain.addDefocus(5, bad, 1.0), kOvOutOfRange) << bad;
  }
  EXPECT_EQ(chain.rendererCount(), 0);
  EXPECT_EQ(chain.addDefocus(5, 0.8, 1.0), kOvSuccess);
  EXPECT_EQ(chain.addDefocus(5, 0, 1.0), kOvSuccess);
  EXPECT_EQ(chain.addDefocus(-3, 0.5, 1.0), kOvSuccess);  // the radius is not checked
}

TEST(Defocus, BloomTable) {
  DefocusRenderer identity(0, 0, 1, OvDownsampleFull, sharedTables());
  identity.prepare(nullptr);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(identity.bloomTable()[i], i);

  // The entries match i / (1 - bloom), limited to 255. Bloom 0.8 multiplies by 5, so 50 gives 250
  // and everything from 51 up is 255; bloom 0.5 multiplies by 2, so 127 gives 254 and 128 is
  // limited to 255.
  DefocusRenderer strongest(0, 0.8, 1, OvDownsampleFull, sharedTables());
  strongest.prepare(nullptr);
  EXPECT_EQ(strongest.bloomTable()[1], 5);
  EXPECT_EQ(strongest.bloomTable()[50], 250);
  for (int i = 51; i < 256; ++i) EXPECT_EQ(strongest.bloomTable()[i], 255) << i;

  DefocusRenderer half(0, 0.5, 1, OvDownsampleFull, sharedTables());
  half.prepare(nullptr);
  EXPECT_EQ(half.bloomTable()[10], 20);
  EXPECT_EQ(half.bloomTable()[127], 254);
  EXPECT_EQ(half.bloomTable()[128], 255);
}

// Bloom 0 gives the blurred image, alpha included; bloom 0.5 doubles it.
TEST(Defocus, OutputIsTheBloomedBlur) {
  auto source = noiseImage(40, 31, 6, false);
  const auto reference = defocusReferenceBlur(source, 4, 1.0, OvDownsampleFull, 1);
  for (double bloom : {0.0, 0.5}) {
    auto destination = std::make_shared<OvImage8>(40, 31, kFormatBGRA, true);
    OvImageProcessor chain(source, destination, sharedTables(), OvDownsampleFull);
    ASSERT_EQ(chain.addDefocus(4, bloom, 1.0), kOvSuccess);
    ASSERT_EQ(chain.process(), kOvSuccess);
    const auto expected = bytesOf(*reference);
    const auto got = bytesOf(*destination);
    for (std::size_t i = 0; i < got.size(); ++i) {
      // Every fourth byte is alpha, which takes the blurred value without bloom. A blurred colour
      // byte of 100 becomes 200 at bloom 0.5, and 200 stops at 255.
      const int want = (bloom == 0 || i % 4 == 3) ? expected[i] : std::min(255, 2 * expected[i]);
      ASSERT_EQ(got[i], want) << "bloom " << bloom << " byte " << i;
    }
  }
}

// The step's source is the layer's cached input: blurring it in place made
// every later render blur further. It stays as it was, and renders repeat.
TEST(Defocus, LeavesTheSourceUnchangedAndRepeats) {
  auto source = noiseImage(37, 29, 12, false);
  const auto original = bytesOf(*source);
  auto destination = std::make_shared<OvImage8>(37, 29, kFormatBGRA, true);
  OvImageProcessor chain(source, destination, sharedTables(), OvDownsampleFull);
  ASSERT_EQ(chain.addDefocus(5, 0.3, 1.0), kOvSuccess);
  ASSERT_EQ(chain.process(), kOvSuccess);
  const auto first = bytesOf(*destination);
  EXPECT_EQ(bytesOf(*source), original);
  // The same chain runs twice, so anything the renderer keeps from the first run must not leak
  // into the second.
  ASSERT_EQ(chain.process(), kOvSuccess);
  EXPECT_EQ(bytesOf(*destination), first);
  EXPECT_EQ(bytesOf(*source), original);
  // Guards against a step that does nothing, which would pass all the comparisons above.
  EXPECT_NE(first, original);
}

// At level 2 the rectangle scaled back by 0.33 misses the last column of a
// 101-pixel-wide image: that column keeps the source's pixels.
TEST(Defocus, PixelsTheBlurMissesKeepTheSource) {
  auto source = noiseImage(101, 12, 2, false);
  // The width 101 x 3 = 303 scaled by 0.33 is 99.99, which falls short of column 100. Bloom 0
  // keeps the table an identity, so the output must equal the plain blur.
  const auto reference = defocusReferenceBlur(source, 9, 0.33, OvDownsampleThird, 3);
  auto destination = std::make_shared<OvImage8>(101, 12, kFormatBGRA, true);
  OvImageProcessor chain(source, destination, sharedTables(), OvDownsampleThird);
  ASSERT_EQ(chain.addDefocus(9, 0, 0.33), kOvSuccess);
  ASSERT_EQ(chain.process(), kOvSuccess);
  EXPECT_EQ(bytesOf(*destination), bytesOf(*reference));
  // Compares column 100 with the source directly, because the reference alone would not show that
  // the blur missed it.
  for (int y = 0; y < 12; ++y) {
    const auto in = pixelAt(*source, 100, y);
    const auto out = pixelAt(*destination, 100, y);
    EXPECT_TRUE(in.b == out.b && in.g == out.g && in.r == out.r && in.a == out.a) << y;
  }
}

TEST(Defocus, SameBytesAtEveryWorkerCountAndInPlace) {
  auto source = noiseImage(45, 38, 19, false);
  const auto runs = bytesAtEveryWorkerCount([&] {
    auto destination = std::make_shared<OvImage8>(45, 38, kFormatBGRA, true);
    OvImageProcessor chain(source, destination, sharedTables(), OvDownsampleFull);
    EXPECT_EQ(chain.addDefocus(6, 0.4, 1.0), kOvSuccess);
    EXPECT_EQ(chain.process(), kOvSuccess);
    return bytesOf(*destination);
  });
  for (const auto& run : runs) EXPECT_EQ(run, runs[0]);

  // With one image as both source and destination, the step must still read unblurred input and
  // give the bytes of the separate run.
  auto inPlace = copyOf(*source);
  OvImageProcessor chain(inPlace, inPlace, sharedTables(), OvDownsampleFull);
  ASSERT_EQ(chain.addDefocus(6, 0.4, 1.0), kOvSuccess);
  ASSERT_EQ(chain.process(), kOvSuccess);
  EXPECT_EQ(bytesOf(*inPlace), runs[0]);
}

// A failed inner blur used to go unnoticed and the step mixed with whatever
// the copy held; now the step fails and writes nothing.
TEST(Defocus, FailedInnerBlurFailsTheStep) {
  auto source = noiseImage(30, 30, 3);
  // Two workers make the blur start threads, which the next call then makes fail.
  WorkerCountGuard workers(2);
  DefocusRenderer renderer(3, 0.2, 1.0, OvDownsampleFull, sharedTables());
  failThreadStartsAfter(0);
  // Called directly, prepare() lets the exception out; through the chain below, the same failure
  // comes back as kOvRuntimeError.
  EXPECT_THROW(renderer.prepare(source.get()), std::runtime_error);

  auto destination = std::make_shared<OvImage8>(30, 30, kFormatBGRA, true);
  OvImageProcessor chain(source, destination, sharedTables(), OvDownsampleFull);
  ASSERT_EQ(chain.addDefocus(3, 0.2, 1.0), kOvSuccess);
  EXPECT_EQ(chain.process(), kOvRuntimeError);
  failThreadStartsAfter(-1);
  // The new destination must still be all zero bytes, 30 x 30 x 4 = 3600 of them.
  EXPECT_EQ(bytesOf(*destination), std::vector<uchar>(30 * 30 * 4, 0));
}

// Covers no pixels at all as well as only one side being 0; each must succeed despite a radius
// larger than the image.
TEST(Defocus, EmptyImage) {
  for (auto [w, h] : {std::pair{0, 0}, {0, 7}, {7, 0}}) {
    auto empty = std::make_shared<OvImage8>(w, h, kFormatBGRA, true);
    OvImageProcessor chain(empty, empty, sharedTables(), OvDownsampleFull);
    ASSERT_EQ(chain.addDefocus(5, 0.5, 1.0), kOvSuccess);
    EXPECT_EQ(chain.process(), kOvSuccess);
  }
}

}  // namespace
}  // namespace orv::image
