/*
 * Defines the parameter tables of the secondary keyers and of the automatic colour difference
 * keyer. Most go through keyTable(), which marks the whole table as structural; single rows can be
 * moved to a later stage with atStage(), and light wrap sets a stage for its whole table instead.
 * Where a table has a predicate, it tells from the item's values whether the key changes anything.
 * The tables are static and shared by all panels of an item class.
 */
#include "ui/panels/effects/keyparameterwidgets.h"

namespace mtr::ui::common {

namespace {

// Light wrap spreads the background over the subject's edge after it is
// placed, so it redoes the transform stage.
constexpr int kKeyStageTransform = 2;
// The colour-difference sliders only refine the matte the filter stage
// reads; the colour choice rebuilds the keyer.
constexpr int kKeyStageFilter = 3;

// Sets the structure flag that makeTable() does not take as an argument. The predicate may be left
// out, and then an empty function is passed on.
template <class Item>
PanelTable<Item> keyTable(const char* title, BodyLayout layout, std::vector<ParameterRow<Item>> rows,
                          std::function<bool(const Item&)> renderable = {}) {
  PanelTable<Item> made = makeTable<Item>(title, layout, std::move(rows), std::move(renderable));
  made.structure = true;
  return made;
}

// The four crop rows differ only in caption, accessors and side, so they are made here with the
// same 0 to 100 % range.
template <class Item>
ParameterRow<Item> cropSide(const char* caption, double (Item::*getter)() const, void (Item::*setter)(double),
                            ActiveCropSide side) {
  auto row = parameter<Item>(doubleSlider(caption, 0, 100, 0, 0.01, 1, 5, "%"), getter, setter, kPercent);
  // While the canvas shows its crop rectangle, it moves that side along.
  row.noticeField = DataFieldCropSide;
  // The side is captured by value because the function outlives this call. It ignores the item:
  // the notice says which side was edited, not how far.
  row.noticeValue = [side](const Item&) { return QVariant::fromValue(side); };
  return row;
}

// Takes and returns the row by value, so it can wrap a parameter() call directly inside a row
// list.
template <class Item>
ParameterRow<Item> atStage(ParameterRow<Item> row, int stage) {
  row.stage = stage;
  return row;
}

}  // namespace

using namespace app;

template <>
const PanelTable<AlphaBlurKeyItem>& panelTable<AlphaBlurKeyItem>() {
  using I = AlphaBlurKeyItem;
  // The single row has no caption of its own, which leaves the panel title to name it. A blur of 0
  // changes nothing, so the predicate is then false.
  static const auto made = keyTable<I>(QT_TRANSLATE_NOOP("EffectPanels", "Alpha Blur"), BodyLayout::Single,
                                       {parameter<I>(intSlider(nullptr, 0, 200, 0), &I::blur, &I::setBlur)},
                                       [](const I& item) { return differs(item.blur(), 0); });
  return made;
}

template <>
const PanelTable<AlphaSuperContrastKeyItem>& panelTable<AlphaSuperContrastKeyItem>() {
  using I = AlphaSuperContrastKeyItem;
  // Black 0 % and white 100 % leave the matte as it is, and only that pair makes the predicate
  // false. With black at 0 % and white at 90 %, the first test fails but the second holds.
  static const auto made = keyTable<I>(
      QT_TRANSLATE_NOOP("EffectPanels", "Alpha Levels"), BodyLayout::Grid,
      {parameter<I>(intSlider("Black", 0, 100, 0, "%"), &I::blackLevel, &I::setBlackLevel, kPercent),
       parameter<I>(intSlider("White", 0, 100, 100, "%"), &I::whiteLevel, &I::setWhiteLevel, kPercent)},
      [](const I& item) { return percentSet(item.blackLevel()) || differs(item.whiteLevel() * kPercent, kPercent); });
  return made;
}

template <>
const PanelTable<ErodeKeyItem>& panelTable<ErodeKeyItem>() {
  using I = ErodeKeyItem;
  static const auto made = keyTable<I>(QT_TRANSLATE_NOOP("EffectPanels", "Erode"), BodyLayout::Single,
                                       {parameter<I>(intSlider(nullptr, 0, 20, 0), &I::distance, &I::setDistance)},
                                       [](const I& item) { return item.distance() != 0; });
  return made;
}

template <>
const PanelTable<YuvBlurKeyItem>& panelTable<YuvBlurKeyItem>() {
  using I = YuvBlurKeyItem;
  // Only the amount counts for the predicate: choosing another type while the blur is 0 still
  // leaves the key without effect.
  static const auto made = keyTable<I>(
      QT_TRANSLATE_NOOP("EffectPanels", "UV Blur"), BodyLayout::Grid,
      {parameter<I>(comboBox("Type", {{"Horizontal", 0}, {"Vertical", 1}, {"Box", 2}, {"Gaussian", 3}}, 3),
                    &I::blurType, &I::setBlurType),
       parameter<I>(intSlider("Blur", 0, 10, 0), &I::blur, &I::setBlur)},
      [](const I& item) { return differs(item.blur(), 0); });
  return made;
}

template <>
const PanelTable<CropKeyItem>& panelTable<CropKeyItem>() {
  using I = CropKeyItem;
  static const auto made = keyTable<I>(
      QT_TRANSLATE_NOOP("EffectPanels", "Crop"), BodyLayout::Grid,
      {cropSide<I>("Left", &I::left, &I::setLeft, CropSideLeft),
       cropSide<I>("Right", &I::right, &I::setRight, CropSideRight),
       cropSide<I>("Top", &I::top, &I::setTop, CropSideTop),
       cropSide<I>("Bottom", &I::bottom, &I::setBottom, CropSideBottom)},
      [](const I& item) {
        // One side above zero is enough to make the crop count.
        return percentSet(item.left()) || percentSet(item.right()) || percentSet(item.top()) ||
               percentSet(item.bottom());
      });
  return made;
}

template <>
const PanelTable<LightSpillKeyItem>& panelTable<LightSpillKeyItem>() {
  using I = LightSpillKeyItem;
  // The lambda runs at once, so the extra fields are set before the table becomes const.
  static const auto made = [] {
    // Uses makeTable() directly, so the structure flag is not set as it is for the other keys
    // here. The blend mode numbers are stored values with gaps; the default 7 is "Lighten", the
    // second entry. With the default size of 10 the predicate is already true.
    auto table = makeTable<I>(
        QT_TRANSLATE_NOOP("EffectPanels", "Light Wrap"), BodyLayout::Grid,
        {parameter<I>(intSlider("Size", 0, 200, 10), &I::blur, &I::setBlur),
         parameter<I>(comboBox("Blend mode",
                               {{"Add", 0}, {"Lighten", 7}, {"Normal", 9}, {"Screen", 11}, {"Soft Light", 12}}, 7),
                      &I::blendMode, &I::setBlendMode)},
        [](const I& item) { return differs(item.blur(), 0); });
    // Applies to the whole table, so both size and blend mode redo the transform stage.
    table.stage = kKeyStageTransform;
    table.defaultEnabled = true;
    table.defaultExpanded = true;
    return table;
  }();
  return made;
}

// The trailing 1, -1 turns the value round: "Removal" at 100 % stores a grey detail of 0, and
// "Softness" at 67 % stores a grey threshold of 0.33. "Detail" has no such pair and is stored
// directly, 100 % as 1. "Color" is the one row without atStage(), so it keeps the table's
// structural handling. No predicate is given, as this key has no neutral setting to test for.
template <>
const PanelTable<AutoColorDifferenceKeyItem>& panelTable<AutoColorDifferenceKeyItem>() {
  using I = AutoColorDifferenceKeyItem;
  // Removal and softness are shown as the complement of what the keyer
  // stores: more removal is less grey detail kept.
  static const auto made = keyTable<I>(
      QT_TRANSLATE_NOOP("EffectPanels", "Auto Color Difference"), BodyLayout::Grid,
      {parameter<I>(comboBox("Color", {{"Automatic", 0}, {"Green", 1}, {"Blue", 2}}, 0), &I::keyColor,
                    &I::setKeyColor),
       atStage(parameter<I>(intSlider("Removal", 0, 100, 100, "%"), &I::greyDetail, &I::setGreyDetail, kPercent, 1, -1),
               kKeyStageFilter),
       atStage(parameter<I>(intSlider("Detail", 0, 100, 100, "%"), &I::keyDetail, &I::setKeyDetail, kPercent),
               kKeyStageFilter),
       atStage(parameter<I>(intSlider("Softness", 0, 100, 67, "%"), &I::greyThreshold, &I::setGreyThreshold, kPercent,
                            1, -1),
               kKeyStageFilter)});
  return made;
}

}  // namespace mtr::ui::common
