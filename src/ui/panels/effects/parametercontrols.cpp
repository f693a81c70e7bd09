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

QString translated(const char* text) { return text ? QCoreApplication::translate("EffectPanels", text) : QString(); }

constexpr int kHeadingBorders = 15;

}  // namespace

bool differs(double a, double b) { return std::fabs(a - b) > 1e-12 * std::min(std::fabs(a), std::fabs(b)); }

QWidget* makeControl(const ControlSpec& spec, const std::shared_ptr<MtrDocument>& document, QWidget* parent) {
  switch (spec.kind) {
  case ControlSpec::IntSlider: {
    auto* slider = new SpinSlider(int(spec.minimum), int(spec.maximum), int(spec.initial), parent);
    if (spec.suffix) slider->setSuffix(QString::fromUtf8(spec.suffix));
    return slider;
  }
  case ControlSpec::DoubleSlider: {
    auto* slider = new DoubleSpinSlider(spec.minimum, spec.maximum, spec.initial, spec.steps[0], spec.steps[1],
                                        spec.steps[2], parent);
    if (spec.suffix) slider->setSuffix(QString::fromUtf8(spec.suffix));
    return slider;
  }
  case ControlSpec::HueSlider: return new HueSpinSlider(spec.initial, spec.hueMode, parent);
  case ControlSpec::Dial: {
    auto* dial = new DoubleSpinDial(spec.minimum, spec.maximum, spec.initial, false, parent);
    if (spec.suffix) dial->setSuffix(QString::fromUtf8(spec.suffix));
    return dial;
  }
  case ControlSpec::Combo: {
    auto* combo = new ComboBox(parent);
    for (const auto& entry : spec.entries) combo->addItem(translated(entry.text), entry.data);
    combo->setCurrentIndex(combo->findIntData(int(spec.initial)));
    return combo;
  }
  case ControlSpec::IconCombo: {
    auto* combo = new ComboBoxCustomPopup(parent);
    for (const auto& entry : spec.entries)
      combo->addItem(QIcon(QString::fromUtf8(entry.icon)), translated(entry.text), entry.data);
    combo->setCurrentId(int(spec.initial));
    return combo;
  }
  case ControlSpec::Check: {
    auto* box = spec.captionOnControl ? new CheckBox(translated(spec.caption), parent) : new CheckBox(parent);
    box->setChecked(spec.initial != 0);
    return box;
  }
  case ControlSpec::Color: return new ColorPickerWidget(document, spec.initialColor, parent);
  case ControlSpec::Heading: return new TitlePanel(translated(spec.caption), kHeadingBorders, parent);
  }
  return nullptr;
}

void showControlValue(QWidget* control, const ControlSpec& spec, double shown) {
  SignalBlocker blocker(control);
  switch (spec.kind) {
  case ControlSpec::IntSlider: static_cast<SpinSlider*>(control)->setValue(int(shown)); break;
  case ControlSpec::DoubleSlider: static_cast<DoubleSpinSlider*>(control)->setValue(shown); break;
  case ControlSpec::HueSlider: static_cast<HueSpinSlider*>(control)->setValue(shown); break;
  case ControlSpec::Dial: static_cast<DoubleSpinDial*>(control)->setValue(shown); break;
  case ControlSpec::Combo: {
    auto* combo = static_cast<ComboBox*>(control);
    combo->setCurrentIndex(combo->findIntData(int(shown)));
    break;
  }
  case ControlSpec::IconCombo: static_cast<ComboBoxCustomPopup*>(control)->setCurrentId(int(shown)); break;
  case ControlSpec::Check: static_cast<CheckBox*>(control)->setChecked(shown != 0); break;
  case ControlSpec::Color:
  case ControlSpec::Heading: break;
  }
}

void showControlColor(QWidget* control, const QColor& color) {
  SignalBlocker blocker(control);
  QColor opaque = color;
  opaque.setAlpha(255);
  static_cast<ColorPickerWidget*>(control)->setColor(opaque);
}

double controlValue(QWidget* control, const ControlSpec& spec) {
  switch (spec.kind) {
  case ControlSpec::IntSlider: return static_cast<SpinSlider*>(control)->value();
  case ControlSpec::DoubleSlider: return static_cast<DoubleSpinSlider*>(control)->value();
  case ControlSpec::HueSlider: return static_cast<HueSpinSlider*>(control)->value();
  case ControlSpec::Dial: return static_cast<DoubleSpinDial*>(control)->value();
  case ControlSpec::Combo: {
    auto* combo = static_cast<ComboBox*>(control);
    return combo->currentData().toInt();
  }
  case ControlSpec::IconCombo: return static_cast<ComboBoxCustomPopup*>(control)->currentData().toInt();
  case ControlSpec::Check: return static_cast<CheckBox*>(control)->isChecked() ? 1 : 0;
  case ControlSpec::Color:
  case ControlSpec::Heading: break;
  }
  return 0;
}

void connectControl(QWidget* control, const ControlSpec& spec, QObject* context,
                    const std::function<void(double, QColor, int)>& edited,
                    const std::function<void(CacheType)>& invalidate) {
  auto connectInvalidate = [&](auto* sender) {
    if (invalidate) QObject::connect(sender, &std::remove_pointer_t<decltype(sender)>::SignalInvalidateCache, context, invalidate);
  };
  switch (spec.kind) {
  case ControlSpec::IntSlider: {
    auto* slider = static_cast<SpinSlider*>(control);
    QObject::connect(slider, &SpinSlider::SignalSliderUpdate, context,
                     [edited](int v, CacheType c) { edited(v, QColor(), c); });
    connectInvalidate(slider);
    break;
  }
  case ControlSpec::DoubleSlider: {
    auto* slider = static_cast<DoubleSpinSlider*>(control);
    QObject::connect(slider, &DoubleSpinSlider::SignalSliderUpdate, context,
                     [edited](double v, CacheType c) { edited(v, QColor(), c); });
    connectInvalidate(slider);
    break;
  }
  case ControlSpec::HueSlider: {
    auto* slider = static_cast<HueSpinSlider*>(control);
    QObject::connect(slider, &HueSpinSlider::SignalSliderUpdate, context,
                     [edited](double v, CacheType c) { edited(v, QColor(), c); });
    connectInvalidate(slider);
    break;
  }
  case ControlSpec::Dial: {
    auto* dial = static_cast<DoubleSpinDial*>(control);
    QObject::connect(dial, &DoubleSpinDial::SignalDialUpdate, context,
                     [edited](double v, CacheType c) { edited(v, QColor(), c); });
    connectInvalidate(dial);
    break;
  }
  case ControlSpec::Combo: {
    auto* combo = static_cast<ComboBox*>(control);
    QObject::connect(combo, &QComboBox::currentIndexChanged, context, [combo, edited](int index) {
      bool ok = false;
      const int data = combo->itemData(index).toInt(&ok);
      edited(ok ? data : 0, QColor(), -1);
    });
    break;
  }
  case ControlSpec::IconCombo:
    QObject::connect(static_cast<ComboBoxCustomPopup*>(control), &ComboBoxCustomPopup::SignalCustomItemChosen,
                     context, [edited](int id) { edited(id, QColor(), -1); });
    break;
  case ControlSpec::Check:
    QObject::connect(static_cast<CheckBox*>(control), &QCheckBox::toggled, context,
                     [edited](bool on) { edited(on ? 1 : 0, QColor(), -1); });
    break;
  case ControlSpec::Color:
    QObject::connect(static_cast<ColorPickerWidget*>(control), &ColorPickerWidget::SignalColorChosen, context,
                     [edited](const QColor& color) { edited(0, color, -1); });
    break;
  case ControlSpec::Heading: break;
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
  for (int column : {0, 2, 4}) grid->setColumnMinimumWidth(column, 5);
  grid->setColumnStretch(3, 1);
  return grid;
}

void addGridRow(QGridLayout* grid, bool sectioned, int row, const ControlSpec& spec, QWidget* control,
                QWidget* parent) {
  if (spec.kind == ControlSpec::Heading) {
    grid->addWidget(control, row, 0, 1, sectioned ? 5 : 2);
    return;
  }
  const int captionColumn = sectioned ? 1 : 0;
  if (spec.caption) grid->addWidget(new ToolboxLabel(translated(spec.caption), parent), row, captionColumn);
  grid->addWidget(control, row, captionColumn + (sectioned ? 2 : 1));
}

QLayout* layoutRows(BodyLayout layout, const std::vector<const ControlSpec*>& specs,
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
      row->addWidget(new ToolboxLabel(translated(specs[i]->caption), parent));
      row->addWidget(controls[i]);
    }
    row->addStretch();
    return row;
  }
  case BodyLayout::Grid:
  case BodyLayout::Sectioned: {
    const bool sectioned = layout == BodyLayout::Sectioned;
    QGridLayout* grid = sectioned ? makeSectionedGrid() : makePlainGrid();
    for (std::size_t i = 0; i < controls.size(); ++i) addGridRow(grid, sectioned, int(i), *specs[i], controls[i], parent);
    return grid;
  }
  }
  return nullptr;
}

}  // namespace mtr::ui::common
