/*
 * Checks the stack blur that is confined to a rectangle and does not read a band along the
 * rectangle's edges. boundedReferenceBlur computes the result as a direct triangular convolution,
 * rows first and then columns, with sampleAt deciding which pixel each position really reads.
 * renderBoundedDirect drives the renderer by hand over a known background, so writes outside the
 * rectangle would show, and other tests go through a chain. Both passes round to bytes, so the
 * order of the passes is part of the expected result.
 */
#include <gtest/gtest.h>

#include <QRect>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "imaging/core/ovimageprocessor.h"
#include "imaging/filters/boundedstackblur.h"
#include "testsupport.h"

namespace orv::image {
namespace {

using test::Bgra;
using test::bytesOf;
using test::noiseImage;
using test::pixelAt;
using test::solidImage;

// The edge band written from its definition: trunc(scale + 0.5) + 1 above
// the threshold.
int band(double scale, double threshold) { return scale > threshold ? int(std::trunc(scale + 0.5)) + 1 : 0; }

// Position p of the line lo .. hi as the blur reads it.
int sampleAt(int p, int lo, int hi, int m) {
  // Positions beyond the line first move to its nearest end, and from there into the band handling
  // below.
  int q = std::min(std::max(p, lo), hi);
  if (q <= lo + m) {
    q = std::min(lo + m + 1, hi);
  } else if (q >= hi - m) {
    q = std::max(hi - m - 1, lo);
  }
  return q;
}

// Direct triangular convolution of each channel, rows then columns, inside
// the (already clamped) rectangle, rounded to nearest.
std::vector<uchar> boundedReferenceBlur(const OvImage8& image, int r, QRect rect, double scale, std::vector<uchar> out) {
  const int w = image.width();
  const uchar* in = image.data();
  const int x1 = rect.left(), x2 = rect.right(), y1 = rect.top(), y2 = rect.bottom();
  // A rectangle that is only one pixel wide or high, or has its corners reversed, leaves the
  // background as it is.
  if (x1 >= x2 || y1 >= y2) return out;
  // The weights r + 1 - |i| add up to (r + 1) squared, so this factor turns the sum into an
  // average.
  const double m = 1.0 / double((r + 1) * (r + 1));
  // The two directions have different thresholds. Scale 0.4 gives no band across but a band of 1
  // down, and scale 0.5 gives 0 and 2.
  const int mh = band(scale, 0.5), mv = band(scale, 0.3);
  std::vector<uchar> rows(std::size_t(w) * image.height() * 4, 0);
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) {
      for (int c = 0; c < 4; ++c) {
        std::int64_t sum = 0;
        for (int i = -r; i <= r; ++i) {
          sum += std::int64_t(in[(std::size_t(y) * w + sampleAt(x + i, x1, x2, mh)) * 4 + c]) * (r + 1 - std::abs(i));
        }
        // The row result is rounded to a byte here, and the column pass works on these rounded
        // values. Keeping fractions would change the output.
        rows[(std::size_t(y) * w + x) * 4 + c] = static_cast<uchar>(int(double(sum) * m + 0.5));
      }
    }
  }
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) {
      for (int c = 0; c < 4; ++c) {
        std::int64_t sum = 0;
        for (int i = -r; i <= r; ++i) {
          sum += std::int64_t(rows[(std::size_t(sampleAt(y + i, y1, y2, mv)) * w + x) * 4 + c]) * (r + 1 - std::abs(i));
        }
        out[(std::size_t(y) * w + x) * 4 + c] = static_cast<uchar>(int(double(sum) * m + 0.5));
      }
    }
  }
  return out;
}

// prepare, then one slice per worker, into a destination that starts as `background`.
std::vector<uchar> renderBoundedDirect(const OvImage8Ptr& source, int radius, QRect bounds, double scale,
                                const std::vector<uchar>& background, int workers = 3) {
  auto destination = std::make_shared<OvImage8>(source->width(), source->height(), kFormatBGRA, false);
  std::copy(background.begin(), background.end(), destination->data());
  // The guard sets the same worker count that is passed to renderSlice below, and it is in place
  // before prepare runs.
  test::WorkerCountGuard guard(workers);
  BoundedStackBlurRenderer renderer(radius, bounds, scale);
  renderer.prepare(source.get());
  // The slices run one after another on this thread. prepare has to come first, and each index is
  // needed to cover the whole rectangle.
  for (int i = 0; i < workers; ++i) {
    renderer.renderSlice(source.get(), destination.get(), static_cast<uchar>(i), static_cast<uchar>(workers));
  }
  return bytesOf(*destination);
}

// Builds the rectangle from two corner points. Both corners belong to it, so 0, 0, 28, 20 covers
// all of a 29 by 21 image. Reversed corners stay reversed.
QRect corners(int x1, int y1, int x2, int y2) { return QRect(QPoint(x1, y1), QPoint(x2, y2)); }

TEST(BoundedStackBlurRenderer, MatchesTheDefinitionInsideTheRectangle) {
  struct Case {
    int radius;
    QRect bounds;
    double scale;
  };
  const auto source = noiseImage(29, 21, 8, false);
  const auto background = bytesOf(*noiseImage(29, 21, 99, false));
  // The cases include bounds beyond the image, a radius larger than the image and a band wider
  // than the rectangle. In the last one scale 9 gives a band of 10 on 8 columns and 2 rows, so
  // each position reads the far corner and the whole rectangle takes the colour of pixel (9, 3).
  const Case cases[] = {
      {0, corners(0, 0, 28, 20), 0.0},   {1, corners(0, 0, 28, 20), 1.0},   {3, corners(4, 2, 20, 17), 0.4},
      {5, corners(4, 2, 20, 17), 0.5},   {2, corners(-9, -3, 40, 30), 3.0}, {9, corners(10, 5, 13, 9), 1.0},
      {4, corners(3, 3, 5, 20), 0.0},    {40, corners(1, 1, 27, 19), 2.2},  {2, corners(2, 2, 9, 3), 9.0},
  };
  for (const Case& c : cases) {
    // The reference expects a rectangle inside the image, so each corner is limited here to the
    // last column, 28, and the last row, 20.
    const QRect clamped = corners(std::clamp(c.bounds.left(), 0, 28), std::clamp(c.bounds.top(), 0, 20),
                                  std::clamp(c.bounds.right(), 0, 28), std::clamp(c.bounds.bottom(), 0, 20));
    EXPECT_EQ(renderBoundedDirect(source, c.radius, c.bounds, c.scale, background),
              boundedReferenceBlur(*source, c.radius, clamped, c.scale, background))
        << "radius " << c.radius << " scale " << c.scale << " x1 " << c.bounds.left();
  }
}

TEST(BoundedStackBlurRenderer, EdgePixelsNeverFeedTheBlur) {
  // Scale 0: the first column is replaced by the second on every line, so a
  // uniform image with another first column comes out uniform, that column too.
  auto image = solidImage(12, 8, {40, 90, 200, 255});
  for (int y = 0; y < 8; ++y) {
    image->data()[std::size_t(y) * 12 * 4] = 255;
  }
  const auto out = renderBoundedDirect(image, 3, corners(0, 0, 11, 7), 0.0, std::vector<uchar>(12 * 8 * 4, 0));
  EXPECT_EQ(out, bytesOf(*solidImage(12, 8, {40, 90, 200, 255})));

  // Scale 1 (band 2): the first three and last three columns are never read.
  auto framed = solidImage(12, 8, {10, 10, 10, 10});
  for (int y = 0; y < 8; ++y) {
    for (int x : {0, 1, 2, 9, 10, 11}) framed->data()[(std::size_t(y) * 12 + x) * 4] = 250;
  }
  // The destination starts at 0, so finding 10 everywhere also proves that the edge columns are
  // written, although they are not read.
  const auto blurred = renderBoundedDirect(framed, 2, corners(0, 0, 11, 7), 1.0, std::vector<uchar>(12 * 8 * 4, 0));
  EXPECT_EQ(blurred, bytesOf(*solidImage(12, 8, {10, 10, 10, 10})));
}

// Radius 1, samples 2, 3, 2: sum 10 gives trunc(10/4 + 0.5) = 3 where the
// truncating blur gives 2.
TEST(BoundedStackBlurRenderer, RoundsToNearest) {
  auto image = solidImage(6, 3, {0, 0, 0, 0});
  const uchar row[6] = {0, 2, 3, 2, 0, 0};
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 6; ++x) image->data()[(std::size_t(y) * 6 + x) * 4] = row[x];
  }
  // The three rows are equal, so the column pass returns its input and pixel 2 shows the rounding
  // of the row pass alone.
  const auto out = renderBoundedDirect(image, 1, corners(0, 0, 5, 2), 0.0, std::vector<uchar>(6 * 3 * 4, 0));
  EXPECT_EQ(out[2 * 4], 3);
  // A uniform rectangle keeps its value at any radius.
  for (int r : {1, 6, 30}) {
    const auto uniform = solidImage(9, 7, {1, 128, 254, 255});
    EXPECT_EQ(renderBoundedDirect(uniform, r, corners(0, 0, 8, 6), 1.0, bytesOf(*uniform)), bytesOf(*uniform));
  }
}

TEST(BoundedStackBlurRenderer, DegenerateRectanglesWriteNothing) {
  const auto source = noiseImage(10, 10, 3);
  const auto background = bytesOf(*noiseImage(10, 10, 4));
  // The first two are one pixel wide or high. The next two lie outside the image and shrink to a
  // single corner pixel when clamped, and the last has its corners reversed.
  for (QRect r : {corners(3, 2, 3, 8), corners(1, 5, 9, 5), corners(20, 30, 40, 50), corners(-8, -8, -2, -1),
                  corners(7, 7, 2, 2)}) {
    EXPECT_EQ(renderBoundedDirect(source, 2, r, 1.0, background), background) << r.left() << "," << r.top();
  }
  BoundedStackBlurRenderer outside(2, corners(20, 30, 40, 50), 1.0);
  outside.prepare(source.get());
  EXPECT_EQ(outside.bounds(), corners(9, 9, 9, 9));
}

TEST(BoundedStackBlurRenderer, SameBytesAtEveryWorkerCount) {
  const auto source = noiseImage(53, 31, 17, false);
  auto run = [&] {
    auto destination = std::make_shared<OvImage8>(53, 31, kFormatBGRA, true);
    OvImageProcessor chain(source, destination, nullptr, OvDownsampleFull);
    EXPECT_EQ(chain.addBoundedStackBlur(7, corners(2, 1, 50, 29), 1.0), kOvSuccess);
    EXPECT_EQ(chain.process(), kOvSuccess);
    return bytesOf(*destination);
  };
  const auto results = test::bytesAtEveryWorkerCount(run);
  for (const auto& r : results) EXPECT_EQ(r, results.front());
  // Equal results could still be equally wrong, so one of them is compared with the reference. The
  // background is 0 because the chain's destination starts cleared.
  EXPECT_EQ(results.front(),
            boundedReferenceBlur(*source, 7, corners(2, 1, 50, 29), 1.0, std::vector<uchar>(53 * 31 * 4, 0)));
}

// Level 2: corners (0, 0) and (300, 200) become (99, 66), radius 9 becomes 2.
TEST(BoundedStackBlurAddOperation, ScalesCornersAndRadius) {
  // The image is smaller than the unscaled rectangle, which would be clamped to cover all of it.
  // The pixels checked as empty at the end therefore depend on the corners being scaled. The edge
  // scale of 0.5 is expected to pass through unchanged.
  const auto source = noiseImage(120, 80, 5, false);
  auto destination = std::make_shared<OvImage8>(120, 80, kFormatBGRA, true);
  OvImageProcessor chain(source, destination, nullptr, OvDownsampleThird);
  ASSERT_EQ(chain.addBoundedStackBlur(9, corners(0, 0, 300, 200), 0.5), kOvSuccess);
  ASSERT_EQ(chain.process(), kOvSuccess);
  EXPECT_EQ(bytesOf(*destination),
            renderBoundedDirect(source, 2, corners(0, 0, 99, 66), 0.5, std::vector<uchar>(120 * 80 * 4, 0)));
  // Outside the rectangle an intermediate destination stays cleared.
  EXPECT_EQ(pixelAt(*destination, 100, 10).a, 0);
  // Column 100 and row 67 are the first ones beyond the scaled corner (99, 66).
  EXPECT_EQ(pixelAt(*destination, 10, 67).b, 0);
}

TEST(BoundedStackBlurAddOperation, LimitsTheRadiusAndHandlesEmptyImages) {
  EXPECT_EQ(BoundedStackBlurRenderer(1 << 30, corners(0, 0, 1, 1), 1.0).radius(), kMaxStackBlurRadius);
  // White gives the largest sums a radius can produce, so an overflow at the limit would appear as
  // a changed byte.
  const auto white = solidImage(6, 5, {255, 255, 255, 255});
  auto destination = std::make_shared<OvImage8>(6, 5, kFormatBGRA, true);
  OvImageProcessor chain(white, destination, nullptr, OvDownsampleFull);
  // This radius does not fit in a signed 32-bit int, so it must be limited before it is converted
  // to one.
  ASSERT_EQ(chain.addBoundedStackBlur(4000000000u, corners(0, 0, 5, 4), 1.0), kOvSuccess);
  ASSERT_EQ(chain.process(), kOvSuccess);
  EXPECT_EQ(bytesOf(*destination), bytesOf(*white));

  auto empty = std::make_shared<OvImage8>(0, 3, kFormatBGRA, true);
  auto emptyOut = std::make_shared<OvImage8>(0, 3, kFormatBGRA, true);
  OvImageProcessor emptyChain(empty, emptyOut, nullptr, OvDownsampleFull);
  ASSERT_EQ(emptyChain.addBoundedStackBlur(3, corners(0, 0, 5, 5), 1.0), kOvSuccess);
  EXPECT_EQ(emptyChain.process(), kOvSuccess);
}

}  // namespace
}  // namespace orv::image
