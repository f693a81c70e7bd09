/*
 * Checks the 256 by 256 blend tables against sample values and against integer formulas evaluated
 * for each pair of bytes. The arguments are the top value first and the base second. Multiply and
 * overlay have a few entries just below the exact quotient, so they are pinned by samples and kept
 * out of the exhaustive comparison. One precomputed table is shared by the tests, and the last
 * test compares it with a table built on demand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "imaging/core/blendtable.h"

namespace orv::image {
namespace {

// Holds one BlendTable for the whole suite. The static set-up and tear-down run once around all
// its tests, not around each one, so the tests must only read from it.
class BlendTableTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { table = std::make_unique<BlendTable>(true); }
  static void TearDownTestSuite() { table.reset(); }
  static std::unique_ptr<BlendTable> table;
};
// The static member is only declared in the class and needs this one definition to link.
std::unique_ptr<BlendTable> BlendTableTest::table;

TEST_F(BlendTableTest, SampleEntriesAtTop200Base100) {
  const BlendTable& t = *table;
  EXPECT_EQ(t.colorBurn(200, 100), 58);
  EXPECT_EQ(t.colorDodge(200, 100), 255);
  EXPECT_EQ(t.darken(200, 100), 100);
  EXPECT_EQ(t.difference(200, 100), 100);
  EXPECT_EQ(t.exclusion(200, 100), 144);
  EXPECT_EQ(t.hardLight(200, 100), 188);
  EXPECT_EQ(t.lighten(200, 100), 200);
  EXPECT_EQ(t.multiply(200, 100), 78);
  EXPECT_EQ(t.overlay(200, 100), 156);
  // The exact value is 255 - 55 * 155 / 255 = 221.57. screen truncates it to 221, while screenInt
  // below rounds it to 222.
  EXPECT_EQ(t.screen(200, 100), 221);
  EXPECT_EQ(t.softLight(200, 100), 134);
  EXPECT_EQ(t.screenInt(200, 100), 222);
  EXPECT_EQ(t.multiplyAlpha(200, 100), 78);
}

// The double evaluation of multiply and overlay falls just short of an
// integer in a few entries; those truncated entries are part of the tables.
TEST_F(BlendTableTest, TruncatedDoubleEntriesAreKept) {
  EXPECT_EQ(table->multiply(147, 85), 48);
  EXPECT_EQ(table->multiplyAlpha(147, 85), 49);
  EXPECT_EQ(table->overlay(147, 85), 97);
  // These two entries sit on either side of the switch at 128: 2 * 127 * 255 / 255 = 254, and 255
  // - 2 * 127 * 255 / 255 = 1.
  EXPECT_EQ(table->hardLight(127, 255), 254);
  EXPECT_EQ(table->hardLight(128, 0), 1);
}

TEST_F(BlendTableTest, MatchesExactIntegerFormsOverEveryPair) {
  const BlendTable& t = *table;
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      const auto ua = static_cast<uchar>(a);
      const auto ub = static_cast<uchar>(b);
      ASSERT_EQ(t.multiplyAlpha(ua, ub), a * b / 255) << a << "," << b;
      // Nearest integer of a + b(255 - a)/255, in exact integer arithmetic.
      ASSERT_EQ(t.screenInt(ua, ub), (255 * a + b * (255 - a) + 127) / 255) << a << "," << b;
      const int inverseProduct = (255 - a) * (255 - b);
      // Adding 254 rounds the division up, so the difference is rounded down. For 200 and 100,
      // (8525 + 254) / 255 is 34 and the result 221.
      ASSERT_EQ(t.screen(ua, ub), 255 - (inverseProduct + 254) / 255) << a << "," << b;
      ASSERT_EQ(t.hardLight(ua, ub), a < 128 ? 2 * a * b / 255 : 255 - (2 * inverseProduct + 254) / 255)
          << a << "," << b;
      // Top 0 is handled first because it would divide by 0. For 200 and 100 the quotient 39525 /
      // 200 is cut to 197 before the subtraction, which gives 58.
      ASSERT_EQ(t.colorBurn(ua, ub), a == 0 ? 0 : std::max(0, 255 - (255 * (255 - b)) / a)) << a << "," << b;
      ASSERT_EQ(t.colorDodge(ua, ub), a == 255 ? 255 : std::min(255, 255 * b / (255 - a))) << a << "," << b;
      const int m = a * b;
      const int screenNumerator = 255 * 255 - (255 - a) * (255 - b);
      // floor(m' + (screen' - m') * b / 255) with m' = ab/255, screen' = exact screen
      const int softNumerator = 255 * m + (screenNumerator - m) * b;
      // Keeping both terms over 255 * 255 leaves a single truncation at the end. For 200 and 100
      // this is 8750000 / 65025 = 134.
      ASSERT_EQ(t.softLight(ua, ub), softNumerator / (255 * 255)) << a << "," << b;
    }
  }
}

TEST_F(BlendTableTest, EdgesOfBurnDodgeAndAlphaUnion) {
  for (int b = 0; b < 256; ++b) {
    const auto ub = static_cast<uchar>(b);
    EXPECT_EQ(table->colorBurn(0, ub), 0);
    EXPECT_EQ(table->colorDodge(255, ub), 255);
    EXPECT_EQ(table->screenInt(0, ub), b);
    EXPECT_EQ(table->screenInt(255, ub), 255);
  }
  // 128 + 128 * 127 / 255 is 191.75, rounded to 192.
  EXPECT_EQ(table->screenInt(128, 128), 192);
  // The entry for 0 is infinity, not 0. Multiplying 0 by it gives NaN, so code that uses the table
  // has to treat 0 separately.
  EXPECT_EQ(table->reciprocal(0), std::numeric_limits<float>::infinity());
  EXPECT_EQ(table->reciprocal(255), 1.0f / 255.0f);
  EXPECT_EQ(table->unitFloat(255), 1.0f);
  EXPECT_EQ(table->unitFloat(51), 51.0f / 255.0f);
}

TEST_F(BlendTableTest, LazyTablesEqualPrecomputedOnes) {
  BlendTable lazy(false);
  // Steps of 5 and 3 both divide 255, so the corner entries are compared as well.
  for (int a = 0; a < 256; a += 5) {
    for (int b = 0; b < 256; b += 3) {
      const auto ua = static_cast<uchar>(a);
      const auto ub = static_cast<uchar>(b);
      ASSERT_EQ(lazy.softLight(ua, ub), table->softLight(ua, ub));
      ASSERT_EQ(lazy.overlay(ua, ub), table->overlay(ua, ub));
      ASSERT_EQ(lazy.screenInt(ua, ub), table->screenInt(ua, ub));
    }
  }
}

}  // namespace
}  // namespace orv::image
