/*
 * Describes four composite effect panels as tables that tie each control to an item's getter and
 * setter. Strengths and opacities go through kPercent, the factor between the stored value and the
 * percentage shown. The closing lambda of each table tells whether the item's parameters call for
 * rendering, and the table itself is built once, on first use.
 */
#include "ui/panels/effects/compositeparameterwidgets.h"

namespace mtr::ui::common {

namespace {

ControlDescriptor strengthSlider(const char* caption, int initial) { return intSlider(caption, 0, 100, initial, "%"); }

}  // namespace

using namespace app;

template <>
const PanelTable<TintCompositeItem>& panelTable<TintCompositeItem>() {
  using I = TintCompositeItem;
  // The type has no neutral entry, so only the strength decides whether there is something to
  // render. The initial 1 is Sepia.
  static const auto made = makeTable<I>(
      QT_TRANSLATE_NOOP("EffectPanels", "Tint"), BodyLayout::Grid,
      {parameter<I>(comboBox("Type",
                             {{"Black & White", 0}, {"Sepia", 1}, {"Bronze", 2}, {"Cyanotype", 3}, {"Emerald", 4},
                              {"Gold", 5}, {"Palladium", 6}, {"Platinum", 7}, {"PlatinumPalladium", 8},
                              {"Selenium", 9}, {"Silver", 10}},
                             1),
                    &I::type, &I::setType),
       parameter<I>(strengthSlider("Strength", 100), &I::strength, &I::setStrength, kPercent)},
      [](const I& item) { return percentSet(item.strength()); });
  return made;
}

template <>
const PanelTable<BleachBypassCompositeItem>& panelTable<BleachBypassCompositeItem>() {
  using I = BleachBypassCompositeItem;
  static const auto made = makeTable<I>(
      QT_TRANSLATE_NOOP("EffectPanels", "Bleach Bypass"), BodyLayout::Grid,
      {parameter<I>(doubleSlider("Contrast", 0, 2, 1.5, 0.001, 0.01, 0.1), &I::contrast, &I::setContrast),
       parameter<I>(doubleSlider("Saturation", 0, 2, 0.8, 0.001, 0.01, 0.1), &I::saturation, &I::setSaturation),
       parameter<I>(strengthSlider("Strength", 60), &I::strength, &I::setStrength, kPercent)},
      [](const I& item) {
        // Contrast and saturation count as unchanged at 1. The initial 1.5 and 0.8 already differ,
        // so a panel at its defaults passes whatever the strength is.
        return differs(item.contrast(), 1) || differs(item.saturation(), 1) || percentSet(item.strength());
      });
  return made;
}

template <>
const PanelTable<SoftFocusCompositeItem>& panelTable<SoftFocusCompositeItem>() {
  using I = SoftFocusCompositeItem;
  // The numbers are values stored in the item, not positions in the list: the initial 7 means
  // Lighten, the second of seven entries. The test is false only at blur 0 with the opacity at
  // kPercent.
  static const auto made = makeTable<I>(
      QT_TRANSLATE_NOOP("EffectPanels", "Soft Focus"), BodyLayout::Grid,
      {parameter<I>(comboBox("Blend mode",
                             {{"Add", 0}, {"Lighten", 7}, {"Normal", 9}, {"Screen", 11}, {"Soft Light", 12},
                              {"Overlay", 10}, {"Multiply", 8}},
                             7),
                    &I::blendMode, &I::setBlendMode),
       parameter<I>(intSlider("Blur", 0, 100, 30), &I::blur, &I::setBlur),
       parameter<I>(strengthSlider("Strength", 50), &I::opacity, &I::setOpacity, kPercent)},
      [](const I& item) { return item.blur() != 0 || differs(item.opacity() * kPercent, kPercent); });
  return made;
}

template <>
const PanelTable<ThreeStripColorCompositeItem>& panelTable<ThreeStripColorCompositeItem>() {
  using I = ThreeStripColorCompositeItem;
  static const auto made = makeTable<I>(
      QT_TRANSLATE_NOOP("EffectPanels", "Three Strip Color"), BodyLayout::Grid,
      {parameter<I>(strengthSlider("Red Strength", 50), &I::redStrength, &I::setRedStrength, kPercent),
       parameter<I>(strengthSlider("Green Strength", 50), &I::greenStrength, &I::setGreenStrength, kPercent),
       parameter<I>(strengthSlider("Blue Strength", 50), &I::blueStrength, &I::setBlueStrength, kPercent)},
      [](const I& item) {
        // One channel is enough: with red and green at 0 and blue at 50, the result rests on blue
        // alone.
        return percentSet(item.redStrength()) || percentSet(item.greenStrength()) || percentSet(item.blueStrength());
      });
  return made;
}

}  // namespace mtr::ui::common
