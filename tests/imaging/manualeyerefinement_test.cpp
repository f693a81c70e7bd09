#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "eyedrawing.h"
#include "imaging/keyers/manualeyerefinement.h"
#include "testsupport.h"

namespace orv::image {
namespace {

using test::drawDisc;
using test::drawRect;
using test::solidImage;

// A manual seed as the canvas stores it.
EyeRegion seed(double x, double y) { return {x, y, -1.0}; }

EyeRegion refined(const OvImage8Ptr& image, EyeRegion eye) {
  std::vector<EyeRegion> eyes{eye};
  refineManualEyes(image, eyes);
  return eyes[0];
}

void expectRefinedEye(const EyeRegion& eye, double x, double y, float radius) {
  EXPECT_DOUBLE_EQ(eye.originX, x);
  EXPECT_DOUBLE_EQ(eye.originY, y);
  EXPECT_EQ(eye.radius, double(radius));
}

TEST(RefineManualEyes, GrowsTheRedRegionAroundTheSeed) {
  auto image = solidImage(120, 100, test::kSkin);
  // A red disc 9 pixels across: its box is centred at (40, 30), radius 9 x 0.705.
  drawDisc(*image, 40, 30, 4, test::kPupilRed);
  // A pupil in a dark iris with a catch light: the iris stops the growth,
  // the catch light is not red but the sweeps around it close the box.
  test::drawEye(*image, 80, 60, 6, 11, true);
  // A single red pixel among dull ones: only the seed itself.
  drawRect(*image, 10, 80, 5, 5, test::kDarkRed);
  test::setPixel(*image, 12, 82, test::kPupilRed);

  expectRefinedEye(refined(image, seed(41.7, 29.2)), 40, 30, 9 * 0.5f * 1.41f);
  expectRefinedEye(refined(image, seed(80.5, 60.5)), 80, 60, 13 * 0.5f * 1.41f);
  expectRefinedEye(refined(image, seed(12.9, 82.3)), 12, 82, 0.5f * 1.41f);
}

TEST(RefineManualEyes, DropsRegionsTooLargeForAnEye) {
  // 1000 x 800: the limit is 80 pixels, a square of side 113 gives 79.665
  // and one of side 114 gives 80.37. From a shorter side of 1500 on, the
  // limit stays at 150.
  struct Case {
    int width, height, side;
    float radius;
  };
  const Case cases[] = {
      {1000, 800, 113, 113 * 0.5f * 1.41f},
      {1000, 800, 114, 0.0f},
      {1700, 1510, 212, 212 * 0.5f * 1.41f},
      {1700, 1510, 213, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.side);
    auto image = solidImage(c.width, c.height, test::kSkin);
    drawRect(*image, 100, 100, c.side, c.side, test::kPupilRed);
    const EyeRegion eye = refined(image, seed(150, 150));
    EXPECT_EQ(eye.radius, double(c.radius));
    EXPECT_DOUBLE_EQ(eye.originX, 100 + (c.side - 1) * 0.5);
  }
}

TEST(RefineManualEyes, SeedsOutsideTheImageGetRadiusZero) {
  auto image = solidImage(20, 10, test::kPupilRed);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<EyeRegion> eyes{seed(-0.5, 3), seed(20, 3), seed(3, 10), seed(-1, 3), seed(nan, 3), seed(3, 1e300)};
  refineManualEyes(image, eyes);
  // -0.5 truncates to column 0, inside; 20 x 10 limits the radius to 1.
  expectRefinedEye(eyes[0], 9.5, 4.5, 0.0f);
  expectRefinedEye(eyes[1], 20, 3, 0.0f);
  expectRefinedEye(eyes[2], 3, 10, 0.0f);
  expectRefinedEye(eyes[3], -1, 3, 0.0f);
  EXPECT_EQ(eyes[4].radius, 0.0);
  expectRefinedEye(eyes[5], 3, 1e300, 0.0f);
}

TEST(RefineManualEyes, LeavesRefinedEyesAlone) {
  auto image = solidImage(100, 100, test::kSkin);
  drawDisc(*image, 30, 30, 4, test::kPupilRed);
  std::vector<EyeRegion> eyes{{30, 30, 0.0}, {10, 10, 2.5}, seed(30, 30), {30, 30, std::nan("")}};
  refineManualEyes(image, eyes);
  const std::vector<EyeRegion> once = eyes;
  expectRefinedEye(eyes[0], 30, 30, 0.0f);
  expectRefinedEye(eyes[1], 10, 10, 2.5f);
  expectRefinedEye(eyes[2], 30, 30, 9 * 0.5f * 1.41f);
  EXPECT_TRUE(std::isnan(eyes[3].radius));
  refineManualEyes(image, eyes);
  for (std::size_t k = 0; k < eyes.size() - 1; ++k) {
    expectRefinedEye(eyes[k], once[k].originX, once[k].originY, float(once[k].radius));
  }
}

TEST(RefineManualEyes, TinyAndEmptyImagesStayInBounds) {
  // Every shape up to 3 x 3, red all over: the region is the whole image,
  // which is always larger than a tenth of it.
  for (int w = 0; w <= 3; ++w) {
    for (int h = 0; h <= 3; ++h) {
      SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
      auto image = solidImage(w, h, test::kPupilRed);
      std::vector<EyeRegion> eyes{seed(0, 0), seed(w - 1, h - 1), seed(w, 0)};
      refineManualEyes(image, eyes);
      for (const EyeRegion& eye : eyes) {
        EXPECT_EQ(eye.radius, 0.0);
      }
      if (w > 0 && h > 0) {
        EXPECT_DOUBLE_EQ(eyes[0].originX, (w - 1) * 0.5);
        EXPECT_DOUBLE_EQ(eyes[0].originY, (h - 1) * 0.5);
      }
    }
  }
  std::vector<EyeRegion> eyes{seed(0, 0)};
  refineManualEyes(OvImage8Ptr(), eyes);
  EXPECT_EQ(eyes[0].radius, -1.0);
}

}  // namespace
}  // namespace orv::image
