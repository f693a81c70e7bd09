/*
 * Checks how red pupils are found in a patch of texels. A patch is turned into redness values,
 * neighbouring red texels are gathered into groups through linked GroupID records, and groups
 * shaped and placed like a pupil come out as eye regions. The tests cover the grid container and
 * the group records alone first, then the whole path on drawn images with known circles, including
 * shapes that must be rejected.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "eyedrawing.h"
#include "imaging/keyers/texelgrid.h"
#include "testsupport.h"

namespace orv::image::PerformEyeDetectionNS {
namespace {

using test::drawDisc;
using test::drawEye;
using test::drawRect;
using test::patchOf;
using test::solidImage;

// The eyes groupRedTexels finds in the whole of `image`, with the texel
// values detection uses.
std::vector<EyeRegion> findEyes(const OvImage8& image, bool fromEyeBox) {
  // The order matters: the values are computed from the patch, and the grouping reads both. The
  // grouping appends to `eyes`, so the list starts empty here.
  const TexelGrid<GLSL::cvec3> patch = patchOf(image, 0, 0, image.width(), image.height());
  TexelGrid<GLSL::vec4> values;
  computeTexelValues(patch, values);
  std::vector<EyeRegion> eyes;
  groupRedTexels(patch, values, 0.05f, fromEyeBox, eyes);
  return eyes;
}

TEST(TexelGrid, CreateOfNothingKeepsTheGridAndResizeKeepsElementsThatFit) {
  TexelGrid<GLSL::cvec3> grid;
  grid.create(3, 2);
  // The first index is the row and the second the column, so this is the last element of a grid 3
  // wide and 2 high.
  grid.at(1, 2) = {1, 2, 3};
  grid.create(0, 5);
  EXPECT_EQ(grid.width, 3);
  EXPECT_EQ(grid.height, 2);
  EXPECT_EQ(grid.at(1, 2).z, 3);
  grid.create(3, 2);
  EXPECT_EQ(grid.at(1, 2).x, 0) << "create always starts from fresh elements";

  TexelGrid<GLSL::vec4> values;
  values.resize(4, 4);
  EXPECT_EQ(values.at(3, 3).w, 1.0f);
  values.at(0, 1).x = 0.5f;
  // 2 x 3 needs 6 of the 16 elements, so the array stays while the stride drops from 4 to 2.
  // Element (0, 1) is at index 1 under both strides and keeps its value; an element of a later row
  // would be looked up at another index.
  values.resize(2, 3);  // fits: same array, new shape
  EXPECT_EQ(values.width, 2);
  EXPECT_EQ(values.stride, 2);
  EXPECT_EQ(values.capacity, 16);
  EXPECT_EQ(values.at(0, 1).x, 0.5f);
  // 25 elements exceed the capacity of 16, so a new array replaces the old one and the 0.5 is
  // lost.
  values.resize(5, 5);
  EXPECT_EQ(values.capacity, 25);
  EXPECT_EQ(values.at(0, 1).x, 0.0f);

  TexelGrid<GroupID> groups;
  groups.create(2, 2);
  EXPECT_EQ(groups.at(1, 1).id, GroupID::kFresh);
  EXPECT_EQ(groups.at(1, 1).label(), -1);
}

TEST(GroupID, JoinKeepsTheSecondRepresentativeWithTheWeightedMean) {
  GroupID a, b, c;
  a.mean = 1.0f;
  a.weight = 3.0f;
  b.mean = 0.2f;
  b.weight = 1.0f;
  c.parent = &a;  // c reaches a's group through a
  b.setId(7);
  // c stands for a, the top of its chain, so a is the record hung under b. The new mean is (0.2 +
  // 3.0) / 4 = 0.8, weighted by what each group held before the join.
  GroupID::join(&c, &b);
  EXPECT_EQ(a.parent, &b);
  EXPECT_EQ(a.id, GroupID::kMerged);
  EXPECT_FLOAT_EQ(b.mean, (1.0f * 0.2f + 3.0f * 1.0f) / 4.0f);
  EXPECT_EQ(b.weight, 4.0f);
  EXPECT_EQ(c.label(), 7);
  EXPECT_EQ(c.parent, &b) << "queries re-link the records they pass";

  // Already one group: nothing changes, and no record becomes its own parent.
  GroupID::join(&a, &c);
  EXPECT_EQ(b.parent, nullptr);
  EXPECT_EQ(b.weight, 4.0f);

  // Two groups without weight keep the plain sum as their mean.
  GroupID d, e;
  d.mean = 0.25f;
  e.mean = 0.5f;
  // Both weights are 0, so the weighted sum is 0 and dividing by the total weight would give NaN;
  // the undivided sum is kept instead.
  GroupID::join(&d, &e);
  EXPECT_EQ(e.mean, 0.0f);
}

TEST(GroupRedTexels, FindsARedDiscInAnEyeBox) {
  auto box = solidImage(40, 40, test::kSkin);
  drawDisc(*box, 20, 18, 5, test::kPupilRed);
  const auto eyes = findEyes(*box, true);
  ASSERT_EQ(eyes.size(), 1u);
  EXPECT_DOUBLE_EQ(eyes[0].originX, 20.0);
  EXPECT_DOUBLE_EQ(eyes[0].originY, 18.0);
  EXPECT_DOUBLE_EQ(eyes[0].radius, 5.0);
}

TEST(GroupRedTexels, FillsACatchLightAndIgnoresTheIris) {
  // Pupil of radius 5 in an iris of radius 9, with a white catch light: the
  // catch light counts as part of the pupil, so the circle is the plain disc's.
  auto box = solidImage(40, 40, test::kSkin);
  drawEye(*box, 20, 19, 5, 9, true);
  const auto eyes = findEyes(*box, true);
  ASSERT_EQ(eyes.size(), 1u);
  EXPECT_DOUBLE_EQ(eyes[0].originX, 20.0);
  EXPECT_DOUBLE_EQ(eyes[0].originY, 19.0);
  EXPECT_DOUBLE_EQ(eyes[0].radius, 5.0);
}

TEST(GroupRedTexels, DiscardsWhatIsNotAPupil) {
  struct Case {
    const char* name;
    bool fromEyeBox;
    int width, height;
    void (*draw)(OvImage8&);
  };
  // Several cases change one thing from the disc that FindsARedDiscInAnEyeBox accepts: the edge
  // discs keep its size and colour, and the dull disc keeps its size near the middle. A failure
  // therefore points at the position, colour, shape or size rule.
  const Case cases[] = {
      {"uniform patch", true, 40, 40, [](OvImage8&) {}},
      {"uniform red patch", true, 40, 40, [](OvImage8& im) { drawRect(im, 0, 0, 40, 40, test::kPupilRed); }},
      {"disc touching the left edge", true, 40, 40, [](OvImage8& im) { drawDisc(im, 5, 20, 5, test::kPupilRed); }},
      {"disc touching the bottom edge", true, 40, 40,
       [](OvImage8& im) { drawDisc(im, 20, 34, 5, test::kPupilRed); }},
      {"elongated streak", true, 40, 40, [](OvImage8& im) { drawRect(im, 19, 13, 2, 14, test::kPupilRed); }},
      {"dull red disc", true, 40, 40, [](OvImage8& im) { drawDisc(im, 20, 20, 5, test::kDarkRed); }},
      {"disc too small for the box", true, 40, 40, [](OvImage8& im) { drawDisc(im, 20, 20, 1, test::kPupilRed); }},
      {"disc too large for the box", true, 60, 60, [](OvImage8& im) { drawDisc(im, 30, 30, 13, test::kPupilRed); }},
      {"half face: top-left corner", false, 100, 50, [](OvImage8& im) { drawDisc(im, 10, 10, 3, test::kPupilRed); }},
      {"half face: top-right corner", false, 100, 50, [](OvImage8& im) { drawDisc(im, 88, 10, 3, test::kPupilRed); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto image = solidImage(c.width, c.height, test::kSkin);
    c.draw(*image);
    EXPECT_TRUE(findEyes(*image, c.fromEyeBox).empty());
  }
}

TEST(GroupRedTexels, FindsBothPupilsInsideTheTriangleOfAHalfFace) {
  auto half = solidImage(100, 50, test::kSkin);
  // The right disc is drawn first but starts at row 33, while the left one starts at row 32, so
  // the result order cannot come from the drawing order.
  drawDisc(*half, 70, 36, 3, test::kPupilRed);
  drawDisc(*half, 30, 35, 3, test::kPupilRed);
  drawDisc(*half, 8, 8, 3, test::kPupilRed);  // outside the triangle
  const auto eyes = findEyes(*half, false);
  ASSERT_EQ(eyes.size(), 2u);
  // Numbered by first texel in raster order: the upper disc first.
  EXPECT_DOUBLE_EQ(eyes[0].originX, 30.0);
  EXPECT_DOUBLE_EQ(eyes[0].originY, 35.0);
  EXPECT_DOUBLE_EQ(eyes[1].originX, 70.0);
  EXPECT_DOUBLE_EQ(eyes[1].originY, 36.0);
  EXPECT_DOUBLE_EQ(eyes[0].radius, 3.0);
}

TEST(GroupRedTexels, AppendsToTheListAndSurvivesTinyPatches) {
  // The existing entry must survive all 16 patch sizes, with nothing added. Sizes with a zero side
  // leave the new grid as constructed, and the parity of w switches between the eye box and half
  // face rules.
  std::vector<EyeRegion> eyes{{1, 2, 3}};
  for (int w = 0; w <= 3; ++w) {
    for (int h = 0; h <= 3; ++h) {
      TexelGrid<GLSL::cvec3> patch;
      patch.create(w, h);
      TexelGrid<GLSL::vec4> values;
      computeTexelValues(patch, values);
      groupRedTexels(patch, values, 0.05f, w % 2 == 0, eyes);
    }
  }
  ASSERT_EQ(eyes.size(), 1u);
  EXPECT_EQ(eyes[0].radius, 3.0);
}

TEST(ComputeTexelValues, IsAQuarterOfTheRednessUpToOne) {
  TexelGrid<GLSL::cvec3> patch;
  patch.create(3, 1);
  patch.at(0, 0) = {200, 30, 30};  // very red: clamped
  patch.at(0, 1) = {0, 0, 0};      // black: 0, no division by zero
  patch.at(0, 2) = {255, 255, 255};
  TexelGrid<GLSL::vec4> values;
  computeTexelValues(patch, values);
  EXPECT_EQ(values.at(0, 0).x, 1.0f);
  EXPECT_EQ(values.at(0, 1).x, 0.0f);
  // White has a redness of 1 / 2.0546875, and a quarter of that is about 0.1217, well below the
  // clamp at 1.
  EXPECT_NEAR(values.at(0, 2).x, 0.25 / (2 + 0.0546875), 1e-6);
}

}  // namespace
}  // namespace orv::image::PerformEyeDetectionNS
