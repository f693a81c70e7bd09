// The colour filters as the render pipeline uses them: several add
// operations in one chain, filters from source to destination through
// intermediate images, composite effects in place.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "colortest.h"
#include "imaging/core/colorspace.h"
#include "imaging/filters/leavecolor.h"
#include "imaging/filters/tint.h"
#include "imaging/filters/vibrance.h"

namespace orv::image {
namespace {

using namespace test;

LeaveColorSettings keepRed() {
  LeaveColorSettings s;
  s.red = 220;
  s.green = 40;
  s.blue = 40;
  s.tolerance = 20;
  s.edgeSoftness = 15;
  s.composite = 2;
  return s;
}

// Every colour add operation, each with ordinary parameters.
std::vector<AddStep> everyColorStep() {
  // The order matters: the in-place test picks its composite effects by position, 7 to 10, so a
  // step inserted before the vignette would shift them. The vignette rectangle matches the 33 x 21
  // images of the first two tests.
  return {
      [](OvImageProcessor& c) { return c.addWhiteBalance(Rgb8{230, 240, 200}); },
      [](OvImageProcessor& c) { return c.addLeaveColor(keepRed()); },
      [](OvImageProcessor& c) { return c.addAutoLevels(0.5, 10); },
      [](OvImageProcessor& c) { return c.addAutoContrast(0.5, 0); },
      [](OvImageProcessor& c) { return c.addAutoColor(0.5, 20); },
      [](OvImageProcessor& c) { return c.addHueColorize(210, 0.4); },
      [](OvImageProcessor& c) { return c.addVibrance(VibranceSettings{6, 0.4, 2}, 1.0); },
      [](OvImageProcessor& c) { return c.addVignette(Rgb8{0, 0, 0}, 1, 1, 0.5, 1, 0.8, QRect(0, 0, 33, 21)); },
      [](OvImageProcessor& c) { return c.addBleachBypass(1.2, 0.7, 0.6); },
      [](OvImageProcessor& c) { return c.addThreeStripColor(0.2, 0.3, 0.1); },
      [](OvImageProcessor& c) { return c.addTint(TintSelenium, 0.5); },
  };
}

// Each separate run feeds its result to the next, so a step in the single chain must see exactly
// the bytes its predecessor produced. The comparison is byte for byte, without tolerance.
TEST(ColorChain, OneChainEqualsTheStepsRunOneByOne) {
  auto source = noiseImage(33, 21, 101, false);
  const std::vector<AddStep> steps = everyColorStep();

  OvImage8Ptr expected = source;
  for (const AddStep& step : steps) {
    expected = processed(expected, step);
  }

  auto destination = std::make_shared<OvImage8>(33, 21, kFormatBGRA, true);
  runProcessor(source, destination, [&](OvImageProcessor& chain) -> int {
    for (const AddStep& step : steps) {
      // Stops at the first refused step and passes its code on, so a shortened chain is not taken
      // for a complete one.
      const int result = step(chain);
      if (result != kOvSuccess) return result;
    }
    return kOvSuccess;
  });
  EXPECT_EQ(bytesOf(*destination), bytesOf(*expected));
}

TEST(ColorChain, CompositeEffectsInPlaceEqualTheStepsRunOneByOne) {
  const std::vector<AddStep> steps = everyColorStep();
  const std::vector<AddStep> effects{steps[7], steps[8], steps[9], steps[10]};
  auto expected = noiseImage(33, 21, 103, false);
  for (const AddStep& effect : effects) {
    // Source and destination are the same image, so each effect reads what the one before it
    // wrote.
    runProcessor(expected, expected, effect);
  }
  // The first image has been overwritten by now; the same arguments produce the same starting
  // noise again.
  auto image = noiseImage(33, 21, 103, false);
  runProcessor(image, image, [&](OvImageProcessor& chain) -> int {
    for (const AddStep& effect : effects) {
      const int result = effect(chain);
      if (result != kOvSuccess) return result;
    }
    return kOvSuccess;
  });
  EXPECT_EQ(bytesOf(*image), bytesOf(*expected));
}

TEST(ColorChain, EmptyImagesAreLeftAlone) {
  // Covers no pixels at all as well as only one side being zero, each with a separate destination
  // and in place. There are no bytes to compare, so the point is that the runs complete.
  for (const auto& size : {std::pair<int, int>{0, 0}, {0, 7}, {7, 0}}) {
    for (const AddStep& step : everyColorStep()) {
      auto source = std::make_shared<OvImage8>(size.first, size.second, kFormatBGRA, true);
      auto destination = std::make_shared<OvImage8>(size.first, size.second, kFormatBGRA, true);
      runProcessor(source, destination, step);
      runProcessor(source, source, step);
    }
  }
}

// The steps are added afresh on each call of the lambda, so no renderer state carries over between
// worker counts.
TEST(ColorChain, WholeChainIsTheSameAtEveryWorkerCount) {
  expectSameAtEveryWorkerCount(noiseImage(41, 23, 107, false), [](OvImageProcessor& chain) -> int {
    for (const AddStep& step : everyColorStep()) {
      const int result = step(chain);
      if (result != kOvSuccess) return result;
    }
    return kOvSuccess;
  });
}

}  // namespace
}  // namespace orv::image
