/*
 * Builds the auto chroma key panel: a table binds most controls to the item's getters and setters,
 * while the key colour, which is not in the table, is handled by hand through a colour picker. The
 * picker shows the automatic or the chosen colour, depending on the item's auto mode. Choosing a
 * colour writes it to the item, turns auto mode off, ends the pick and then announces a render. A
 * pick spans from the picker's mouse press to a chosen colour or a cancel, and the picking flag
 * pairs the two pick-mode posts.
 */
#include "ui/panels/effects/autochromakeywidget.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>

#include "ui/model/signalslotcontroller.h"
#include "ui/widgets/colorpicker.h"
#include "ui/widgets/container.h"
#include "ui/widgets/signalblocker.h"

namespace mtr::ui::common {

namespace {

// Indices into the table's rows, so they must follow the order of the list below: View is 0, Auto
// 1, Adaptive Color 2, and RowFirstSlider is 3, the Gain row.
enum AutoKeyRow : std::size_t { RowView, RowAuto, RowAdaptive, RowFirstSlider };

// resetExtras writes the same green into the item; change both together.
const QColor kDefaultKeyColor(0, 255, 0);

// The caption sits on the box itself, because the two method boxes share one grid row under the
// single label Method.
ControlDescriptor methodBox(const char* caption, bool initial) {
  ControlDescriptor descriptor = checkBox(caption, initial);
  descriptor.captionOnControl = true;
  return descriptor;
}

ControlDescriptor keySlider(const char* caption, double minimum, double maximum, double initial) {
  return doubleSlider(caption, minimum, maximum, initial, 0.01, 1, 5);
}

}  // namespace

template <>
const PanelTable<app::AutoChromaKeyItem>& panelTable<app::AutoChromaKeyItem>() {
  using I = app::AutoChromaKeyItem;
  static const auto made = [] {
    auto table = makeTable<I>(
        QT_TRANSLATE_NOOP("EffectPanels", "Auto Chroma Key"), BodyLayout::Sectioned,
        {parameter<I>(comboBox("View", {{"Status", 0}, {"Matte", 1}, {"Result", 2}}, 2), &I::keyView, &I::setKeyView),
         parameter<I>(methodBox("Auto", true), &I::isAutoKey, &I::setAutoKey),
         parameter<I>(methodBox("Adaptive Color", false), &I::isAdaptiveColor, &I::setAdaptiveColor),
         parameter<I>(keySlider("Gain", 0, 500, 100), &I::gain, &I::setGain),
         parameter<I>(keySlider("Balance", 0, 100, 0), &I::balance, &I::setBalance),
         parameter<I>(keySlider("Hue Balance", 0, 100, 100), &I::hueBalance, &I::setHueBalance),
         heading<I>("Matte"),
         parameter<I>(keySlider("Clip Backg.", 0, 100, 0), &I::clipBackground, &I::setClipBackground),
         parameter<I>(keySlider("Clip Foreg.", 0, 100, 100), &I::clipForeground, &I::setClipForeground),
         parameter<I>(keySlider("Clip Rollback", 0, 100, 0), &I::clipRollback, &I::setClipRollback),
         parameter<I>(doubleSlider("Gamma", 0.1, 5, 1, 0.001, 0.01, 0.1), &I::gamma, &I::setGamma),
         parameter<I>(keySlider("Erode/Expand", -100, 100, 0), &I::erodeExpand, &I::setErodeExpand),
         heading<I>("Edge Color"),
         parameter<I>(keySlider("Subtract", 0, 100, 0), &I::subtract, &I::setSubtract),
         parameter<I>(keySlider("Recover", 0, 10, 0), &I::recover, &I::setRecover)});
    // These are not arguments of the makeTable call, so they are set on the local table before it
    // becomes the const one.
    table.structure = true;
    table.defaultEnabled = true;
    table.defaultExpanded = true;
    return table;
  }();
  return made;
}

struct AutoChromaKeyWidget::AutoChromaKeyWidgetImpl {
  int layerKind = LayerTypeForeground;
  // Set while the pipette is held, so that pick mode on the canvas is
  // switched off exactly once per pick.
  bool picking = false;
  ColorPickerWidget* keyColor = nullptr;
};

AutoChromaKeyWidget::AutoChromaKeyWidget(const std::weak_ptr<MattoraModel>& model,
                                         const std::shared_ptr<app::AutoChromaKeyItem>& item, QWidget* parent)
    : TablePanel(model, item, LayerTypeForeground, parent, false), d(new AutoChromaKeyWidgetImpl) {
  // The constructor's parameter is the weak pointer and hides the member, so this->model is needed
  // to reach the locked one. The picker must exist before finish(), as buildLayout and
  // showKeyColor use it.
  d->keyColor = new ColorPickerWidget(this->model ? this->model->document() : nullptr, kDefaultKeyColor, this);
  connect(d->keyColor, &ColorPickerWidget::SignalColorChosen, this, &AutoChromaKeyWidget::SlotColorChosen);
  connect(d->keyColor, &ColorPickerWidget::SignalPickerMousePressed, this,
          &AutoChromaKeyWidget::SlotColorPickerMousePressed);
  connect(d->keyColor, &ColorPickerWidget::SignalPickCancelled, this, &AutoChromaKeyWidget::SlotColorPickCancelled);
  finish();
  if (this->model && this->model->document() && this->model->document()->signalSlotController())
    connect(this->model->document()->signalSlotController().get(), &SignalSlotController::SignalUpdateAutoKeyGenerated,
            this, &AutoChromaKeyWidget::SlotUpdateAutoKeyGenerated);
}

AutoChromaKeyWidget::~AutoChromaKeyWidget() { delete d; }

ColorPickerWidget* AutoChromaKeyWidget::colorPicker() const { return d->keyColor; }
bool AutoChromaKeyWidget::isPicking() const { return d->picking; }

void AutoChromaKeyWidget::buildLayout() {
  QGridLayout* grid = makeSectionedGrid();
  int row = 0;
  addGridRow(grid, true, row++, table().rows[RowView].descriptor, control(RowView), this);
  auto* method = new QHBoxLayout;
  method->setContentsMargins(0, 0, 0, 0);
  method->setSpacing(10);
  method->addWidget(control(RowAuto));
  method->addWidget(control(RowAdaptive));
  method->addStretch();
  grid->addWidget(new ToolboxLabel(tr("Method"), this), row, 1);
  grid->addLayout(method, row++, 3);
  grid->addWidget(new ToolboxLabel(tr("Color"), this), row, 1);
  grid->addWidget(d->keyColor, row++, 3);
  // Starts at row 3 and takes in the Matte and Edge Color headings as well as the sliders.
  for (std::size_t i = RowFirstSlider; i < table().rows.size(); ++i)
    addGridRow(grid, true, row++, table().rows[i].descriptor, control(i), this);
  container()->setBodyLayout(grid);
}

void AutoChromaKeyWidget::showKeyColor(const app::AutoChromaKeyItem& item) {
  const app::RgbTriple rgb = item.isAutoKey() ? item.autoKeyColor() : item.keyColor();
  showControlColor(d->keyColor, QColor(rgb.red, rgb.green, rgb.blue));
}

void AutoChromaKeyWidget::syncExtras(app::AutoChromaKeyItem& item) { showKeyColor(item); }

void AutoChromaKeyWidget::resetExtras(app::AutoChromaKeyItem& item) {
  item.setKeyColor(app::RgbTriple{0, 255, 0});
}

void AutoChromaKeyWidget::rowWritten(std::size_t row) {
  // Only the Auto box changes which of the two colours is on show.
  if (row != RowAuto) return;
  const auto keep = typedItem();
  if (!keep) return;
  showKeyColor(*keep);
  // The colour block repaints before the render starts.
  QCoreApplication::processEvents();
}

void AutoChromaKeyWidget::SlotColorChosen(QColor color) {
  const auto keep = typedItem();
  if (!keep) return;
  keep->setKeyColor(app::RgbTriple{uchar(color.red()), uchar(color.green()), uchar(color.blue())});
  // Left on, auto mode would make showKeyColor bring back the automatic colour in place of the
  // chosen one.
  keep->setAutoKey(false);
  {
    // Keeps the signals of setChecked from being handled as a user's edit of the Auto row.
    SignalBlocker blocker(control(RowAuto));
    static_cast<QCheckBox*>(control(RowAuto))->setChecked(false);
  }
  updateRenderable();
  // Pick mode goes off before the render is announced.
  endPick();
  announce(frameStage());
}

void AutoChromaKeyWidget::SlotUpdateAutoKeyGenerated() {
  // A colour chosen by hand stays on show when a new automatic one arrives.
  const auto keep = typedItem();
  if (keep && keep->isAutoKey()) showKeyColor(*keep);
}

void AutoChromaKeyWidget::SlotColorPickerMousePressed() {
  d->picking = true;
  post(DataFieldColorPickMode, QVariant(true));
}

// A pick that ends without a colour still takes the canvas out of pick
// mode; otherwise the render pipeline would stay in it.
void AutoChromaKeyWidget::SlotColorPickCancelled() { endPick(); }

void AutoChromaKeyWidget::endPick() {
  // Choosing a colour without a mouse press on the picker leaves the flag false, so nothing is
  // posted.
  if (!d->picking) return;
  d->picking = false;
  post(DataFieldColorPickMode, QVariant(false));
}

}  // namespace mtr::ui::common
