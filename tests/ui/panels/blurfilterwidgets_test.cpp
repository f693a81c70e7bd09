// The blur, detail and half-tone filter panels driven through their
// controls' signals.

#include "ui/panels/effects/blurfilterwidgets.h"
#include "ui/panels/effects/halftonefilterwidgets.h"
#include "effectpaneltestsupport.h"

using namespace mtr;
using namespace mtr::ui::common;
using namespace mtr::ui::common::test;

namespace {

// An empty subclass: it adds nothing to the shared fixture and only gives these tests a suite name
// of their own.
class BlurFilterPanels : public EffectPanelTest {};

// What one slider step is expected to post: a single entry, marked "i". The 1 before the first
// slash follows the third constructor argument of the panel; the last test builds its panel with 0
// and expects "0/3".
const QStringList kInterim{"1308 1/3/1001 i"};
// What a combo choice, a picked colour or reset(true) is expected to post. The lists are compared
// in order, so the 1305 entry must come before the 1308 one.
const QStringList kAnnounced{"1305 1/3/1001", "1308 1/3/1000"};

// Each step names a control by index, the value given to it, the field read back, the number
// expected there, whether the filter then counts as having an effect, and the expected posts. The
// steps of one list share one item, so a value set earlier still holds in later steps and their
// order matters.
TEST_F(BlurFilterPanels, ControlsStoreConvertedValuesAndFollowTheNeutralTest) {
  using namespace app;
  using B = BlurFilterItem;
  runSteps<BlurFilterWidget, B>(*this, filterItem<B>(), true,
                                {{0, 1, field(&B::blur), 1, true, kInterim}, {0, 0, field(&B::blur), 0, false, kInterim}});
  using S = SharpenFilterItem;
  // A blur of 40 is still neutral and 41 is not. The last step leaves blur at 40, so the sharpness
  // of 0.401 alone must turn the flag back on.
  runSteps<SharpenFilterWidget, S>(*this, filterItem<S>(), true,
                                   {{0, 41, field(&S::blur), 41, true, kInterim},
                                    {0, 40, field(&S::blur), 40, false, kInterim},
                                    {1, 0.401, field(&S::sharpness), 0.401, true, kInterim}});
  using De = DefocusFilterItem;
  // The bloom control's 100 is stored as 0.8. That bloom keeps the filter active when blur drops
  // to 0; only with both at 0 does the flag go false.
  runSteps<DefocusFilterWidget, De>(*this, filterItem<De>(), false,
                                    {{1, 100, field(&De::bloom), 0.8, true, kInterim},
                                     {0, 0, field(&De::blur), 0, true, kInterim},
                                     {1, 0, field(&De::bloom), 0, false, kInterim}});
  using Di = DiffuseFilterItem;
  // Opacity is stored as a hundredth of the control's value, and here full opacity is the neutral
  // end: 100 gives 1 and false, 99 gives 0.99 and true.
  runSteps<DiffuseFilterWidget, Di>(*this, filterItem<Di>(), false,
                                    {{0, 0, field(&Di::blur), 0, true, kInterim},
                                     {1, 100, field(&Di::opacity), 1, false, kInterim},
                                     {1, 99, field(&Di::opacity), 0.99, true, kInterim}});
  using Bi = BilateralBlurFilterItem;
  // Control 0 is a combo box, hence kAnnounced where the sliders expect kInterim.
  runSteps<BilateralBlurFilterWidget, Bi>(*this, filterItem<Bi>(), false,
                                          {{0, 3, field(&Bi::direction), 3, true, kAnnounced},
                                           {1, 4, field(&Bi::iterations), 4, true, kInterim},
                                           {2, 12.5, field(&Bi::blur), 12.5, true, kInterim},
                                           {3, 50, field(&Bi::threshold), 50, true, kInterim}});
  using H = HalfToneFilterItem;
  runSteps<HalfToneFilterWidget, H>(*this, filterItem<H>(), false,
                                    {{0, 64, field(&H::resolution), 64, true, kInterim},
                                     {1, 45, field(&H::angle), 45, true, kInterim},
                                     {4, -0.5, field(&H::shiftX), -0.5, true, kInterim},
                                     {5, 0.25, field(&H::shiftY), 0.25, true, kInterim},
                                     {6, 0.1, field(&H::offset), 0.1, true, kInterim},
                                     {7, 3, field(&H::smoothSource), 3, true, kInterim}});
  using C = HalfToneColorFilterItem;
  // The six shifts get six different values, so a control wired to the wrong colour or axis fails.
  // Indexes 5, 8 and 11 are not driven; a control inserted in the panel moves the indexes after
  // it.
  runSteps<HalfToneColorFilterWidget, C>(*this, filterItem<C>(), false,
                                         {{0, 1, field(&C::colorType), 1, true, kAnnounced},
                                          {1, 300, field(&C::resolution), 300, true, kInterim},
                                          {2, 90, field(&C::angle), 90, true, kInterim},
                                          {3, 0.5, field(&C::offset), 0.5, true, kInterim},
                                          {4, 10, field(&C::smoothSource), 10, true, kInterim},
                                          {6, 0.1, field(&C::redShiftX), 0.1, true, kInterim},
                                          {7, 0.2, field(&C::redShiftY), 0.2, true, kInterim},
                                          {9, 0.3, field(&C::greenShiftX), 0.3, true, kInterim},
                                          {10, 0.4, field(&C::greenShiftY), 0.4, true, kInterim},
                                          {12, 0.5, field(&C::blueShiftX), 0.5, true, kInterim},
                                          {13, 0.6, field(&C::blueShiftY), 0.6, true, kInterim}});
}

TEST_F(BlurFilterPanels, CombosShowTheStoredNumberAndResetReturnsTheDefaults) {
  using namespace app;
  const auto bilateral = filterItem<BilateralBlurFilterItem>();
  bilateral->setDirection(7);
  BilateralBlurFilterWidget panel(model, bilateral, 1, nullptr);
  EXPECT_EQ(valueOf(panel.control(0)), -1) << "no entry carries 7";
  // Showing no entry must not write back: the item keeps its 7 until the reset.
  EXPECT_EQ(bilateral->direction(), 7);
  panel.reset(true);
  EXPECT_EQ(qobject_cast<QComboBox*>(panel.control(0))->currentText().trimmed(), "Horizontal & Vertical");
  EXPECT_EQ(take(), kAnnounced);

  const auto colorTone = filterItem<HalfToneColorFilterItem>();
  HalfToneColorFilterWidget halfTone(model, colorTone, 1, nullptr);
  // Control 12 is the blue X shift, moved off 0 so that the reset has something to undo.
  drag(halfTone.control(12), 0.7, CacheTypeFinal);
  halfTone.reset(false);
  EXPECT_EQ(qobject_cast<QComboBox*>(halfTone.control(0))->currentText().trimmed(), "RGB") << "the second entry";
  EXPECT_EQ(colorTone->blueShiftX(), 0);
  EXPECT_EQ(colorTone->angle(), 15);

  const auto dots = filterItem<HalfToneFilterItem>();
  HalfToneFilterWidget dotPanel(model, dots, 1, nullptr);
  // Drops what the drag and reset above posted, so the next check sees only the colour's entries.
  take();
  emit colorPickerOf(&dotPanel)->SignalColorChosen(QColor(10, 20, 30, 40));
  EXPECT_EQ(dots->dotColor().red, 10);
  EXPECT_EQ(dots->dotColor().blue, 30);
  EXPECT_EQ(take(), kAnnounced);

  const auto defocus = filterItem<DefocusFilterItem>();
  defocus->setBloom(0.4);
  DefocusFilterWidget defocusPanel(model, defocus, 1, nullptr);
  // The conversion backwards: 0.4 of the 0.8 maximum is half, so the control shows 50.
  EXPECT_EQ(valueOf(defocusPanel.control(1)), 50);
}

TEST_F(BlurFilterPanels, APressedDraggedAndReleasedSliderPostsTheStaleCacheAroundTheRenders) {
  const auto item = filterItem<app::HalfToneColorFilterItem>();
  HalfToneColorFilterWidget panel(model, item, 0, nullptr);
  pressDragRelease(panel.control(6), 0.3);
  // Unlike a single slider step, the whole gesture has a 1305 entry ahead of the interim ones and
  // closes with the same pair as kAnnounced, here with 0 for the panel's argument.
  EXPECT_EQ(take(), QStringList({"1305 0/3/1001", "1308 0/3/1001 i", "1308 0/3/1001 i", "1305 0/3/1001",
                                 "1308 0/3/1000"}));
}

}  // namespace
