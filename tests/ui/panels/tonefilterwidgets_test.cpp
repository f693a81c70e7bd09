// The tone and colour filter panels driven through their controls' signals.

#include "ui/panels/effects/tonefilterwidgets.h"
#include "effectpaneltestsupport.h"

using namespace mtr;
using namespace mtr::ui::common;
using namespace mtr::ui::common::test;

namespace {

// Adds nothing to the shared effect panel fixture; it gives these tests their own suite name.
class ToneFilterPanels : public EffectPanelTest {};

// What a single slider step must post, in the text form that take() returns. Comparing the whole
// list also catches a second, unwanted record.
const QStringList kToneInterim{"1308 1/3/1001 i"};

// Each step of a tone panel's slider posts one interim re-render.
template <class Panel, class Item>
void runToneSteps(EffectPanelTest& fixture, bool neutral,
                  std::initializer_list<std::tuple<int, double, std::function<double(const Item&)>, double, bool>> steps) {
  // Each tuple gives the control's index, the value it shows, how to read the stored field, the
  // value expected there and whether the item should then be renderable.
  std::vector<Step<Item>> rows;
  for (const auto& [control, shown, field, stored, renderable] : steps)
    rows.push_back({control, shown, field, stored, renderable, kToneInterim});
  // The item is fetched once, so the steps of one call share it. A table therefore puts one
  // control back to neutral before it expects the next one to make the item unrenderable.
  runSteps<Panel, Item>(fixture, fixture.filterItem<Item>(), neutral, rows);
}

TEST_F(ToneFilterPanels, ControlsStoreConvertedValuesAndFollowTheNeutralTest) {
  using namespace app;
  // Shown in percent and stored as a fraction: 29 becomes 0.29. At 0 the filter changes nothing,
  // so the item must not be renderable.
  runToneSteps<BrightnessFilterWidget, BrightnessFilterItem>(
      *this, true, {{0, 29, &BrightnessFilterItem::brightness, 0.29, true}, {0, 0, &BrightnessFilterItem::brightness, 0, false}});
  runToneSteps<TransparencyFilterWidget, TransparencyFilterItem>(
      *this, true, {{0, 40, &TransparencyFilterItem::transparency, 0.4, true}, {0, 0, &TransparencyFilterItem::transparency, 0, false}});
  // Stored as shown, and neutral at 1 rather than 0.
  runToneSteps<ContrastFilterWidget, ContrastFilterItem>(
      *this, true, {{0, 1.25, &ContrastFilterItem::contrast, 1.25, true}, {0, 1, &ContrastFilterItem::contrast, 1, false}});
  runToneSteps<SaturationFilterWidget, SaturationFilterItem>(
      *this, true, {{0, 0.5, &SaturationFilterItem::saturation, 0.5, true}, {0, 1, &SaturationFilterItem::saturation, 1, false}});
  // The stored shift is the shown temperature less 1500: 3000 gives 1500, and the neutral 6500
  // gives 5000.
  runToneSteps<ColorTemperatureFilterWidget, ColorTemperatureFilterItem>(
      *this, true,
      {{0, 3000, &ColorTemperatureFilterItem::temperatureShift, 1500, true},
       {0, 6500, &ColorTemperatureFilterItem::temperatureShift, 5000, false}});
  // The two levels have opposite neutral ends, 0 for black and 100 for white. Black is back at 0
  // before white is tested, or the last step would stay renderable.
  runToneSteps<SuperContrastFilterWidget, SuperContrastFilterItem>(
      *this, true,
      {{0, 12, &SuperContrastFilterItem::blackLevel, 0.12, true}, {0, 0, &SuperContrastFilterItem::blackLevel, 0, false},
       {1, 99, &SuperContrastFilterItem::whiteLevel, 0.99, true}, {1, 100, &SuperContrastFilterItem::whiteLevel, 1, false}});
  // Red and green each go back to 1 before the next channel is tried; blue comes last and is left
  // at 2.
  runToneSteps<ColorBalanceFilterWidget, ColorBalanceFilterItem>(
      *this, true,
      {{0, 1.5, &ColorBalanceFilterItem::red, 1.5, true}, {0, 1, &ColorBalanceFilterItem::red, 1, false},
       {1, 0.2, &ColorBalanceFilterItem::green, 0.2, true}, {1, 1, &ColorBalanceFilterItem::green, 1, false},
       {2, 2, &ColorBalanceFilterItem::blue, 2, true}});
  // Hue 0 with strength 1 % already changes the picture.
  runToneSteps<HueShiftFilterWidget, HueShiftFilterItem>(
      *this, true,
      {{1, 1, &HueShiftFilterItem::strength, 0.01, true}, {1, 0, &HueShiftFilterItem::strength, 0, false},
       {0, 120, &HueShiftFilterItem::hue, 120, true}});
  // Hue 0 at the starting strength is not renderable here, yet a strength of 55 at that same hue
  // is.
  runToneSteps<HueColorizeFilterWidget, HueColorizeFilterItem>(
      *this, true,
      {{0, 30, &HueColorizeFilterItem::hue, 30, true}, {0, 0, &HueColorizeFilterItem::hue, 0, false},
       {1, 55, &HueColorizeFilterItem::strength, 0.55, true}});
  // From here on the neutral argument is false, and each step leaves its item renderable.
  runToneSteps<VibranceFilterWidget, VibranceFilterItem>(
      *this, false,
      {{0, 150, [](const VibranceFilterItem& i) { return double(i.radius()); }, 150, true},
       {1, 0.25, &VibranceFilterItem::intensity, 0.25, true},
       {2, 4, [](const VibranceFilterItem& i) { return double(i.iterations()); }, 4, true}});
  // Both values are stored as shown: a blend of 40 stays 40 and is not divided by 100 as
  // brightness is.
  runToneSteps<AutoColorFilterWidget, AutoColorFilterItem>(
      *this, false, {{0, 3.5, &AutoColorFilterItem::threshold, 3.5, true}, {1, 40, &AutoColorFilterItem::blendWithOriginal, 40, true}});
  runToneSteps<AutoContrastFilterWidget, AutoContrastFilterItem>(
      *this, false, {{0, 1, &AutoContrastFilterItem::threshold, 1, true}, {1, 2, &AutoContrastFilterItem::blendWithOriginal, 2, true}});
  runToneSteps<AutoLevelsFilterWidget, AutoLevelsFilterItem>(
      *this, false, {{0, 7, &AutoLevelsFilterItem::threshold, 7, true}, {1, 99, &AutoLevelsFilterItem::blendWithOriginal, 99, true}});
}

TEST_F(ToneFilterPanels, ColourPickersStoreTheColourAndAnnounceTheFinalChange) {
  using namespace app;
  const auto white = filterItem<WhiteBalanceFilterItem>();
  WhiteBalanceFilterWidget whitePanel(model, white, 0, nullptr);
  emit colorPickerOf(&whitePanel)->SignalColorChosen(QColor(250, 240, 230));
  EXPECT_EQ(white->whiteBalance(), QColor(250, 240, 230));
  // A background filter names layer kind 0.
  EXPECT_EQ(take(), QStringList({"1305 0/3/1001", "1308 0/3/1000"}));
  const auto silhouette = filterItem<SilhouetteFilterItem>();
  SilhouetteFilterWidget silhouettePanel(model, silhouette, 1, nullptr);
  // The alpha of 100 is dropped: the stored colour equals QColor(10, 20, 30), which is fully
  // opaque.
  emit colorPickerOf(&silhouettePanel)->SignalColorChosen(QColor(10, 20, 30, 100));
  EXPECT_EQ(silhouette->color(), QColor(10, 20, 30));
  EXPECT_TRUE(silhouette->isRenderable());
  silhouettePanel.reset(true);
  EXPECT_EQ(silhouette->color(), QColor(0, 0, 0));
  // Two records for the chosen colour and two more for the reset, which therefore announces itself
  // like a choice made by hand.
  EXPECT_EQ(take(), QStringList({"1305 1/3/1001", "1308 1/3/1000", "1305 1/3/1001", "1308 1/3/1000"}));
}

TEST_F(ToneFilterPanels, ControlsShowTheStoredValuesRounded) {
  using namespace app;
  const auto levels = filterItem<SuperContrastFilterItem>();
  // The values are set before the panel is built, so the controls must read them on construction.
  levels->setBlackLevel(0.29);
  levels->setWhiteLevel(0.57);
  SuperContrastFilterWidget panel(model, levels, 1, nullptr);
  EXPECT_EQ(valueOf(panel.control(0)), 29) << "0.29 x 100 is 28.999...";
  // 0.57 x 100 also falls just short of the whole number, so cutting off the fraction would show
  // 56.
  EXPECT_EQ(valueOf(panel.control(1)), 57);
  const auto temperature = filterItem<ColorTemperatureFilterItem>();
  // The reverse of the conversion above: 5000 plus 1500 is shown as 6500, the neutral temperature.
  temperature->setTemperatureShift(5000);
  ColorTemperatureFilterWidget kelvin(model, temperature, 1, nullptr);
  EXPECT_EQ(valueOf(kelvin.control(0)), 6500);
  EXPECT_FALSE(temperature->isRenderable());
  const auto vibrance = filterItem<VibranceFilterItem>();
  VibranceFilterWidget fresh(model, vibrance, 1, nullptr);
  // With false the defaults are put in place quietly; the silhouette test passes true and hears
  // records.
  fresh.reset(false);
  EXPECT_EQ(valueOf(fresh.control(0)), 200) << "radius starts at its maximum";
  // Covers all three panels of this test, as nothing has been taken since the first was built.
  EXPECT_TRUE(take().isEmpty()) << "showing values posts nothing";
}

}  // namespace
