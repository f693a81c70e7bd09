/*
 * Defines the table and the picking behaviour of the filter that keeps one colour. While the user
 * picks that colour from the picture, the filter is taken out of the render, so the pick does not
 * read its result. The flag m_picking tracks this: a press on the picker sets it, and a written
 * colour or a cancelled pick clears it.
 */
#include "ui/panels/effects/leavecolorfilterwidget.h"

#include "ui/widgets/colorpicker.h"

namespace mtr::ui::common {

namespace {
// Must stay the position of the colour row in the table below, because colorPicker() and
// rowWritten() find the row by it.
enum LeaveColorRow : std::size_t { RowColor };
}  // namespace

template <>
const PanelTable<app::LeaveColorFilterItem>& panelTable<app::LeaveColorFilterItem>() {
  using I = app::LeaveColorFilterItem;
  // Combo box defaults are stored values, not positions: 1 selects "Hue", the first entry, in one
  // box and "Lightness", the third, in the other.
  static const auto made = makeTable<I>(
      QT_TRANSLATE_NOOP("EffectPanels", "Leave Color"), BodyLayout::Grid,
      {colorParameter<I>(colorPicker("Color To Leave", QColor(205, 170, 150)), &I::colorToLeave, &I::setColorToLeave),
       parameter<I>(doubleSlider("Blend With Original", 0, 100, 0, 0.01, 1, 5), &I::blendWithOriginal,
                    &I::setBlendWithOriginal),
       parameter<I>(doubleSlider("Tolerance", 0, 100, 2, 0.01, 1, 5), &I::tolerance, &I::setTolerance),
       parameter<I>(doubleSlider("Edge Softness", 0, 100, 5, 0.01, 1, 5), &I::edgeSoftness, &I::setEdgeSoftness),
       parameter<I>(comboBox("Match Colors By", {{"Hue", 1}, {"RGB", 0}}, 1), &I::colorMatch, &I::setColorMatch),
       parameter<I>(comboBox("Composite On", {{"Black", 3}, {"Intensity", 0}, {"Lightness", 1}, {"Luminosity", 2}}, 1),
                    &I::composite, &I::setComposite),
       parameter<I>(checkBox("Invert", false), &I::invert, &I::setInvert)});
  return made;
}

LeaveColorFilterWidget::LeaveColorFilterWidget(const std::weak_ptr<MattoraModel>& model,
                                               const std::shared_ptr<app::LeaveColorFilterItem>& item, int layerKind,
                                               QWidget* parent)
    : TablePanel(model, item, layerKind, parent, true) {
  // The base is given true here, so the row controls exist by now and the picker can be connected.
  connect(colorPicker(), &ColorPickerWidget::SignalPickerMousePressed, this,
          &LeaveColorFilterWidget::SlotColorPickerMousePressed);
  connect(colorPicker(), &ColorPickerWidget::SignalPickCancelled, this, &LeaveColorFilterWidget::SlotColorPickCancelled);
}

// The cast is unchecked and holds only while RowColor names a colour picker row.
ColorPickerWidget* LeaveColorFilterWidget::colorPicker() const { return static_cast<ColorPickerWidget*>(control(RowColor)); }

// The flag changes before updateRenderable(), and the announcement comes last so that the new
// render sees the updated state.
void LeaveColorFilterWidget::SlotColorPickerMousePressed() {
  m_picking = true;
  updateRenderable();
  announce(frameStage());
}

// A pick that ends without a colour must bring the filter back into the
// render; otherwise it would stay out until the panel is rebuilt.
void LeaveColorFilterWidget::SlotColorPickCancelled() {
  // A cancel that arrives after a colour was written, or without a pick, causes no extra render.
  if (!m_picking) return;
  m_picking = false;
  updateRenderable();
  announce(frameStage());
}

// Ends the pick when the colour is stored; edits of other rows leave the flag alone.
void LeaveColorFilterWidget::rowWritten(std::size_t row) {
  if (row == RowColor) m_picking = false;
}

}  // namespace mtr::ui::common
