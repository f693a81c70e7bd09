/*
 * Describes the panels of five blur and detail filters as tables. Each table names the title and
 * layout and binds control ranges to an item's getters and setters; where a closing lambda is
 * given, it tells from the parameters whether the filter has something to render. A table is built
 * on the first call and returned by reference from then on.
 */
#include "ui/panels/effects/blurfilterwidgets.h"

namespace mtr::ui::common {

namespace {
// Defocus shows its bloom so that 100 % is a bloom of 0.8, the strongest
// the filter is meant to give.
constexpr double kBloomScale = 125;
// Serves both as the slider's initial value and in the test below, so a change moves the two
// together.
constexpr int kSharpenRadius = 40;
constexpr double kSharpness = 0.4;
}  // namespace

using namespace app;

template <>
const PanelTable<BlurFilterItem>& panelTable<BlurFilterItem>() {
  using I = BlurFilterItem;
  static const auto made = makeTable<I>(QT_TRANSLATE_NOOP("EffectPanels", "Blur"), BodyLayout::Single,
                                        {parameter<I>(intSlider(nullptr, 0, 200, 0), &I::blur, &I::setBlur)},
                                        [](const I& item) { return differs(item.blur(), 0); });
  return made;
}

template <>
const PanelTable<SharpenFilterItem>& panelTable<SharpenFilterItem>() {
  using I = SharpenFilterItem;
  // The test is false at radius 40 and sharpness 0.4; moving either one makes it true.
  static const auto made = makeTable<I>(
      QT_TRANSLATE_NOOP("EffectPanels", "Sharpen"), BodyLayout::Grid,
      {parameter<I>(intSlider("Radius", 0, 200, kSharpenRadius), &I::blur, &I::setBlur),
       parameter<I>(doubleSlider("Sharpness", 0, 1, kSharpness, 0.001, 0.01, 0.1), &I::sharpness, &I::setSharpness)},
      [](const I& item) { return item.blur() != kSharpenRadius || differs(item.sharpness(), kSharpness); });
  return made;
}

template <>
const PanelTable<DefocusFilterItem>& panelTable<DefocusFilterItem>() {
  using I = DefocusFilterItem;
  // The scale turns stored values into slider values: the initial 50 % is a stored bloom of 50 /
  // 125 = 0.4. The test is false only when blur and bloom are both 0.
  static const auto made = makeTable<I>(
      QT_TRANSLATE_NOOP("EffectPanels", "Defocus"), BodyLayout::Grid,
      {parameter<I>(intSlider("Blur", 0, 100, 10), &I::blur, &I::setBlur),
       parameter<I>(intSlider("Bloom", 0, 100, 50, "%"), &I::bloom, &I::setBloom, kBloomScale)},
      [](const I& item) { return item.blur() != 0 || differs(item.bloom() * kBloomScale, 0); });
  return made;
}

template <>
const PanelTable<DiffuseFilterItem>& panelTable<DiffuseFilterItem>() {
  using I = DiffuseFilterItem;
  // Any blur above 0 passes the test; at blur 0 the opacity alone decides.
  static const auto made = makeTable<I>(
      QT_TRANSLATE_NOOP("EffectPanels", "Diffuse"), BodyLayout::Grid,
      {parameter<I>(intSlider("Blur", 0, 100, 30), &I::blur, &I::setBlur),
       parameter<I>(intSlider("Strength", 0, 100, 50, "%"), &I::opacity, &I::setOpacity, kPercent)},
      [](const I& item) { return item.blur() != 0 || differs(item.opacity() * kPercent, kPercent); });
  return made;
}

template <>
const PanelTable<BilateralBlurFilterItem>& panelTable<BilateralBlurFilterItem>() {
  using I = BilateralBlurFilterItem;
  // Blur starts at 0.01 and iterations at 1, so neither slider has a zero setting, and no test is
  // passed.
  static const auto made = makeTable<I>(
      QT_TRANSLATE_NOOP("EffectPanels", "Bilateral Blur"), BodyLayout::Grid,
      {parameter<I>(comboBox("Direction",
                             {{"Horizontal", 0}, {"Vertical", 1}, {"Horizontal & Vertical", 2}, {"Vertical & Horizontal", 3}},
                             2),
                    &I::direction, &I::setDirection),
       parameter<I>(intSlider("Iterations", 1, 5, 1), &I::iterations, &I::setIterations),
       parameter<I>(doubleSlider("Blur", 0.01, 100, 85, 0.01, 1, 5), &I::blur, &I::setBlur),
       parameter<I>(doubleSlider("Threshold", 0, 100, 10, 0.01, 1, 5), &I::threshold, &I::setThreshold)});
  return made;
}

}  // namespace mtr::ui::common
