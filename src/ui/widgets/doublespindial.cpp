/*
 * Joins a Dial and a DoubleSpinBox into one angle control, with optional buttons for quarter
 * turns. The box holds the angle in degrees and the dial holds thousandths of a degree with a half
 * degree offset. Whichever part the user changes updates the other with its signals blocked, then
 * one SignalDialUpdate goes out: interim during a drag, final otherwise. setValue changes both
 * parts silently, so the rotate slots emit the update themselves.
 */
#include "ui/widgets/doublespindial.h"

#include <QHBoxLayout>

#include <cmath>

#include "ui/base/theme.h"
#include "ui/widgets/dial.h"
#include "ui/widgets/doublespinbox.h"
#include "ui/widgets/signalblocker.h"
#include "ui/widgets/toolbutton.h"

namespace mtr::ui::common {

struct DoubleSpinDial::DoubleSpinDialImpl {
  double minimum = 0;
  double maximum = 0;
  Dial* dial = nullptr;
  DoubleSpinBox* box = nullptr;
  // Both rotate buttons stay null unless showRotateButtons was set, and their getters then return
  // null.
  ToolButton* rotateLeft = nullptr;
  ToolButton* rotateRight = nullptr;
};

// Adds half a degree and cuts to whole thousandths: 90 becomes 90500. The dial slots undo this
// with value / 1000.0 - 0.5, so the offset must change in all three places together.
int DoubleSpinDial::dialValue(double angle) { return int(std::trunc((angle + 0.5) * 1000.0)); }

DoubleSpinDial::DoubleSpinDial(double minimum, double maximum, double value, bool showRotateButtons,
                               QWidget* parent, bool showDial)
    : QWidget(parent), d(new DoubleSpinDialImpl) {
  registerCacheTypeMetaType();
  d->minimum = minimum;
  d->maximum = maximum;
  d->dial = new Dial(dialValue(value), true, this);
  d->dial->setFixedSize(64, 64);
  // The range has to come before the value, which QDial would otherwise clamp to its default
  // maximum of 99.
  d->dial->setRange(dialValue(minimum), dialValue(maximum));
  d->dial->setWrapping(true);
  d->dial->setValue(dialValue(value));
  d->box = new DoubleSpinBox(value, minimum, maximum, 0.01, 1.0, 5.0, this);
  // Replaces only the editor's current step. The first arrow key picks from the steps given above:
  // 0.01 with Shift, 5.0 with Control, 1.0 otherwise.
  d->box->setSingleStep(0.5);
  d->box->setWrapping(true);
  connect(d->box, &DoubleSpinBox::SignalValueChanged, this, &DoubleSpinDial::SlotDoubleSpinBoxChanged);
  connect(d->box, &DoubleSpinBox::SignalEditingFinished, this, &DoubleSpinDial::SlotSpinBoxEditingFinished);
  connect(d->dial, &QDial::valueChanged, this, &DoubleSpinDial::SlotDialChanged);
  // Dial commits a drag with valueChanged blocked, so this signal alone brings the final update
  // after a release. It also comes when the press and release left the value as it was.
  connect(d->dial, &QDial::sliderReleased, this, &DoubleSpinDial::SlotDialChanged);
  connect(d->dial, &QDial::sliderMoved, this, &DoubleSpinDial::SlotDialDragging);

  auto* inner = new QHBoxLayout;
  inner->setContentsMargins(0, 0, 0, 0);
  inner->setSpacing(0);
  if (showRotateButtons) {
    d->rotateLeft = new ToolButton(iconFromFile(":/Icons/ArrowLeft.png"), 0, this);
    d->rotateLeft->setToolTip(tr("Rotate 90 degrees anticlockwise"));
    connect(d->rotateLeft, &QAbstractButton::clicked, this, &DoubleSpinDial::SlotRotateLeft);
    d->rotateRight = new ToolButton(iconFromFile(":/Icons/ArrowRight.png"), 0, this);
    d->rotateRight->setToolTip(tr("Rotate 90 degrees clockwise"));
    connect(d->rotateRight, &QAbstractButton::clicked, this, &DoubleSpinDial::SlotRotateRight);
    inner->addWidget(d->rotateLeft);
    inner->addWidget(d->dial);
    inner->addWidget(d->rotateRight);
  } else {
    inner->addWidget(d->dial);
  }
  d->dial->setVisible(showDial);
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(10);
  outer->addStretch(1);
  outer->addLayout(inner);
  outer->addStretch(1);
  outer->addWidget(d->box);
}

DoubleSpinDial::~DoubleSpinDial() { delete d; }

void DoubleSpinDial::setValue(double value) {
  d->box->setValue(value);
  SignalBlocker blocker(d->dial);
  d->dial->setValue(dialValue(value));
}

double DoubleSpinDial::value() const { return d->box->value(); }
void DoubleSpinDial::setSuffix(const QString& suffix) { d->box->setSuffix(suffix); }
Dial* DoubleSpinDial::dial() const { return d->dial; }
DoubleSpinBox* DoubleSpinDial::spinBox() const { return d->box; }
ToolButton* DoubleSpinDial::rotateLeftButton() const { return d->rotateLeft; }
ToolButton* DoubleSpinDial::rotateRightButton() const { return d->rotateRight; }

// Leaves the dial alone, since the angle came from it. The box rounds to two decimals: dial value
// 45678 is sent out as 45.178 but shown as 45.18.
void DoubleSpinDial::showAngle(double angle) {
  SignalBlocker blocker(d->box);
  d->box->setValue(angle);
}

void DoubleSpinDial::SlotDoubleSpinBoxChanged(double value) {
  {
    // Without the blocker the dial's valueChanged would run SlotDialChanged and send a second
    // final update.
    SignalBlocker blocker(d->dial);
    d->dial->setValue(dialValue(value));
  }
  emit SignalDialUpdate(value, CacheTypeFinal);
}

void DoubleSpinDial::SlotDialDragging(int value) {
  // Uses the argument because dial->value() still holds the old value during a drag, tracking
  // being off.
  const double angle = value / 1000.0 - 0.5;
  showAngle(angle);
  emit SignalDialUpdate(angle, CacheTypeInterim);
}

void DoubleSpinDial::SlotDialChanged() {
  const double angle = d->dial->value() / 1000.0 - 0.5;
  showAngle(angle);
  emit SignalDialUpdate(angle, CacheTypeFinal);
}

// Goes to the next lower multiple of 90 rather than subtracting 90: 100 gives 90, 90 gives 0, and
// 0 wraps to 270. Fractions are dropped first, so 90.5 counts as 90.
void DoubleSpinDial::SlotRotateLeft() {
  const int a = int(d->box->value());
  int angle;
  if (a > 0 && a <= 90) angle = 0;
  else if (a > 90 && a <= 180) angle = 90;
  else if (a > 180 && a <= 270) angle = 180;
  else angle = 270;
  setValue(angle);
  emit SignalDialUpdate(angle, CacheTypeFinal);
}

// The mirror of SlotRotateLeft: 100 and 90 both give 180, and 270 or more wraps to 0.
void DoubleSpinDial::SlotRotateRight() {
  const int a = int(d->box->value());
  int angle;
  if (a >= 0 && a < 90) angle = 90;
  else if (a >= 90 && a < 180) angle = 180;
  else if (a >= 180 && a < 270) angle = 270;
  else angle = 0;
  setValue(angle);
  emit SignalDialUpdate(angle, CacheTypeFinal);
}

// Follows the end of an edit, by Return or loss of focus, even when the number did not change.
void DoubleSpinDial::SlotSpinBoxEditingFinished() { emit SignalInvalidateCache(CacheTypeInterim); }

}  // namespace mtr::ui::common
