/*
 * Checks how blendChannel mixes one channel: the mode's blend result F replaces the base in
 * proportion to a weight of 0 to 256, as base + ((F - base) * weight >> 8). tableBlend supplies F
 * from the shared tables, so the full-weight test can compare each mode with its table. Replace is
 * the exception, as it returns the top value at whatever weight. Further tests cover the byte
 * range and mode numbers outside the enumeration.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "imaging/core/blendtable.h"
#include "imaging/filters/blendmode.h"

namespace orv::image {
namespace {

// F(top, base) of every table mode, straight from the blend tables.
int tableBlend(int mode, uchar top, uchar base) {
  const BlendTable& t = (*sharedTables());
  switch (mode) {
    case BlendColorBurn: return t.colorBurn(top, base);
    case BlendColorDodge: return t.colorDodge(top, base);
    case BlendDarken: return t.darken(top, base);
    case BlendDifference: return t.difference(top, base);
    case BlendExclusion: return t.exclusion(top, base);
    case BlendHardLight: return t.hardLight(top, base);
    case BlendLighten: return t.lighten(top, base);
    case BlendMultiply: return t.multiply(top, base);
    case BlendOverlay: return t.overlay(top, base);
    case BlendScreen: return t.screen(top, base);
    case BlendSoftLight: return t.softLight(top, base);
    // The sum is computed as int, so it can pass 255 and be limited instead of wrapping as a byte.
    case BlendAdd: return std::min(255, top + base);
    default: return top;
  }
}

TEST(BlendChannel, WorkedExamples) {
  struct Case {
    int base, top, weight, mode, expected;
  };
  // For base 200, top 100, weight 128 and add, F is 255 and 55 * 128 >> 8 is 27, which gives 227.
  // The shift rounds down for negative differences too, so at weight 255 the pair 100 and 101
  // gives 100 in either order.
  const Case cases[] = {
      {0, 255, 255, BlendNormal, 254},
      {255, 0, 255, BlendNormal, 0},  // -65025 >> 8 floors to -255
      {100, 101, 255, BlendNormal, 100},
      {101, 100, 255, BlendNormal, 100},
      {200, 100, 256, BlendAdd, 255},
      {200, 100, 128, BlendAdd, 227},
      {50, 200, 256, BlendDarken, 50},
      {50, 200, 256, BlendLighten, 200},
      {85, 147, 256, BlendMultiply, 48},  // the table's truncated entry, not 49
      {100, 200, 256, BlendSoftLight, 134},
      {100, 200, 256, BlendColorBurn, 58},
      {10, 200, 0, BlendReplace, 200},
      {10, 200, 100, BlendReplace, 200},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(blendChannel(c.base, c.top, c.weight, &(*sharedTables()), c.mode), c.expected)
        << "base " << c.base << " top " << c.top << " weight " << c.weight << " mode " << c.mode;
  }
}

TEST(BlendChannel, WeightZeroKeepsBaseAndFullWeightGivesTheBlend) {
  // BlendReplace has to stay out of this loop, because it returns top even at weight 0.
  for (int mode = 0; mode < 13; ++mode) {
    // The steps of 15 and 17 both divide 255, so the loops reach 0 and 255 exactly.
    for (int top = 0; top < 256; top += 15) {
      for (int base = 0; base < 256; base += 17) {
        EXPECT_EQ(blendChannel(base, top, 0, &(*sharedTables()), mode), base) << mode;
        // Full weight is 256, not 255: the shift by 8 then cancels the factor exactly, and F comes
        // out unchanged.
        EXPECT_EQ(blendChannel(base, top, 256, &(*sharedTables()), mode),
                  tableBlend(mode, uchar(top), uchar(base)))
            << "mode " << mode << " top " << top << " base " << base;
      }
    }
  }
}

TEST(BlendChannel, StaysInByteRangeAtEveryWeight) {
  for (int mode = 0; mode < kBlendModeCount; ++mode) {
    for (int weight : {1, 127, 255, 256}) {
      for (int top = 0; top < 256; top += 5) {
        for (int base = 0; base < 256; base += 3) {
          const int v = blendChannel(base, top, weight, &(*sharedTables()), mode);
          ASSERT_GE(v, 0);
          ASSERT_LE(v, 255);
        }
      }
    }
  }
}

// A mode from a damaged file must not jump outside the dispatch.
TEST(BlendChannel, ModeOutsideTheEnumerationActsAsNormal) {
  for (int mode : {-1, 14, 1000}) {
    EXPECT_EQ(blendChannel(0, 255, 255, &(*sharedTables()), mode), 254);
    // Normal needs no table, so a null pointer is allowed here: 200 + (-100 * 128 >> 8) = 150.
    EXPECT_EQ(blendChannel(200, 100, 128, nullptr, mode), 150);
  }
}

}  // namespace
}  // namespace orv::image
