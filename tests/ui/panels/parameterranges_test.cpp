// Every value control of the effect panels against the designed tables: its
// range, its steps (fine with Shift, plain, coarse with Ctrl) and the value
// "Reset" shows. One table per panel family.

#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QSpinBox>

#include <cmath>
#include <limits>

#include "ui/panels/effects/autochromakeywidget.h"
#include "ui/panels/effects/blurfilterwidgets.h"
#include "ui/panels/effects/compositeparameterwidgets.h"
#include "ui/panels/effects/halftonefilterwidgets.h"
#include "ui/panels/effects/keyparameterwidgets.h"
#include "ui/panels/effects/tonefilterwidgets.h"
#include "ui/panels/effects/vignettecompositewidget.h"
#include "ui/widgets/button.h"
#include "ui/widgets/doublespinbox.h"
#include "ui/widgets/spinbox.h"
#include "effectpaneltestsupport.h"

using namespace mtr;
using namespace mtr::ui::common;
using namespace mtr::ui::common::test;

namespace {

// Gives the suite its own name and adds nothing to the base fixture. The helpers below are free
// functions, so they get the fixture passed in to reach its model.
class ParameterRanges : public EffectPanelTest {};

// One control: its table row, range, the value shown after "Reset", and
// its steps. Integer sliders step by 1 whatever the modifier; a choice has
// no range, only its reset entry; a dial and the hue slider have their own
// fixed steps, not checked here (`stepsChecked` false).
struct Range {
  // The index given to the panel's control(). A table may skip numbers, and a row it leaves out is
  // not checked.
  int row;
  double minimum;
  double maximum;
  // In the unit the control shows, such as 85 for 85 percent. For a choice it is the index of the
  // selected entry.
  double initial;
  // The three steps default to 1, which is what an integer slider needs, so slider() can leave
  // them out.
  double fine = 1;
  double step = 1;
  double coarse = 1;
  bool choice = false;
  bool stepsChecked = true;
};

Range slider(int row, double minimum, double maximum, double initial) { return {row, minimum, maximum, initial}; }
// Steps are 0.001 with Shift, 0.01 plain and 0.1 with Ctrl. The values after initial follow the
// field order fine, step, coarse.
Range fineSlider(int row, double minimum, double maximum, double initial) {
  return {row, minimum, maximum, initial, 0.001, 0.01, 0.1};
}
// Steps are 0.01 with Shift, 1 plain and 5 with Ctrl, for controls that show percentages with
// decimals.
Range percentSlider(int row, double minimum, double maximum, double initial) {
  return {row, minimum, maximum, initial, 0.01, 1, 5};
}
// The zero range is a filler: expectRange returns for a choice before it looks at the limits.
// choice(0, 2) therefore says only that row 0 shows entry 2 after a reset.
Range choice(int row, int initial) { return {row, 0, 0, double(initial), 1, 1, 1, true}; }
// The range is still compared; the zero steps are not, because the last value sets stepsChecked to
// false.
Range unstepped(int row, double minimum, double maximum, double initial) {
  return {row, minimum, maximum, initial, 0, 0, 0, false, false};
}

// The step the box takes for an arrow key with the modifiers; a sideways
// arrow chooses the step without changing the value.
double stepWith(QDoubleSpinBox* editor, Qt::KeyboardModifiers modifiers) {
  // sendEvent delivers the key before it returns, so the step can be read on the next line and the
  // event may live on the stack.
  QKeyEvent key(QEvent::KeyPress, Qt::Key_Left, modifiers);
  QCoreApplication::sendEvent(editor, &key);
  return editor->singleStep();
}

// Checks one control against its row. A failed assertion leaves only this function, so the caller
// goes on with the remaining rows.
void expectRange(QWidget* control, const Range& r, const char* panel) {
  // The same checks run for many controls, so a failure needs the panel name and row number to be
  // traceable.
  SCOPED_TRACE(::testing::Message() << panel << " row " << r.row);
  ASSERT_TRUE(control);
  // The tolerance allows for rounding when a control's value was computed from a stored fraction.
  EXPECT_NEAR(valueOf(control), r.initial, 1e-9) << "after Reset";
  if (r.choice) return;
  // Integer controls have an int editor, so the limits are converted from double and the modifier
  // steps do not apply.
  if (auto* s = qobject_cast<SpinSlider*>(control)) {
    EXPECT_EQ(s->spinBox()->editor()->minimum(), int(r.minimum));
    EXPECT_EQ(s->spinBox()->editor()->maximum(), int(r.maximum));
    EXPECT_EQ(s->spinBox()->editor()->singleStep(), 1);
    // Catches a table row of the wrong kind: one written with fineSlider has a step of 0.01 and
    // fails on an integer control.
    EXPECT_EQ(r.step, 1) << "the table has a real slider here";
    return;
  }
  // The real-valued controls are unrelated to each other here except that each offers a
  // DoubleSpinBox, so one of the casts has to supply it.
  DoubleSpinBox* box = nullptr;
  if (auto* d = qobject_cast<DoubleSpinSlider*>(control)) box = d->spinBox();
  else if (auto* h = qobject_cast<HueSpinSlider*>(control)) box = h->spinBox();
  else if (auto* dial = qobject_cast<DoubleSpinDial*>(control)) box = dial->spinBox();
  // Has to stop the function, because the next line dereferences box.
  ASSERT_TRUE(box) << "not a value control";
  QDoubleSpinBox* editor = box->editor();
  EXPECT_DOUBLE_EQ(editor->minimum(), r.minimum);
  EXPECT_DOUBLE_EQ(editor->maximum(), r.maximum);
  if (!r.stepsChecked) return;
  EXPECT_DOUBLE_EQ(stepWith(editor, Qt::ShiftModifier), r.fine);
  EXPECT_DOUBLE_EQ(stepWith(editor, Qt::ControlModifier), r.coarse);
  // Comes last on purpose of order: the Ctrl check has just left the coarse step in place, so this
  // one also shows that a plain key brings the normal step back.
  EXPECT_DOUBLE_EQ(stepWith(editor, Qt::NoModifier), r.step);
}

// Builds one panel over the item, resets it and checks the listed rows. Panel is named by the
// caller, while Item is deduced from the pointer. The panel lives only for this call.
template <class Panel, class Item>
void expectRanges(EffectPanelTest& fixture, const std::shared_ptr<Item>& item, const char* name,
                  const std::vector<Range>& rows) {
  // Returns before the panel is built over a null item; the other panels of the test are still
  // checked.
  ASSERT_TRUE(item) << name;
  Panel panel(fixture.model, item, nullptr);
  // Must come before the rows are read, since initial is the value after a reset and not whatever
  // the item held.
  panel.reset(false);
  for (const Range& r : rows) expectRange(panel.control(std::size_t(r.row)), r, name);
}

TEST_F(ParameterRanges, KeyPanels) {
  using namespace app;
  // Row 3 reads as a range of 0 to 500 with 100 after the reset, in percent steps. Rows 1, 2, 6
  // and 12 are not listed and so not checked. The name string serves only the failure messages.
  expectRanges<AutoChromaKeyWidget>(*this, keyItem<AutoChromaKeyItem>(), "Auto Chroma Key",
                                    {choice(0, 2), percentSlider(3, 0, 500, 100), percentSlider(4, 0, 100, 0),
                                     percentSlider(5, 0, 100, 100), percentSlider(7, 0, 100, 0),
                                     percentSlider(8, 0, 100, 100), percentSlider(9, 0, 100, 0),
                                     fineSlider(10, 0.1, 5, 1), percentSlider(11, -100, 100, 0),
                                     percentSlider(13, 0, 100, 0), percentSlider(14, 0, 10, 0)});
  expectRanges<AlphaBlurKeyWidget>(*this, keyItem<AlphaBlurKeyItem>(), "Alpha Blur", {slider(0, 0, 200, 0)});
  // The two ends start fully apart: the first row resets to 0 and the second to 100, over the same
  // range.
  expectRanges<AlphaSuperContrastKeyWidget>(*this, keyItem<AlphaSuperContrastKeyItem>(), "Alpha Levels",
                                            {slider(0, 0, 100, 0), slider(1, 0, 100, 100)});
  expectRanges<ErodeKeyWidget>(*this, keyItem<ErodeKeyItem>(), "Erode", {slider(0, 0, 20, 0)});
  expectRanges<YuvBlurKeyWidget>(*this, keyItem<YuvBlurKeyItem>(), "UV Blur", {choice(0, 3), slider(1, 0, 10, 0)});
  expectRanges<CropKeyWidget>(*this, keyItem<CropKeyItem>(), "Crop",
                              {percentSlider(0, 0, 100, 0), percentSlider(1, 0, 100, 0), percentSlider(2, 0, 100, 0),
                               percentSlider(3, 0, 100, 0)});
  // The text is the panel's title as the user sees it, which can differ from the class name. Row 1
  // must come back to entry 7.
  expectRanges<LightSpillKeyWidget>(*this, keyItem<LightSpillKeyItem>(), "Light Wrap",
                                    {slider(0, 0, 200, 10), choice(1, 7)});
  expectRanges<AutoColorDifferenceKeyWidget>(*this, keyItem<AutoColorDifferenceKeyItem>(), "Auto Color Difference",
                                             {choice(0, 0), slider(1, 0, 100, 100), slider(2, 0, 100, 100),
                                              slider(3, 0, 100, 67)});
}

TEST_F(ParameterRanges, ToneAndColourFilterPanels) {
  using namespace app;
  expectRanges<BrightnessFilterWidget>(*this, filterItem<BrightnessFilterItem>(), "Brightness",
                                       {slider(0, -100, 100, 0)});
  expectRanges<TransparencyFilterWidget>(*this, filterItem<TransparencyFilterItem>(), "Transparency",
                                         {slider(0, 0, 100, 0)});
  expectRanges<ContrastFilterWidget>(*this, filterItem<ContrastFilterItem>(), "Contrast", {fineSlider(0, 0, 2, 1)});
  expectRanges<SaturationFilterWidget>(*this, filterItem<SaturationFilterItem>(), "Saturation",
                                       {fineSlider(0, 0, 2, 1)});
  // An integer slider, so it moves by 1 even over a range of 12000.
  expectRanges<ColorTemperatureFilterWidget>(*this, filterItem<ColorTemperatureFilterItem>(), "Color Temperature",
                                             {slider(0, 3000, 15000, 6500)});
  expectRanges<SuperContrastFilterWidget>(*this, filterItem<SuperContrastFilterItem>(), "Levels",
                                          {slider(0, 0, 100, 0), slider(1, 0, 100, 100)});
  expectRanges<ColorBalanceFilterWidget>(*this, filterItem<ColorBalanceFilterItem>(), "Color Balance",
                                         {fineSlider(0, 0, 2, 1), fineSlider(1, 0, 2, 1), fineSlider(2, 0, 2, 1)});
  // Row 0 has its limits and reset value compared but not its steps; row 1 is an ordinary integer
  // slider.
  expectRanges<HueShiftFilterWidget>(*this, filterItem<HueShiftFilterItem>(), "Hue Shift",
                                     {unstepped(0, 0, 360, 0), slider(1, 0, 100, 0)});
  expectRanges<HueColorizeFilterWidget>(*this, filterItem<HueColorizeFilterItem>(), "Hue Colorize",
                                        {unstepped(0, 0, 360, 0), slider(1, 0, 100, 0)});
  // Mixes kinds in one panel: row 0 resets to its maximum of 200, row 1 is real-valued with 0.5,
  // and row 2 cannot go below 1.
  expectRanges<VibranceFilterWidget>(*this, filterItem<VibranceFilterItem>(), "Vibrance",
                                     {slider(0, 0, 200, 200), fineSlider(1, 0, 1, 0.5), slider(2, 1, 5, 2)});
  // Shared by the three automatic panels, so they are held to identical ranges. A panel that is to
  // differ needs a table of its own.
  const std::vector<Range> automatic{percentSlider(0, 0, 25, 0.5), percentSlider(1, 0, 100, 0)};
  expectRanges<AutoColorFilterWidget>(*this, filterItem<AutoColorFilterItem>(), "Auto Color", automatic);
  expectRanges<AutoContrastFilterWidget>(*this, filterItem<AutoContrastFilterItem>(), "Auto Contrast", automatic);
  expectRanges<AutoLevelsFilterWidget>(*this, filterItem<AutoLevelsFilterItem>(), "Auto Levels", automatic);
}

TEST_F(ParameterRanges, BlurDetailAndHalfToneFilterPanels) {
  using namespace app;
  expectRanges<BlurFilterWidget>(*this, filterItem<BlurFilterItem>(), "Blur", {slider(0, 0, 200, 0)});
  // Row 2 starts at 0.01 rather than 0, so that control cannot reach zero.
  expectRanges<BilateralBlurFilterWidget>(*this, filterItem<BilateralBlurFilterItem>(), "Bilateral Blur",
                                          {choice(0, 2), slider(1, 1, 5, 1), percentSlider(2, 0.01, 100, 85),
                                           percentSlider(3, 0, 100, 10)});
  expectRanges<DefocusFilterWidget>(*this, filterItem<DefocusFilterItem>(), "Defocus",
                                    {slider(0, 0, 100, 10), slider(1, 0, 100, 50)});
  expectRanges<DiffuseFilterWidget>(*this, filterItem<DiffuseFilterItem>(), "Diffuse",
                                    {slider(0, 0, 100, 30), slider(1, 0, 100, 50)});
  expectRanges<SharpenFilterWidget>(*this, filterItem<SharpenFilterItem>(), "Sharpen",
                                    {slider(0, 0, 200, 40), fineSlider(1, 0, 1, 0.4)});
  // Row 1 ends at 359.99, just short of a full turn, so 360 cannot be entered as a second form of
  // 0.
  expectRanges<HalfToneFilterWidget>(*this, filterItem<HalfToneFilterItem>(), "Half-tone",
                                     {slider(0, 2, 512, 200), unstepped(1, 0, 359.99, 15), fineSlider(4, -1, 1, 0),
                                      fineSlider(5, -1, 1, 0), fineSlider(6, -1, 1, 0), slider(7, 0, 200, 0)});
  std::vector<Range> colour{choice(0, 0), slider(1, 2, 512, 200), unstepped(2, 0, 359.99, 15),
                            fineSlider(3, -1, 1, 0), slider(4, 0, 200, 0)};
  // Adds six rows with the same range to the five above, which makes eleven. Rows 5, 8 and 11 are
  // left out.
  for (int row : {6, 7, 9, 10, 12, 13}) colour.push_back(fineSlider(row, -1, 1, 0));
  expectRanges<HalfToneColorFilterWidget>(*this, filterItem<HalfToneColorFilterItem>(), "Half-tone Color", colour);
}

TEST_F(ParameterRanges, CompositePanels) {
  using namespace app;
  expectRanges<TintCompositeWidget>(*this, compositeItem<TintCompositeItem>(), "Tint",
                                    {choice(0, 1), slider(1, 0, 100, 100)});
  // The reset values are not neutral ones: the two real sliders over 0 to 2 come back to 1.5 and
  // 0.8, and the last row to 60.
  expectRanges<BleachBypassCompositeWidget>(*this, compositeItem<BleachBypassCompositeItem>(), "Bleach Bypass",
                                            {fineSlider(0, 0, 2, 1.5), fineSlider(1, 0, 2, 0.8),
                                             slider(2, 0, 100, 60)});
  expectRanges<SoftFocusCompositeWidget>(*this, compositeItem<SoftFocusCompositeItem>(), "Soft Focus",
                                         {choice(0, 7), slider(1, 0, 100, 30), slider(2, 0, 100, 50)});
  expectRanges<ThreeStripColorCompositeWidget>(*this, compositeItem<ThreeStripColorCompositeItem>(),
                                               "Three Strip Color",
                                               {slider(0, 0, 100, 50), slider(1, 0, 100, 50), slider(2, 0, 100, 50)});
  // The table begins at row 1. Its reset values match the "Normal" preset of the next test: 100,
  // 100, 0.4, 1 and 80.
  expectRanges<VignetteCompositeWidget>(*this, compositeItem<VignetteCompositeItem>(), "Vignette",
                                        {slider(1, 0, 200, 100), slider(2, 0, 200, 100), fineSlider(3, 0, 2, 0.4),
                                         fineSlider(4, 0, 2, 1), slider(5, 0, 100, 80)});
}

// The three preset buttons write their looks; the controls show them.
TEST_F(ParameterRanges, VignettePresetsWriteTheirValues) {
  const auto vignette = compositeItem<app::VignetteCompositeItem>();
  ASSERT_TRUE(vignette);
  // A switched-off panel's buttons take no clicks.
  vignette->setEnabled(true);
  VignetteCompositeWidget panel(model, vignette, nullptr);
  // Values as the item stores them. The stretches and the opacity are fractions shown as
  // percentages, so 0.80 appears as 80; softness and curvature are shown unchanged.
  const struct {
    const char* button;
    double horizontal, vertical, softness, curvature, opacity;
  } presets[] = {{"Light", 1.10, 1.10, 0.4, 0.8, 0.60}, {"Normal", 1.00, 1.00, 0.4, 1.0, 0.80},
                 {"Bold", 0.80, 0.80, 0.6, 0.8, 1.00}};
  // The loop index is the button number, the table row and the type the item must hold after the
  // click, so the table order matters.
  for (int type = 0; type < 3; ++type) {
    const auto& p = presets[type];
    SCOPED_TRACE(p.button);
    // No preset has type 7, so each round starts with none matching and the type check below can
    // pass only if the click wrote it.
    vignette->setType(7);
    // The item was changed behind the panel's back, so the panel has to read it again before the
    // click.
    panel.syncFromItem();
    ASSERT_EQ(panel.presetButton(type)->text(), QString::fromUtf8(p.button));
    panel.presetButton(type)->click();
    EXPECT_EQ(vignette->type(), type);
    EXPECT_DOUBLE_EQ(vignette->horizontalStretch(), p.horizontal);
    EXPECT_DOUBLE_EQ(vignette->verticalStretch(), p.vertical);
    EXPECT_DOUBLE_EQ(vignette->softness(), p.softness);
    EXPECT_DOUBLE_EQ(vignette->curvature(), p.curvature);
    EXPECT_DOUBLE_EQ(vignette->opacity(), p.opacity);
    // Rounding is needed because a product such as 1.10 * 100 comes out slightly above 110 in
    // floating point, while the slider holds a whole number.
    EXPECT_EQ(valueOf(panel.control(1)), std::round(p.horizontal * 100));
    EXPECT_EQ(valueOf(panel.control(2)), std::round(p.vertical * 100));
    EXPECT_DOUBLE_EQ(valueOf(panel.control(3)), p.softness);
    EXPECT_DOUBLE_EQ(valueOf(panel.control(4)), p.curvature);
    EXPECT_EQ(valueOf(panel.control(5)), std::round(p.opacity * 100));
    EXPECT_TRUE(panel.presetButton(type)->isChecked());
  }
}

}  // namespace
