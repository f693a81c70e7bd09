/*
 * Checks that cutting a per-pixel adjustment into bands does not alter its result. One helper
 * renders a single band directly and reports which pixels it wrote, which pins down the split. The
 * other tests add the nine adjustments to an OvImageProcessor, alone or chained, call process()
 * and compare the destination bytes across worker counts. Images without pixels go through the
 * same calls and must still report success.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "imaging/core/colorspace.h"
#include "imaging/filters/matteview.h"
#include "pixeladjusttest.h"

namespace orv::image {
namespace {

using namespace test;
using Add = std::function<int(OvImageProcessor&)>;

// Every per-pixel adjustment with parameters that change most pixels.
std::vector<Add> everyAdjustment() {
  // Static, so the silhouette lambda can use it without a capture and it still exists when the
  // returned functions run.
  static const Rgb8 color{12, 34, 56};
  return {
      [](OvImageProcessor& p) { return p.addOpacity(0.37); },
      [](OvImageProcessor& p) { return p.addBrightness(-0.3, 5); },
      [](OvImageProcessor& p) { return p.addContrast(1.7); },
      [](OvImageProcessor& p) { return p.addColorBalance(0.4, 1.3, 1.9); },
      [](OvImageProcessor& p) { return p.addColorTemperature(3200); },
      [](OvImageProcessor& p) { return p.addHueShift(77, 0.8); },
      [](OvImageProcessor& p) { return p.addSilhouette(color); },
      [](OvImageProcessor& p) { return p.addMatteView(); },
      [](OvImageProcessor& p) { return p.addMirror(true, true); },
  };
}

// Which pixels band `index` of `count` writes: matte view makes every pixel
// it touches opaque on a cleared destination.
std::vector<int> pixelsOfBand(int pixels, int index, int count) {
  // The source is fully transparent too, so an alpha of 255 can come only from the renderer and
  // not from copied pixels.
  auto source = solidImage(pixels, 1, {0, 0, 0, 0});
  OvImage8 destination(pixels, 1, kFormatBGRA, true);
  MatteViewRenderer renderer;
  renderer.renderSlice(source.get(), &destination, uchar(index), uchar(count));
  std::vector<int> written;
  for (int x = 0; x < pixels; ++x) {
    if (pixelAt(destination, x, 0).a == 255) written.push_back(x);
  }
  return written;
}

// A band holds the pixel count divided by the band count, rounded up, and the last ones take what
// is left. Seven pixels in three bands give ceil(7/3) = 3, so 0-2, 3-5 and then 6 alone. One pixel
// in four bands goes to band 0 and leaves the other three empty.
TEST(PixelBand, BandsAreCeilingSharesOfThePixels) {
  EXPECT_EQ(pixelsOfBand(1, 0, 4), (std::vector<int>{0}));
  for (int i = 1; i < 4; ++i) EXPECT_TRUE(pixelsOfBand(1, i, 4).empty()) << i;
  EXPECT_EQ(pixelsOfBand(7, 0, 3), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(pixelsOfBand(7, 1, 3), (std::vector<int>{3, 4, 5}));
  EXPECT_EQ(pixelsOfBand(7, 2, 3), (std::vector<int>{6}));
}

TEST(PixelBand, SameBytesAtEveryWorkerCount) {
  auto source = noiseImage(37, 23, 77, false);
  for (const Add& add : everyAdjustment()) {
    const auto runs = bytesAtEveryWorkerCount([&] { return bytesOf(*runProcessor(source, add)); });
    // Without this check an adjustment that merely copied its source would pass the comparison
    // below.
    EXPECT_NE(runs[0], bytesOf(*source));
    for (const auto& run : runs) EXPECT_EQ(run, runs[0]);
  }
}

// All nine in one chain: each step's intermediate feeds the next.
TEST(PixelBand, ChainOfEveryAdjustmentAgreesAcrossWorkerCounts) {
  auto source = noiseImage(29, 31, 5, false);
  const auto runs = bytesAtEveryWorkerCount([&] {
    auto destination = std::make_shared<OvImage8>(29, 31, kFormatBGRA, true);
    OvImageProcessor chain(source, destination, nullptr, OvDownsampleFull);
    for (const Add& add : everyAdjustment()) EXPECT_EQ(add(chain), kOvSuccess);
    EXPECT_EQ(chain.process(), kOvSuccess);
    return bytesOf(*destination);
  });
  for (const auto& run : runs) EXPECT_EQ(run, runs[0]);
}

TEST(PixelBand, EmptyImagesAreLeftAlone) {
  // Zero width and zero height are tried separately as well as together, since a loop over rows
  // still runs five times on a 0x5 image.
  for (const auto& size : {std::pair{0, 0}, std::pair{0, 5}, std::pair{5, 0}}) {
    for (const Add& add : everyAdjustment()) {
      auto source = std::make_shared<OvImage8>(size.first, size.second, kFormatBGRA, true);
      auto destination = std::make_shared<OvImage8>(size.first, size.second, kFormatBGRA, true);
      OvImageProcessor chain(source, destination, nullptr, OvDownsampleFull);
      ASSERT_EQ(add(chain), kOvSuccess);
      EXPECT_EQ(chain.process(), kOvSuccess);
    }
  }
}

}  // namespace
}  // namespace orv::image
