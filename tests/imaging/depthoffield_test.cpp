/*
 * Checks the depth of field filter, which mixes each pixel with a blurred copy by a weight that
 * grows with distance from a focus point or line. The weight table is tested first by itself; the
 * image tests then rebuild the expected bytes from that weight and a separately run blur. The
 * remaining tests cover settings that change nothing, degenerate numbers, worker counts, a failing
 * blur and an empty image.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <stdexcept>

#include "imaging/core/blendtable.h"
#include "imaging/core/ovimageprocessor.h"
#include "imaging/core/thread.h"
#include "imaging/filters/depthoffield.h"
#include "testsupport.h"

namespace orv::image {
namespace {

using test::bytesAtEveryWorkerCount;
using test::bytesOf;
using test::noiseImage;

// Arguments for one run. Spread and range are fractions of distanceScale: the defaults keep 0.1 x
// 1000 = 100 pixels sharp and reach full blur 200 pixels further out. Some tests fill the fields
// by position, so their order matters.
struct Focus {
  int type = 1;
  QPointF focus;
  double angle = 0;
  int radius = 3;
  double spread = 0.1;
  double range = 0.2;
  double transparency = 0;
  double distanceScale = 1000;
};

// Depth of field as the render pipeline runs it: in place on the layer image.
OvImage8Ptr depthOfField(const OvImage8Ptr& source, const Focus& f, bool inPlace = true) {
  // Always works on a copy, so callers can compare the result with their untouched source.
  auto image = copyOf(*source);
  auto destination = inPlace ? image : std::make_shared<OvImage8>(source->width(), source->height(), kFormatBGRA, true);
  OvImageProcessor chain(image, destination, sharedTables(), OvDownsampleFull);
  EXPECT_EQ(chain.addDepthOfField(f.type, f.focus, f.angle, f.radius, f.spread, f.range, f.transparency,
                                  f.distanceScale, wholeImage(*source), 1.0),
            kOvSuccess);
  EXPECT_EQ(chain.process(), kOvSuccess);
  return destination;
}

// The blur radius must equal the one given to the filter, or the mixed values expected from it
// will not match.
OvImage8Ptr depthReferenceBlur(const OvImage8Ptr& source, int radius) {
  auto blurred = std::make_shared<OvImage8>(source->width(), source->height(), kFormatBGRA, true);
  OvImageProcessor chain(source, blurred, sharedTables(), OvDownsampleFull);
  EXPECT_EQ(chain.addBoundedStackBlur(radius, wholeImage(*source), 1.0), kOvSuccess);
  EXPECT_EQ(chain.process(), kOvSuccess);
  return blurred;
}

// Entry k holds the weight at k / 1000 of the distance scale. The table needs neither image nor
// blur, so radius, rectangle and image are left empty.
std::array<uchar, 1001> weightsFor(double spread, double range, double transparency) {
  DepthOfFieldRenderer renderer(1, QPointF(), 0, 0, spread, range, transparency, 1000, QRect(), 1.0,
                                OvDownsampleFull, sharedTables());
  renderer.prepare(nullptr);
  return renderer.weightTable();
}

TEST(DepthOfField, WeightRamp) {
  const auto w = weightsFor(0.1, 0.2, 0);
  EXPECT_EQ(w[0], 0);
  EXPECT_EQ(w[99], 0);
  EXPECT_EQ(w[100], 0);  // the ramp starts at 0
  // Step 200 is halfway up the ramp: (0.2 - 0.1) / 0.2 = 0.5, a quarter turn of pi / 4 in the
  // cosine.
  EXPECT_EQ(w[200], 74);  // trunc((1 - cos(pi / 4)) x 255)
  // 0.1 + 0.2 lands above 0.3 in double, so step 300 is still on the
  // ramp, a hair below its top; full weight starts at 301.
  EXPECT_EQ(w[300], 254);
  EXPECT_EQ(w[301], 255);
  EXPECT_EQ(w[1000], 255);
  for (int k = 101; k <= 300; ++k) ASSERT_GE(w[k], w[k - 1]);

  // Range 0 is raised to 0.001: a step at the spread.
  const auto step = weightsFor(0.1, 0, 0);
  EXPECT_EQ(step[100], 0);
  EXPECT_EQ(step[101], 255);

  const auto half = weightsFor(0.1, 0.2, 0.5);  // full = trunc(0.5 x 255) = 127
  EXPECT_EQ(half[301], 127);
}

// Transparency outside 0..1 once wrapped the weight's byte (1.5 gave 129,
// -1 gave 254); it is limited to 0..1 instead.
TEST(DepthOfField, TransparencyIsLimitedToZeroToOne) {
  EXPECT_EQ(weightsFor(0.1, 0.2, 1.5)[1000], 0);
  EXPECT_EQ(weightsFor(0.1, 0.2, 1)[1000], 0);
  EXPECT_EQ(weightsFor(0.1, 0.2, -1)[1000], 255);
  // NaN acts like transparency 0 and gives the full weight.
  EXPECT_EQ(weightsFor(0.1, 0.2, std::numeric_limits<double>::quiet_NaN())[1000], 255);
}

// Radial focus on (0, 4), given with its y negated: within 100 pixels the
// source stays, at 200 the weight is 74, at 300 254, beyond it 255; all
// four channels move toward the blur.
TEST(DepthOfField, RadialZones) {
  auto source = noiseImage(340, 9, 5, false);
  const auto blurred = depthReferenceBlur(source, 3);
  Focus f;
  f.focus = QPointF(0, -4);
  auto out = depthOfField(source, f);
  // The shift divides by 256, so weight 255 stops one short going up: source 0 under blur 255
  // gives 254. Going down it rounds toward the blur, and 255 over 0 reaches 0.
  auto mixed = [&](int x, int y, int c, int weight) {
    const std::size_t at = (std::size_t(y) * 340 + x) * 4 + c;
    const int s = source->data()[at];
    return s + (((blurred->data()[at] - s) * weight) >> 8);
  };
  for (int c = 0; c < 4; ++c) {
    // With a distance scale of 1000, the distance in pixels is also the table index, so along row
    // 4 column x reads weight x.
    for (int x : {0, 50, 99, 100}) EXPECT_EQ(out->data()[(4 * 340 + x) * 4 + c], mixed(x, 4, c, 0));
    EXPECT_EQ(out->data()[(4 * 340 + 200) * 4 + c], mixed(200, 4, c, 74));
    EXPECT_EQ(out->data()[(4 * 340 + 300) * 4 + c], mixed(300, 4, c, 254));
    for (int y = 0; y < 9; ++y) {
      // Rows off the focus only add distance, so from column 302 on every row is past the ramp.
      for (int x = 302; x < 340; ++x) ASSERT_EQ(out->data()[(y * 340 + x) * 4 + c], mixed(x, y, c, 255));
    }
  }
}

// Angle 90: a horizontal sharp band through the focus row 10.
TEST(DepthOfField, LinearBand) {
  auto source = noiseImage(40, 30, 7, false);
  const auto blurred = depthReferenceBlur(source, 2);
  Focus f;
  f.type = 0;
  f.focus = QPointF(13, -10);
  f.angle = 90;
  f.radius = 2;
  f.spread = 0.3;
  f.range = 0;
  // Spread 0.3 x 10 keeps rows less than 3 pixels from row 10 sharp. Row 29 is 19 pixels away,
  // beyond the whole distance scale, and still takes weight 255.
  f.distanceScale = 10;
  auto out = depthOfField(source, f);
  for (int y = 0; y < 30; ++y) {
    const int distance = std::abs(y - 10);
    if (distance == 3) continue;  // on the step itself
    for (int i = 0; i < 40 * 4; ++i) {
      const std::size_t at = std::size_t(y) * 40 * 4 + i;
      const int s = source->data()[at];
      const int expected = distance < 3 ? s : s + (((blurred->data()[at] - s) * 255) >> 8);
      ASSERT_EQ(out->data()[at], expected) << "row " << y;
    }
  }
}

TEST(DepthOfField, CasesThatLeaveTheImage) {
  auto source = noiseImage(50, 20, 9, false);
  Focus unknownType;
  // Type 1 is radial and 0 linear; any other type, like 2 here, must leave the pixels alone.
  unknownType.type = 2;
  EXPECT_EQ(bytesOf(*depthOfField(source, unknownType)), bytesOf(*source));
  Focus transparent;
  transparent.transparency = 1;
  EXPECT_EQ(bytesOf(*depthOfField(source, transparent)), bytesOf(*source));
}

// Degenerate numbers never reach a float-to-int conversion unguarded.
TEST(DepthOfField, DegenerateNumbers) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  auto source = noiseImage(20, 12, 10, false);
  // In order: NaN focus, NaN angle, distance scale 0, infinite focus, then NaN spread, range and
  // transparency with a negative scale. Only success is checked, inside depthOfField; no
  // particular pixels are expected.
  for (Focus f : {Focus{1, QPointF(nan, 0)}, Focus{0, QPointF(0, 0), nan}, Focus{1, QPointF(3, -3), 0, 2, 0.1, 0.2, 0, 0},
                  Focus{0, QPointF(inf, 0)}, Focus{1, QPointF(0, 0), 0, 2, nan, nan, nan, -5}}) {
    depthOfField(source, f);
  }
}

TEST(DepthOfField, SameBytesAtEveryWorkerCountInPlaceOrNot) {
  auto source = noiseImage(60, 45, 13, false);
  Focus f;
  f.focus = QPointF(20, -15);
  // Sharp up to 6 pixels from the focus and fully blurred from about 18, so a 60 x 45 image
  // contains all three zones.
  f.distanceScale = 60;
  f.radius = 4;
  const auto runs = bytesAtEveryWorkerCount([&] { return bytesOf(*depthOfField(source, f)); });
  for (const auto& run : runs) EXPECT_EQ(run, runs[0]);
  EXPECT_EQ(bytesOf(*depthOfField(source, f, false)), runs[0]);
  EXPECT_NE(runs[0], bytesOf(*source));
}

TEST(DepthOfField, FailedInnerBlurFailsTheStep) {
  auto source = noiseImage(20, 20, 3);
  test::WorkerCountGuard workers(2);
  DepthOfFieldRenderer renderer(1, QPointF(), 0, 3, 0, 0.2, 0, 10, wholeImage(*source), 1.0, OvDownsampleFull,
                                sharedTables());
  failThreadStartsAfter(0);
  // The blur runs inside prepare(), so its failure has to surface there, before any pixel is
  // mixed.
  EXPECT_THROW(renderer.prepare(source.get()), std::runtime_error);
  failThreadStartsAfter(-1);
}

TEST(DepthOfField, EmptyImage) {
  auto empty = std::make_shared<OvImage8>(0, 0, kFormatBGRA, true);
  OvImageProcessor chain(empty, empty, sharedTables(), OvDownsampleFull);
  // The rectangle is deliberately larger than the image, which has no pixels to read.
  ASSERT_EQ(chain.addDepthOfField(1, QPointF(), 0, 3, 0.1, 0.2, 0, 100, QRect(0, 0, 10, 10), 1.0), kOvSuccess);
  EXPECT_EQ(chain.process(), kOvSuccess);
}

}  // namespace
}  // namespace orv::image
