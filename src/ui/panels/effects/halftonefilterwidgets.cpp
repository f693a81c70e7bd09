/*
 * Defines the parameter tables behind the two halftone filter panels. Each table is a static built
 * on first use, and its rows tie a control's caption, range and default to a getter and setter of
 * the item. The plain halftone has one pair of shifts and two free colours, while the colour
 * version has a pair of shifts for each of its three channels.
 */
#include "ui/panels/effects/halftonefilterwidgets.h"

namespace mtr::ui::common {

namespace {

// One range for shifts and offsets, from -1 to 1 with 0 as the neutral default, so these rows stay
// alike in both tables.
ControlDescriptor shiftSlider(const char* caption) { return doubleSlider(caption, -1, 1, 0, 0.001, 0.01, 0.1); }

}  // namespace

using namespace app;

template <>
const PanelTable<HalfToneFilterItem>& panelTable<HalfToneFilterItem>() {
  using I = HalfToneFilterItem;
  // Neither halftone table passes a test for settings without effect, unlike most of the key
  // tables.
  static const auto made = makeTable<I>(
      QT_TRANSLATE_NOOP("EffectPanels", "Half Tone"), BodyLayout::Grid,
      {parameter<I>(intSlider("Resolution", 2, 512, 200), &I::resolution, &I::setResolution),
       parameter<I>(angleDial("Angle", 15), &I::angle, &I::setAngle),
       colorParameter<I>(colorPicker("Dot Color", QColor(0, 0, 0)), &I::dotColor, &I::setDotColor),
       colorParameter<I>(colorPicker("Background Color", QColor(255, 255, 255)), &I::backgroundColor,
                         &I::setBackgroundColor),
       parameter<I>(shiftSlider("Shift X"), &I::shiftX, &I::setShiftX),
       parameter<I>(shiftSlider("Shift Y"), &I::shiftY, &I::setShiftY),
       parameter<I>(shiftSlider("Offset"), &I::offset, &I::setOffset),
       parameter<I>(intSlider("Smooth Source", 0, 200, 0), &I::smoothSource, &I::setSmoothSource)});
  return made;
}

// The number beside a combo box entry is the value stored in the item, not its place in the list,
// so the default 0 picks the second entry. Headings occupy places in the row list too: the one for
// red is index 5 and its "Shift X" is 6. Captions repeat under each heading, so they cannot
// identify a row.
template <>
const PanelTable<HalfToneColorFilterItem>& panelTable<HalfToneColorFilterItem>() {
  using I = HalfToneColorFilterItem;
  // "RGB" is the default although "CMY" comes first.
  static const auto made = makeTable<I>(
      QT_TRANSLATE_NOOP("EffectPanels", "Half Tone Color"), BodyLayout::Sectioned,
      {parameter<I>(comboBox("Type", {{"CMY", 1}, {"RGB", 0}}, 0), &I::colorType, &I::setColorType),
       parameter<I>(intSlider("Resolution", 2, 512, 200), &I::resolution, &I::setResolution),
       parameter<I>(angleDial("Angle", 15), &I::angle, &I::setAngle),
       parameter<I>(shiftSlider("Offset"), &I::offset, &I::setOffset),
       parameter<I>(intSlider("Smooth Source", 0, 200, 0), &I::smoothSource, &I::setSmoothSource),
       heading<I>("Red/ Cyan"),
       parameter<I>(shiftSlider("Shift X"), &I::redShiftX, &I::setRedShiftX),
       parameter<I>(shiftSlider("Shift Y"), &I::redShiftY, &I::setRedShiftY),
       heading<I>("Green/ Magenta"),
       parameter<I>(shiftSlider("Shift X"), &I::greenShiftX, &I::setGreenShiftX),
       parameter<I>(shiftSlider("Shift Y"), &I::greenShiftY, &I::setGreenShiftY),
       heading<I>("Blue/ Yellow"),
       parameter<I>(shiftSlider("Shift X"), &I::blueShiftX, &I::setBlueShiftX),
       parameter<I>(shiftSlider("Shift Y"), &I::blueShiftY, &I::setBlueShiftY)});
  return made;
}

}  // namespace mtr::ui::common
