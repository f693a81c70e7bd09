/*
 * Builds, fills, reads, wires and lays out the controls of a parameter panel from plain
 * descriptors, so that a panel can be described as data. A descriptor's kind picks the widget
 * class in makeControl, and the later functions cast the widget back by that same kind, so a
 * control must always travel with the descriptor it was made from. Values go in through
 * showControlValue or showControlColor with signals blocked, and user edits come out through the
 * callbacks given to connectControl. The layout functions add the captions and place the finished
 * controls, matching descriptors and controls by index.
 */
#include "ui/panels/effects/parametercontrols.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QVBoxLayout>

#include <cmath>

#include "ui/widgets/choicecontrols.h"
#include "ui/widgets/colorpicker.h"
#include "ui/widgets/container.h"
#include "ui/widgets/doublespindial.h"
#include "ui/widgets/doublespinslider.h"
#include "ui/widgets/huespinslider.h"
#include "ui/widgets/signalblocker.h"
#include "ui/widgets/spinslider.h"
#include "ui/panels/effects/titlepanel.h"

namespace mtr::ui::common {

namespace {

// A null caption gives an empty string, so the translator is not asked about a null pointer.
QString translated(const char* text) { return text ? QCoreApplication::translate("EffectPanels", text) : QString(); }

constexpr int kHeadingBorders = 15;

}  // namespace

// The tolerance scales with the smaller magnitude: near 100 it is 1e-10, so 100 and 100 + 1e-11
// count as equal while 100 and 100.001 do not. A NaN on either side makes the comparison false, so
// it is reported as no difference.
bool differs(double a, double b) { return std::fabs(a - b) > 1e-12 * std::min(std::fabs(a), std::fabs(b)); }

// The initial value is set here, before connectControl has attached anything, so building a
// control reports no edit. A kind outside the enum yields null.
QWidget* makeControl(const ControlDescriptor& descriptor, const std::shared_ptr<MtrDocument>& document, QWidget* parent) {
  switch (descriptor.kind) {
  case ControlDescriptor::IntSlider: {
    // The descriptor keeps its numbers as doubles for all kinds; the casts drop any fraction, so
    // bounds and initial value should be whole numbers.
    auto* slider = new SpinSlider(int(descriptor.minimum), int(descriptor.maximum), int(descriptor.initial), parent);
    if (descriptor.suffix) slider->setSuffix(QString::fromUtf8(descriptor.suffix));
    return slider;
  }
  case ControlDescriptor::DoubleSlider: {
    auto* slider = new DoubleSpinSlider(descriptor.minimum, descriptor.maximum, descriptor.initial, descriptor.steps[0], descriptor.steps[1],
                                        descriptor.steps[2], parent);
    if (descriptor.suffix) slider->setSuffix(QString::fromUtf8(descriptor.suffix));
    return slider;
  }
  case ControlDescriptor::HueSlider: return new HueSpinSlider(descriptor.initial, descriptor.hueMode, parent);
  case ControlDescriptor::Dial: {
    auto* dial = new DoubleSpinDial(descriptor.minimum, descriptor.maximum, descriptor.initial, false, parent);
    if (descriptor.suffix) dial->setSuffix(QString::fromUtf8(descriptor.suffix));
    return dial;
  }
  case ControlDescriptor::Combo: {
    auto* combo = new ComboBox(parent);
    for (const auto& entry : descriptor.entries) combo->addItem(translated(entry.text), entry.data);
    // The initial value is an entry's data, not its position. With entries {"Normal", 9} and
    // {"Multiply", 8}, an initial value of 8 selects index 1.
    combo->setCurrentIndex(combo->findIntData(int(descriptor.initial)));
    return combo;
  }
  case ControlDescriptor::IconCombo: {
    auto* combo = new ComboBoxCustomPopup(parent);
    for (const auto& entry : descriptor.entries)
      combo->addItem(QIcon(QString::fromUtf8(entry.icon)), translated(entry.text), entry.data);
    combo->setCurrentId(int(descriptor.initial));
    return combo;
  }
  case ControlDescriptor::Check: {
    // The caption becomes the box's own text only on request; otherwise the box is bare and the
    // layout has to supply the label.
    auto* box = descriptor.captionOnControl ? new CheckBox(translated(descriptor.caption), parent) : new CheckBox(parent);
    box->setChecked(descriptor.initial != 0);
    return box;
  }
  case ControlDescriptor::Color: return new ColorPickerWidget(document, descriptor.initialColor, parent);
  case ControlDescriptor::Heading: return new TitlePanel(translated(descriptor.caption), kHeadingBorders, parent);
  }
  return nullptr;
}

// The casts are unchecked, so the control must have been made by makeControl from a descriptor of
// the same kind.
void showControlValue(QWidget* control, const ControlDescriptor& descriptor, double shown) {
  // Held until the function returns. Without it, showing an item's value would come back through
  // the connectControl callbacks as if the user had edited it.
  SignalBlocker blocker(control);
  switch (descriptor.kind) {
  case ControlDescriptor::IntSlider: static_cast<SpinSlider*>(control)->setValue(int(shown)); break;
  case ControlDescriptor::DoubleSlider: static_cast<DoubleSpinSlider*>(control)->setValue(shown); break;
  case ControlDescriptor::HueSlider: static_cast<HueSpinSlider*>(control)->setValue(shown); break;
  case ControlDescriptor::Dial: static_cast<DoubleSpinDial*>(control)->setValue(shown); break;
  case ControlDescriptor::Combo: {
    auto* combo = static_cast<ComboBox*>(control);
    // The value is translated from entry data to an index again, as in makeControl, because the
    // order of the entries is free.
    combo->setCurrentIndex(combo->findIntData(int(shown)));
    break;
  }
  case ControlDescriptor::IconCombo: static_cast<ComboBoxCustomPopup*>(control)->setCurrentId(int(shown)); break;
  case ControlDescriptor::Check: static_cast<CheckBox*>(control)->setChecked(shown != 0); break;
  // Neither kind holds a number: a colour goes through showControlColor, and a heading has nothing
  // to show.
  case ControlDescriptor::Color:
  case ControlDescriptor::Heading: break;
  }
}

void showControlColor(QWidget* control, const QColor& color) {
  SignalBlocker blocker(control);
  // Works on a copy with alpha forced to 255, so a half-transparent colour appears solid in the
  // picker and the caller's colour keeps its alpha.
  QColor opaque = color;
  opaque.setAlpha(255);
  static_cast<ColorPickerWidget*>(control)->setColor(opaque);
}

// Mirrors showControlValue: combos give their entry data and a check box gives 1 or 0. Colour
// pickers and headings fall through to 0, which is then not a real reading.
double controlValue(QWidget* control, const ControlDescriptor& descriptor) {
  switch (descriptor.kind) {
  case ControlDescriptor::IntSlider: return static_cast<SpinSlider*>(control)->value();
  case ControlDescriptor::DoubleSlider: return static_cast<DoubleSpinSlider*>(control)->value();
  case ControlDescriptor::HueSlider: return static_cast<HueSpinSlider*>(control)->value();
  case ControlDescriptor::Dial: return static_cast<DoubleSpinDial*>(control)->value();
  case ControlDescriptor::Combo: {
    auto* combo = static_cast<ComboBox*>(control);
    // With no current entry the data is an invalid variant, which converts to 0.
    return combo->currentData().toInt();
  }
  case ControlDescriptor::IconCombo: return static_cast<ComboBoxCustomPopup*>(control)->currentData().toInt();
  case ControlDescriptor::Check: return static_cast<CheckBox*>(control)->isChecked() ? 1 : 0;
  case ControlDescriptor::Color:
  case ControlDescriptor::Heading: break;
  }
  return 0;
}

// The lambdas copy the callback, since the reference passed in may be gone by the time a signal
// arrives. Connections are tied to the context object and end when it is destroyed.
void connectControl(QWidget* control, const ControlDescriptor& descriptor, QObject* context,
                    const std::function<void(double, QColor, int)>& edited,
                    const std::function<void(CacheType)>& invalidate) {
  // Generic over the slider and dial classes, each of which has its own signal of this name; the
  // class is taken from the pointer's type. An empty callback makes no connection, which avoids
  // calling an empty std::function later.
  auto connectInvalidate = [&](auto* sender) {
    if (invalidate) QObject::connect(sender, &std::remove_pointer_t<decltype(sender)>::SignalInvalidateCache, context, invalidate);
  };
  switch (descriptor.kind) {
  case ControlDescriptor::IntSlider: {
    auto* slider = static_cast<SpinSlider*>(control);
    QObject::connect(slider, &SpinSlider::SignalSliderUpdate, context,
                     [edited](int v, CacheType c) { edited(v, QColor(), c); });
    connectInvalidate(slider);
    break;
  }
  case ControlDescriptor::DoubleSlider: {
    auto* slider = static_cast<DoubleSpinSlider*>(control);
    QObject::connect(slider, &DoubleSpinSlider::SignalSliderUpdate, context,
                     [edited](double v, CacheType c) { edited(v, QColor(), c); });
    connectInvalidate(slider);
    break;
  }
  case ControlDescriptor::HueSlider: {
    auto* slider = static_cast<HueSpinSlider*>(control);
    QObject::connect(slider, &HueSpinSlider::SignalSliderUpdate, context,
                     [edited](double v, CacheType c) { edited(v, QColor(), c); });
    connectInvalidate(slider);
    break;
  }
  case ControlDescriptor::Dial: {
    auto* dial = static_cast<DoubleSpinDial*>(control);
    QObject::connect(dial, &DoubleSpinDial::SignalDialUpdate, context,
                     [edited](double v, CacheType c) { edited(v, QColor(), c); });
    connectInvalidate(dial);
    break;
  }
  case ControlDescriptor::Combo: {
    auto* combo = static_cast<ComboBox*>(control);
    // Capturing the raw combo pointer is sound because the combo is also the sender, so the slot
    // cannot run after it is gone.
    QObject::connect(combo, &QComboBox::currentIndexChanged, context, [combo, edited](int index) {
      bool ok = false;
      const int data = combo->itemData(index).toInt(&ok);
      // An index of -1 or an entry without integer data reports 0. The -1 tells the receiver that
      // no cache type came with the edit.
      edited(ok ? data : 0, QColor(), -1);
    });
    break;
  }
  case ControlDescriptor::IconCombo:
    QObject::connect(static_cast<ComboBoxCustomPopup*>(control), &ComboBoxCustomPopup::SignalCustomItemChosen,
                     context, [edited](int id) { edited(id, QColor(), -1); });
    break;
  case ControlDescriptor::Check:
    QObject::connect(static_cast<CheckBox*>(control), &QCheckBox::toggled, context,
                     [edited](bool on) { edited(on ? 1 : 0, QColor(), -1); });
    break;
  case ControlDescriptor::Color:
    QObject::connect(static_cast<ColorPickerWidget*>(control), &ColorPickerWidget::SignalColorChosen, context,
                     [edited](const QColor& color) { edited(0, color, -1); });
    break;
  case ControlDescriptor::Heading: break;
  }
}

QGridLayout* makePlainGrid() {
  auto* grid = new QGridLayout;
  grid->setContentsMargins(5, 5, 5, 5);
  grid->setHorizontalSpacing(5);
  grid->setVerticalSpacing(5);
  return grid;
}

QGridLayout* makeSectionedGrid() {
  auto* grid = new QGridLayout;
  grid->setContentsMargins(0, 5, 0, 5);
  grid->setHorizontalSpacing(0);
  grid->setVerticalSpacing(5);
  // Spacing and side margins are 0, so these three empty columns form the gaps: left edge, between
  // caption and control, right edge. A heading can thus span the full width, while the stretch on
  // column 3 gives spare width to the controls.
  for (int column : {0, 2, 4}) grid->setColumnMinimumWidth(column, 5);
  grid->setColumnStretch(3, 1);
  return grid;
}

void addGridRow(QGridLayout* grid, bool sectioned, int row, const ControlDescriptor& descriptor, QWidget* control,
                QWidget* parent) {
  // A heading spans the whole grid, five columns or two, and carries its own text, so it returns
  // before a caption label would be added.
  if (descriptor.kind == ControlDescriptor::Heading) {
    grid->addWidget(control, row, 0, 1, sectioned ? 5 : 2);
    return;
  }
  const int captionColumn = sectioned ? 1 : 0;
  if (descriptor.caption) grid->addWidget(new ToolboxLabel(translated(descriptor.caption), parent), row, captionColumn);
  // The control lands in column 3 of a sectioned grid (1 + 2) or column 1 of a plain one (0 + 1).
  // It stays there when there is no caption, so controls remain aligned.
  grid->addWidget(control, row, captionColumn + (sectioned ? 2 : 1));
}

// The two vectors run in parallel, and descriptors must be at least as long as controls in every
// shape but Single, which ignores them. The returned layout is not yet installed on a widget.
QLayout* layoutRows(BodyLayout layout, const std::vector<const ControlDescriptor*>& descriptors,
                    const std::vector<QWidget*>& controls, QWidget* parent) {
  switch (layout) {
  case BodyLayout::Single: {
    auto* box = new QVBoxLayout;
    box->setContentsMargins(5, 5, 5, 5);
    box->setSpacing(0);
    for (QWidget* control : controls) box->addWidget(control);
    return box;
  }
  case BodyLayout::ColorRow: {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(5, 5, 5, 5);
    row->setSpacing(20);
    for (std::size_t i = 0; i < controls.size(); ++i) {
      row->addWidget(new ToolboxLabel(translated(descriptors[i]->caption), parent));
      row->addWidget(controls[i]);
    }
    // Takes up the spare width, so label and picker pairs stay together at the left.
    row->addStretch();
    return row;
  }
  case BodyLayout::Grid:
  case BodyLayout::Sectioned: {
    const bool sectioned = layout == BodyLayout::Sectioned;
    QGridLayout* grid = sectioned ? makeSectionedGrid() : makePlainGrid();
    for (std::size_t i = 0; i < controls.size(); ++i) addGridRow(grid, sectioned, int(i), *descriptors[i], controls[i], parent);
    return grid;
  }
  }
  return nullptr;
}

}  // namespace mtr::ui::common
