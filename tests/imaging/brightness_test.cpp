/*
 * Checks the brightness step through its 256-entry table and through whole pixels. An entry is the
 * index plus 255 times the brightness, truncated towards zero and limited to 0..255. The selection
 * decides which channels go through the table: 3 is alpha, 4 is colour and 5 is both. The
 * remaining tests cover selections the step cannot apply and the order in which bad arguments are
 * reported.
 */
#include <gtest/gtest.h>

#include <limits>

#include "imaging/filters/brightness.h"
#include "pixeladjusttest.h"

namespace orv::image {
namespace {

using namespace test;

TEST(Brightness, TableExamples) {
  struct Case {
    double brightness;
    int index;
    int value;
  };
  // 0.5 * 255 is 127.5 and adds 127, so 100 becomes 227. For -0.5 the offset is -127 and not -128,
  // which takes 200 to 73. 0.004 gives 1.02 and is the smaller step that still moves a value by 1.
  const Case cases[] = {
      {0.0, 0, 0},     {0.0, 200, 200},  {1.0, 0, 255},   {1.0, 1, 255},   {-1.0, 255, 0},
      {-1.0, 254, 0},  {0.5, 0, 127},    {0.5, 100, 227}, {0.5, 128, 255}, {0.5, 129, 255},
      {-0.5, 127, 0},  {-0.5, 200, 73},  {0.004, 10, 11}, {0.0039, 10, 10},  // 0.9945 truncates to 0
  };
  for (const Case& c : cases) {
    BrightnessRenderer renderer(c.brightness, 4);
    renderer.prepare(nullptr);
    EXPECT_EQ(renderer.table()[std::size_t(c.index)], c.value) << c.brightness << " at " << c.index;
  }
  BrightnessRenderer identity(0.0, 5);
  identity.prepare(nullptr);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(identity.table()[std::size_t(i)], i);
}

TEST(Brightness, ChannelSelection) {
  // The offset is 127 in all three cases, so alpha 40 becomes 167 where it is selected and stays
  // 40 otherwise.
  const Bgra in{10, 20, 30, 40};
  const struct {
    int colorOrAlpha;
    Bgra out;
  } cases[] = {{3, {10, 20, 30, 167}}, {4, {137, 147, 157, 40}}, {5, {137, 147, 157, 167}}};
  for (const auto& c : cases) {
    const Bgra out = adjustPixel(in, [&](OvImageProcessor& p) { return p.addBrightness(0.5, c.colorOrAlpha); });
    EXPECT_TRUE(out == c.out) << c.colorOrAlpha;
  }
}

// A selection the filter cannot apply (never written by the project file,
// but accepted by the chain) passes the picture through instead of leaving
// the cleared intermediate image, which would make the layer vanish.
TEST(Brightness, UnknownSelectionPassesThePictureThrough) {
  auto source = noiseImage(7, 5, 2, false);
  auto destination = std::make_shared<OvImage8>(7, 5, kFormatBGRA, true);
  OvImageProcessor chain(source, destination, nullptr, OvDownsampleFull);
  // Selection 6 is accepted when added, unlike 0 to 2, which are refused.
  ASSERT_EQ(chain.addBrightness(0.5, 6), kOvSuccess);
  ASSERT_EQ(chain.addBrightness(0.0, 4), kOvSuccess);  // a second step: the first writes an intermediate
  ASSERT_EQ(chain.process(), kOvSuccess);
  EXPECT_EQ(bytesOf(*destination), bytesOf(*source));
}

TEST(Brightness, RangeIsCheckedBeforeTheSelection) {
  auto image = noiseImage(2, 2, 1);
  OvImageProcessor chain(image, image, nullptr, OvDownsampleFull);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // With brightness 2.0 and selection 0 both arguments are bad, and the range error is the one
  // returned. NaN counts as out of range too.
  const struct {
    double brightness;
    int colorOrAlpha;
    int result;
  } cases[] = {
      {-1.0001, 4, kOvOutOfRange}, {1.0001, 4, kOvOutOfRange}, {nan, 4, kOvOutOfRange},
      {2.0, 0, kOvOutOfRange},     {0.5, 0, kOvUnsupported},   {0.5, 1, kOvUnsupported},
      {0.5, 2, kOvUnsupported},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(chain.addBrightness(c.brightness, c.colorOrAlpha), c.result) << c.brightness << "/" << c.colorOrAlpha;
  }
  // All cases share one chain, so a count of 0 shows that none of the refused calls left a step
  // behind.
  EXPECT_EQ(chain.rendererCount(), 0);
  // The limits -1 and 1 are themselves allowed.
  EXPECT_EQ(chain.addBrightness(-1.0, 3), kOvSuccess);
  EXPECT_EQ(chain.addBrightness(1.0, 5), kOvSuccess);
  EXPECT_EQ(chain.rendererCount(), 2);
}

}  // namespace
}  // namespace orv::image
