/*
 * Joins an integer slider and a decimal spin box into one value editor. The constructor builds
 * both from the same real value, the slider's copy converted to thousandths, and then hands them
 * to realpair. Most slots pass a user action on to a realpair function together with the control
 * it concerns, so the pairing logic is not kept here. value() reads the box, not the slider.
 */
#include "ui/widgets/doublespinslider.h"

#include "ui/widgets/realpair.h"

namespace mtr::ui::common {

struct DoubleSpinSlider::DoubleSpinSliderImpl {
  double minimum = 0;
  double maximum = 0;
  Slider* slider = nullptr;
  DoubleSpinBox* box = nullptr;
};

DoubleSpinSlider::DoubleSpinSlider(double minimum, double maximum, double value, double shiftStep,
                                   double singleStep, double controlStep, QWidget* parent)
    : QWidget(parent), d(new DoubleSpinSliderImpl) {
  registerCacheTypeMetaType();
  using realpair::toThousandths;
  d->minimum = minimum;
  d->maximum = maximum;
  d->slider = new Slider(toThousandths(value), toThousandths(minimum), toThousandths(maximum), this);
  d->box = new DoubleSpinBox(value, minimum, maximum, shiftStep, singleStep, controlStep, this);
  // Comes last because it is handed both finished controls.
  realpair::connectAndLayOut(this, d->slider, d->box);
}

DoubleSpinSlider::~DoubleSpinSlider() { delete d; }

void DoubleSpinSlider::setValue(double value) { realpair::setValue(d->slider, d->box, value); }
double DoubleSpinSlider::value() const { return d->box->value(); }
void DoubleSpinSlider::setSuffix(const QString& suffix) { d->box->setSuffix(suffix); }
Slider* DoubleSpinSlider::slider() const { return d->slider; }
DoubleSpinBox* DoubleSpinSlider::spinBox() const { return d->box; }

void DoubleSpinSlider::SlotSliderClicked(bool updateFull) { realpair::clicked(this, d->slider, d->box, updateFull); }
void DoubleSpinSlider::SlotSliderClicked() { SlotSliderClicked(false); }
void DoubleSpinSlider::SlotSliderDragging(int value) { realpair::dragging(this, d->box, value); }
void DoubleSpinSlider::SlotSliderChangedUpdate() { realpair::released(this, d->box); }
void DoubleSpinSlider::SlotDoubleSpinBoxChanged(double value) { realpair::boxChanged(this, d->slider, value); }
// Carries no number, only the interim cache type; a listener that needs the value reads it through
// value().
void DoubleSpinSlider::SlotSpinBoxEditingFinished() { emit SignalInvalidateCache(CacheTypeInterim); }

}  // namespace mtr::ui::common
