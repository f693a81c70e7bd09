/*
 * Defines the parameter tables of the tone and colour filter panels, one panelTable specialization
 * for each item type. Each table is a function-local static, built on the first call and returned
 * by reference; TablePanel keeps that reference, so the table must outlive the panels. A row joins
 * a control to the item's getter and setter, with a divisor or offset where shown and stored
 * values differ. Where a table has a renderable test, TablePanel runs it on every sync and edit
 * and hands the result to the item; without one the item counts as renderable.
 */
#include "ui/panels/effects/tonefilterwidgets.h"

namespace mtr::ui::common {

namespace {

// The panel shows the colour temperature in kelvin; the item keeps its shift
// from 1500 K.
constexpr double kTemperatureOrigin = -1500;
// Serves as both the slider's initial value and the value the renderable test compares with, so a
// panel that has just been reset tests as neutral.
constexpr int kNeutralTemperature = 6500;


// Shared by three items that offer the same accessor names. Neither row has a divisor, so a blend
// shown as 100 is stored as 100, unlike the kPercent rows, which store fractions. There is no
// renderable test, so the filter stays renderable at every threshold and blend.
template <class Item>
PanelTable<Item> autoTable(const char* title) {
  return makeTable<Item>(title, BodyLayout::Grid,
                     {parameter<Item>(doubleSlider("Threshold", 0, 25, 0.5, 0.01, 1, 5), &Item::threshold,
                                      &Item::setThreshold),
                      parameter<Item>(doubleSlider("Blend with Original", 0, 100, 0, 0.01, 1, 5),
                                      &Item::blendWithOriginal, &Item::setBlendWithOriginal)});
}

// Shared by the two hue filters, which differ only in title and slider mode. Either value away
// from zero makes the item renderable: hue 120 with strength 0 does, hue 0 with strength 0 does
// not. Hue is stored as shown, while a strength of 40% is stored as 0.4.
template <class Item>
PanelTable<Item> hueTable(const char* title, int gradientMode) {
  return makeTable<Item>(
      title, BodyLayout::Grid,
      {parameter<Item>(hueSlider("Hue", gradientMode), &Item::hue, &Item::setHue),
       parameter<Item>(intSlider("Strength", 0, 100, 0, "%"), &Item::strength, &Item::setStrength, kPercent)},
      [](const Item& item) { return differs(item.hue(), 0) || percentSet(item.strength()); });
}

}  // namespace

using namespace app;

template <>
const PanelTable<BrightnessFilterItem>& panelTable<BrightnessFilterItem>() {
  using I = BrightnessFilterItem;
  // QT_TRANSLATE_NOOP only marks the title for extraction; TablePanel's constructor translates it,
  // so the context must stay "EffectPanels" in both places. A shown -25% is stored as -25 / 100 =
  // -0.25.
  static const auto made =
      makeTable<I>(QT_TRANSLATE_NOOP("EffectPanels", "Brightness"), BodyLayout::Single,
               {parameter<I>(intSlider(nullptr, -100, 100, 0, "%"), &I::brightness, &I::setBrightness, kPercent)},
               [](const I& item) { return percentSet(item.brightness()); });
  return made;
}

template <>
const PanelTable<TransparencyFilterItem>& panelTable<TransparencyFilterItem>() {
  using I = TransparencyFilterItem;
  // percentSet compares in the slider's units: a stored 0.3 is tested as 30 against 0.
  static const auto made = makeTable<I>(
      QT_TRANSLATE_NOOP("EffectPanels", "Transparency"), BodyLayout::Single,
      {parameter<I>(intSlider(nullptr, 0, 100, 0, "%"), &I::transparency, &I::setTransparency, kPercent)},
      [](const I& item) { return percentSet(item.transparency()); });
  return made;
}

template <>
const PanelTable<ContrastFilterItem>& panelTable<ContrastFilterItem>() {
  using I = ContrastFilterItem;
  // The neutral value is 1, the middle of the slider, and not 0. It appears both as the initial
  // value and in the test, and the two must change together.
  static const auto made =
      makeTable<I>(QT_TRANSLATE_NOOP("EffectPanels", "Contrast"), BodyLayout::Single,
               {parameter<I>(doubleSlider(nullptr, 0, 2, 1, 0.001, 0.01, 0.1), &I::contrast, &I::setContrast)},
               [](const I& item) { return differs(item.contrast(), 1); });
  return made;
}

template <>
const PanelTable<SaturationFilterItem>& panelTable<SaturationFilterItem>() {
  using I = SaturationFilterItem;
  static const auto made =
      makeTable<I>(QT_TRANSLATE_NOOP("EffectPanels", "Saturation"), BodyLayout::Single,
               {parameter<I>(doubleSlider(nullptr, 0, 2, 1, 0.001, 0.01, 0.1), &I::saturation, &I::setSaturation)},
               [](const I& item) { return differs(item.saturation(), 1); });
  return made;
}

template <>
const PanelTable<ColorTemperatureFilterItem>& panelTable<ColorTemperatureFilterItem>() {
  using I = ColorTemperatureFilterItem;
  // The offset makes 6500 K a stored shift of 5000, and showing it gives 5000 + 1500 = 6500 again.
  // With no multiplier or divisor, shown() truncates instead of rounding, and the int cast in the
  // test truncates too, so the flag agrees with the number on the slider.
  static const auto made = makeTable<I>(
      QT_TRANSLATE_NOOP("EffectPanels", "Color Temperature"), BodyLayout::Single,
      {parameter<I>(intSlider(nullptr, 3000, 15000, kNeutralTemperature, "K"), &I::temperatureShift,
                    &I::setTemperatureShift, 1, kTemperatureOrigin)},
      [](const I& item) { return int(item.temperatureShift() - kTemperatureOrigin) != kNeutralTemperature; });
  return made;
}

template <>
const PanelTable<SuperContrastFilterItem>& panelTable<SuperContrastFilterItem>() {
  using I = SuperContrastFilterItem;
  // The neutral pair is black 0% and white 100%, stored as 0 and 1. Moving either one makes the
  // item renderable.
  static const auto made = makeTable<I>(
      QT_TRANSLATE_NOOP("EffectPanels", "Levels"), BodyLayout::Grid,
      {parameter<I>(intSlider("Black", 0, 100, 0, "%"), &I::blackLevel, &I::setBlackLevel, kPercent),
       parameter<I>(intSlider("White", 0, 100, 100, "%"), &I::whiteLevel, &I::setWhiteLevel, kPercent)},
      [](const I& item) { return percentSet(item.blackLevel()) || differs(item.whiteLevel() * kPercent, kPercent); });
  return made;
}

template <>
const PanelTable<ColorBalanceFilterItem>& panelTable<ColorBalanceFilterItem>() {
  using I = ColorBalanceFilterItem;
  static const auto made =
      makeTable<I>(QT_TRANSLATE_NOOP("EffectPanels", "Color Balance"), BodyLayout::Grid,
               {parameter<I>(doubleSlider("Red", 0, 2, 1, 0.001, 0.01, 0.1), &I::red, &I::setRed),
                parameter<I>(doubleSlider("Green", 0, 2, 1, 0.001, 0.01, 0.1), &I::green, &I::setGreen),
                parameter<I>(doubleSlider("Blue", 0, 2, 1, 0.001, 0.01, 0.1), &I::blue, &I::setBlue)},
               [](const I& item) {
                 // One channel is enough: 1, 1, 1.2 is renderable, while 1, 1, 1 is not.
                 return differs(item.red(), 1) || differs(item.green(), 1) || differs(item.blue(), 1);
               });
  return made;
}

template <>
const PanelTable<HueShiftFilterItem>& panelTable<HueShiftFilterItem>() {
  static const auto made = hueTable<HueShiftFilterItem>(QT_TRANSLATE_NOOP("EffectPanels", "Hue Shift"), 1);
  return made;
}

template <>
const PanelTable<HueColorizeFilterItem>& panelTable<HueColorizeFilterItem>() {
  static const auto made = hueTable<HueColorizeFilterItem>(QT_TRANSLATE_NOOP("EffectPanels", "Hue Colorize"), 0);
  return made;
}

template <>
const PanelTable<VibranceFilterItem>& panelTable<VibranceFilterItem>() {
  using I = VibranceFilterItem;
  // The row captioned "Threshold" edits the item's intensity field. Iterations begin at 1, so the
  // slider cannot ask for zero passes.
  static const auto made =
      makeTable<I>(QT_TRANSLATE_NOOP("EffectPanels", "Vibrance"), BodyLayout::Grid,
               {parameter<I>(intSlider("Radius", 0, 200, 200), &I::radius, &I::setRadius),
                parameter<I>(doubleSlider("Threshold", 0, 1, 0.5, 0.001, 0.01, 0.1), &I::intensity, &I::setIntensity),
                parameter<I>(intSlider("Iterations", 1, 5, 2), &I::iterations, &I::setIterations)});
  return made;
}

template <>
const PanelTable<WhiteBalanceFilterItem>& panelTable<WhiteBalanceFilterItem>() {
  using I = WhiteBalanceFilterItem;
  // A colour row has only getColor and setColor; its numeric get and set stay empty, so code that
  // walks the rows must check the kind first, as TablePanel does. Both colorParameter overloads
  // keep red, green and blue and drop alpha.
  static const auto made = makeTable<I>(
      QT_TRANSLATE_NOOP("EffectPanels", "White Balance"), BodyLayout::ColorRow,
      {colorParameter<I>(colorPicker("Color", QColor(255, 255, 255)), &I::whiteBalance, &I::setWhiteBalance)});
  return made;
}

template <>
const PanelTable<SilhouetteFilterItem>& panelTable<SilhouetteFilterItem>() {
  using I = SilhouetteFilterItem;
  static const auto made = makeTable<I>(QT_TRANSLATE_NOOP("EffectPanels", "Silhouette"), BodyLayout::ColorRow,
                                    {colorParameter<I>(colorPicker("Color", QColor(0, 0, 0)), &I::color, &I::setColor)});
  return made;
}

template <>
const PanelTable<AutoColorFilterItem>& panelTable<AutoColorFilterItem>() {
  // The literal has to stand inside the macro here, since autoTable sees only a pointer that the
  // translation tools could not extract.
  static const auto made = autoTable<AutoColorFilterItem>(QT_TRANSLATE_NOOP("EffectPanels", "Auto Color"));
  return made;
}

template <>
const PanelTable<AutoContrastFilterItem>& panelTable<AutoContrastFilterItem>() {
  static const auto made = autoTable<AutoContrastFilterItem>(QT_TRANSLATE_NOOP("EffectPanels", "Auto Contrast"));
  return made;
}

template <>
const PanelTable<AutoLevelsFilterItem>& panelTable<AutoLevelsFilterItem>() {
  static const auto made = autoTable<AutoLevelsFilterItem>(QT_TRANSLATE_NOOP("EffectPanels", "Auto Levels"));
  return made;
}

}  // namespace mtr::ui::common
