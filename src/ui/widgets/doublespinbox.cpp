#include "ui/widgets/doublespinbox.h"

#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QMouseEvent>

#include "ui/widgets/signalblocker.h"
#include "ui/widgets/spinboxshell.h"
#include "ui/widgets/toolbutton.h"

namespace mtr::ui::common {

struct DoubleSpinBox::DoubleSpinBoxImpl {
  double defaultValue = 0;
  double lastValue = 0;  // the value last reported or set
  double shiftStep = 0;
  double singleStep = 0;
  double controlStep = 0;
  QDoubleSpinBox* editor = nullptr;
  SpinShell shell;
};

DoubleSpinBox::DoubleSpinBox(double value, double minimum, double maximum, double shiftStep, double singleStep,
                             double controlStep, QWidget* parent)
    : QWidget(parent), d(new DoubleSpinBoxImpl) {
  registerCacheTypeMetaType();
  d->defaultValue = value;
  d->shiftStep = shiftStep;
  d->singleStep = singleStep;
  d->controlStep = controlStep;
  d->lastValue = value;
  d->editor = new QDoubleSpinBox(this);
  d->editor->setSingleStep(singleStep);
  d->editor->setRange(minimum, maximum);
  d->editor->setValue(value);
  d->shell = buildSpinShell(this, d->editor);
  // Return makes Qt announce the unchanged value once more; a change is
  // reported only when there is one.
  connect(d->editor, &QDoubleSpinBox::valueChanged, this, [this](double v) {
    if (v == d->lastValue) return;
    d->lastValue = v;
    SlotDoubleSpinBoxChanged(v);
    emit SignalValueChanged(v);
  });
  connect(d->editor, &QDoubleSpinBox::editingFinished, this, &DoubleSpinBox::SlotSpinBoxEditingFinished);
  connect(d->editor, &QDoubleSpinBox::editingFinished, this, &DoubleSpinBox::SignalEditingFinished);
}

DoubleSpinBox::~DoubleSpinBox() {
  // The editor loses the focus while the base class tears the widget down
  // and then finishes its edit: that must not reach this half-destroyed box.
  d->editor->disconnect(this);
  delete d;
}

void DoubleSpinBox::setValue(double value) {
  SignalBlocker blocker(d->editor);
  d->editor->setValue(value);
  d->lastValue = d->editor->value();
}

double DoubleSpinBox::value() const { return d->editor->value(); }

void DoubleSpinBox::setSingleStep(double step) { d->editor->setSingleStep(step); }

void DoubleSpinBox::setSuffix(const QString& suffix) {
  SignalBlocker blocker(d->editor);
  d->editor->setSuffix(suffix);
}

void DoubleSpinBox::setWrapping(bool wrapping) { d->editor->setWrapping(wrapping); }

QDoubleSpinBox* DoubleSpinBox::editor() const { return d->editor; }

void DoubleSpinBox::SlotDoubleSpinBoxChanged(double value) { emit SignalSpinBoxUpdate(value, CacheTypeFinal); }

void DoubleSpinBox::SlotSpinBoxEditingFinished() { emit SignalInvalidateCache(CacheTypeInterim); }

void DoubleSpinBox::SlotKeyPressed(QKeyEvent* event) { QWidget::keyPressEvent(event); }

bool DoubleSpinBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == d->editor) {
    if (event->type() == QEvent::Wheel) return true;
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      switch (key->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
        case Qt::Key_Right:
        case Qt::Key_Down: {
          // The step chosen here stays for the arrow buttons too, until the
          // next arrow key.
          double step = d->singleStep;
          if (key->modifiers() & Qt::ControlModifier) step = d->controlStep;
          if (key->modifiers() & Qt::ShiftModifier) step = d->shiftStep;
          d->editor->setSingleStep(step);
          // Qt would multiply the step by ten with Control held; here
          // Control picks its own step.
          key->setModifiers(key->modifiers() & ~Qt::ControlModifier);
          break;
        }
        case Qt::Key_Minus:
          if (d->editor->minimum() >= 0) key->ignore();
          break;
        default:
          break;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

void DoubleSpinBox::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) d->editor->setValue(d->defaultValue);
  QWidget::mousePressEvent(event);
}

void DoubleSpinBox::paintEvent(QPaintEvent*) { paintSpinShell(this); }

}  // namespace mtr::ui::common
