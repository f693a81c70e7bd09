#include "ui/widgets/spinbox.h"

#include <QMouseEvent>
#include <QSpinBox>

#include "ui/widgets/signalblocker.h"
#include "ui/widgets/spinboxshell.h"
#include "ui/widgets/toolbutton.h"

namespace mtr::ui::common {

struct SpinBox::SpinBoxImpl {
  int defaultValue = 0;
  int lastValue = 0;  // the value last reported or set
  QSpinBox* editor = nullptr;
  SpinShell shell;
};

SpinBox::SpinBox(int value, int minimum, int maximum, QWidget* parent) : QWidget(parent), d(new SpinBoxImpl) {
  d->defaultValue = value;
  d->lastValue = value;
  d->editor = new QSpinBox(this);
  d->editor->setRange(minimum, maximum);
  d->editor->setValue(value);
  d->shell = buildSpinShell(this, d->editor);
  // Return makes Qt announce the unchanged value once more; a change is
  // reported only when there is one.
  connect(d->editor, &QSpinBox::valueChanged, this, [this](int v) {
    if (v == d->lastValue) return;
    d->lastValue = v;
    emit SignalValueChanged(v);
  });
  connect(d->editor, &QSpinBox::editingFinished, this, &SpinBox::SignalEditingFinished);
}

SpinBox::~SpinBox() {
  // The editor finishes its edit when it loses the focus during the base
  // class's teardown; this half-destroyed box must not pass it on.
  d->editor->disconnect(this);
  delete d;
}

void SpinBox::setValue(int value) {
  SignalBlocker blocker(d->editor);
  d->editor->setValue(value);
  d->lastValue = d->editor->value();
}

int SpinBox::value() const { return d->editor->value(); }

void SpinBox::setSuffix(const QString& suffix) {
  SignalBlocker blocker(d->editor);
  d->editor->setSuffix(suffix);
}

QSpinBox* SpinBox::editor() const { return d->editor; }

void SpinBox::SlotKeyPressed(QKeyEvent* event) { QWidget::keyPressEvent(event); }

bool SpinBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == d->editor && event->type() == QEvent::Wheel) return true;
  return QWidget::eventFilter(watched, event);
}

void SpinBox::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) d->editor->setValue(d->defaultValue);
  QWidget::mousePressEvent(event);
}

void SpinBox::paintEvent(QPaintEvent*) { paintSpinShell(this); }

}  // namespace mtr::ui::common
