/*
 * Keeps a slider and a number box on one value and tells listeners whether each change is interim
 * or final. A change in one control is first written to the other, then sent out once as
 * SignalSliderUpdate. SpinBox::setValue blocks its editor's signals, so copying a slider value
 * into the box does not come back as a box change. Dragging sends interim values, and the release
 * sends the final one.
 */
#include "ui/widgets/spinslider.h"

#include <QHBoxLayout>
#include <QKeyEvent>

#include "ui/widgets/slider.h"
#include "ui/widgets/spinbox.h"

namespace mtr::ui::common {

struct SpinSlider::SpinSliderImpl {
  int minimum = 0;
  int maximum = 0;
  Slider* slider = nullptr;
  SpinBox* box = nullptr;
};

SpinSlider::SpinSlider(int minimum, int maximum, int value, QWidget* parent)
    : QWidget(parent), d(new SpinSliderImpl) {
  registerCacheTypeMetaType();
  d->minimum = minimum;
  d->maximum = maximum;
  d->slider = new Slider(value, minimum, maximum, this);
  d->box = new SpinBox(value, minimum, maximum, this);
  connect(d->box, &SpinBox::SignalValueChanged, this, &SpinSlider::SlotSpinBoxChanged);
  connect(d->box, &SpinBox::SignalEditingFinished, this, &SpinSlider::SlotSpinBoxEditingFinished);
  connect(d->slider, &QSlider::sliderPressed, this, qOverload<>(&SpinSlider::SlotSliderClicked));
  connect(d->slider, &QSlider::sliderReleased, this, &SpinSlider::SlotSliderChangedUpdate);
  connect(d->slider, &Slider::SignalRightClicked, this, qOverload<bool>(&SpinSlider::SlotSliderClicked));
  connect(d->slider, &QSlider::sliderMoved, this, &SpinSlider::SlotSliderDragging);
  connect(d->slider, &Slider::SignalKeyPressed, d->box, &SpinBox::SlotKeyPressed);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  layout->addWidget(d->slider);
  layout->addWidget(d->box);
}

SpinSlider::~SpinSlider() { delete d; }

void SpinSlider::setValue(int value) {
  d->box->setValue(value);
  d->slider->setValueQuietly(value);
}

int SpinSlider::value() const { return d->slider->value(); }

void SpinSlider::setSuffix(const QString& suffix) { d->box->setSuffix(suffix); }

Slider* SpinSlider::slider() const { return d->slider; }
SpinBox* SpinSlider::spinBox() const { return d->box; }

// The value sent is read back from the slider, so listeners get what the slider now holds.
void SpinSlider::SlotSpinBoxChanged(int value) {
  d->slider->setValueQuietly(value);
  emit SignalSliderUpdate(d->slider->value(), CacheTypeFinal);
}

void SpinSlider::SlotSliderDragging(int value) {
  d->box->setValue(value);
  emit SignalSliderUpdate(value, CacheTypeInterim);
}

// The box already holds the last dragged value. Interim results are invalidated before the final
// value goes out, so a listener can drop them first.
void SpinSlider::SlotSliderChangedUpdate() {
  emit SignalInvalidateCache(CacheTypeInterim);
  emit SignalSliderUpdate(d->box->value(), CacheTypeFinal);
}

// A plain press arrives here with false and counts as interim, since the release will send the
// final value. A right click passes its own flag.
void SpinSlider::SlotSliderClicked(bool updateFull) {
  d->box->setValue(d->slider->value());
  emit SignalInvalidateCache(CacheTypeInterim);
  emit SignalSliderUpdate(d->box->value(), updateFull ? CacheTypeFinal : CacheTypeInterim);
}

void SpinSlider::SlotSliderClicked() { SlotSliderClicked(false); }

void SpinSlider::SlotSpinBoxEditingFinished() { emit SignalInvalidateCache(CacheTypeInterim); }

}  // namespace mtr::ui::common
