/*
 * Describes the shadow cast panel as a table of parameters tied to the item's getters and setters,
 * and leaves the building and editing of controls to the shared table panel. The shape is also
 * sent to the canvas as a record, both with its row and after a reset.
 */
#include "ui/panels/effects/shadowcastfilterwidget.h"

namespace mtr::ui::common {

namespace {

// Wraps the shape as the image library's enum type rather than a plain int, so both senders of the
// record use the same type.
QVariant shapeValue(int shape) { return QVariant::fromValue(orv::image::OvShadowCastShape(shape)); }

}  // namespace

template <>
const PanelTable<app::ShadowCastFilterItem>& panelTable<app::ShadowCastFilterItem>() {
  using I = app::ShadowCastFilterItem;
  // Built once, on the first call, and shared by reference afterwards, so nothing specific to one
  // item may be stored in it.
  static const auto made = [] {
    ControlDescriptor shape;
    shape.kind = ControlDescriptor::IconCombo;
    shape.caption = "Shape";
    shape.entries = {{"Shadow Right", 0, ":/Icons/ShadowRight.png"},
                     {"Shadow Left", 1, ":/Icons/ShadowLeft.png"},
                     {"Drop Shadow", 2, ":/Icons/ShadowDrop.png"},
                     {"Shadow Forward", 3, ":/Icons/ShadowForward.png"}};
    auto shapeRow = parameter<I>(shape, &I::shape, &I::setShape);
    // The canvas lays the outline out in the new shape before the render.
    shapeRow.noticeField = DataFieldShadowCastShape;
    shapeRow.noticeFirst = true;
    shapeRow.noticeValue = [](const I& item) { return shapeValue(item.shape()); };
    // Blend modes are listed in display order and carry their own numbers as data. The default 8
    // therefore means Multiply, the second entry, not the ninth position; entries can be reordered
    // as long as each keeps its number.
    auto table = makeTable<I>(
        QT_TRANSLATE_NOOP("EffectPanels", "Shadow Cast"), BodyLayout::Grid,
        {shapeRow, parameter<I>(intSlider("Blur", 0, 200, 20), &I::blur, &I::setBlur),
         parameter<I>(intSlider("Transparency", 0, 100, 50, "%"), &I::transparency, &I::setTransparency, kPercent),
         colorParameter<I>(colorPicker("Color", QColor(0, 0, 0)), &I::color, &I::setColor),
         parameter<I>(comboBox("Blend mode",
                               {{"Normal", 9}, {"Multiply", 8}, {"Darken", 3}, {"Overlay", 10}, {"Soft Light", 12},
                                {"Add", 0}, {"Screen", 11}},
                               8),
                      &I::blendMode, &I::setBlendMode)});
    table.structure = true;
    return table;
  }();
  return made;
}

ShadowCastFilterWidget::ShadowCastFilterWidget(const std::weak_ptr<MattoraModel>& model,
                                               const std::shared_ptr<app::ShadowCastFilterItem>& item, int layerKind,
                                               QWidget* parent)
    : TablePanel(model, item, layerKind, parent, true) {}

// The canvas's outline follows the default shape even when nothing is to be
// rendered yet.
void ShadowCastFilterWidget::afterReset() { post(DataFieldShadowCastShape, shapeValue(orv::image::ShadowCastRight)); }

}  // namespace mtr::ui::common
