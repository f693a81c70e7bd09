#pragma once

// The protocol of a slider in thousandths paired with a DoubleSpinBox, shared
// by DoubleSpinSlider and HueSpinSlider: the owner's slots forward here and
// the owner's own signals are emitted.

#include <QHBoxLayout>
#include <QKeyEvent>

#include <cmath>

#include "ui/widgets/doublespinbox.h"
#include "ui/widgets/signalblocker.h"
#include "ui/widgets/slider.h"

namespace mtr::ui::common::realpair {

// Thousandths, truncated towards zero: 2.01 lands on 2009, as 2.01 x 1000 is
// just below 2010 in double precision.
inline int toThousandths(double value) { return int(std::trunc(value * 1000.0)); }

template <class Owner>
void connectAndLayOut(Owner* owner, SliderBase* slider, DoubleSpinBox* box) {
  QObject::connect(box, &DoubleSpinBox::SignalValueChanged, owner, &Owner::SlotDoubleSpinBoxChanged);
  QObject::connect(box, &DoubleSpinBox::SignalEditingFinished, owner, &Owner::SlotSpinBoxEditingFinished);
  QObject::connect(slider, &QSlider::sliderPressed, owner, qOverload<>(&Owner::SlotSliderClicked));
  QObject::connect(slider, &QSlider::sliderMoved, owner, &Owner::SlotSliderDragging);
  QObject::connect(slider, &QSlider::sliderReleased, owner, &Owner::SlotSliderChangedUpdate);
  QObject::connect(slider, &SliderBase::SignalRightClicked, owner, qOverload<bool>(&Owner::SlotSliderClicked));
  QObject::connect(slider, &SliderBase::SignalKeyPressed, box, &DoubleSpinBox::SlotKeyPressed);
  auto* layout = new QHBoxLayout(owner);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  layout->addWidget(slider);
  layout->addWidget(box);
}

inline void setValue(SliderBase* slider, DoubleSpinBox* box, double value) {
  box->setValue(value);
  slider->setValueQuietly(toThousandths(value));
}

template <class Owner>
void boxChanged(Owner* owner, SliderBase* slider, double value) {
  slider->setValueQuietly(toThousandths(value));
  emit owner->SignalSliderUpdate(value, CacheTypeFinal);
}

template <class Owner>
void dragging(Owner* owner, DoubleSpinBox* box, int value) {
  // The box shows two decimals; the owner hears the unrounded thousandths.
  box->setValue(value / 1000.0);
  emit owner->SignalSliderUpdate(value / 1000.0, CacheTypeInterim);
}

template <class Owner>
void released(Owner* owner, DoubleSpinBox* box) {
  emit owner->SignalInvalidateCache(CacheTypeInterim);
  emit owner->SignalSliderUpdate(box->value(), CacheTypeFinal);
}

template <class Owner>
void clicked(Owner* owner, SliderBase* slider, DoubleSpinBox* box, bool updateFull) {
  const double value = slider->value() / 1000.0;
  box->setValue(value);
  emit owner->SignalInvalidateCache(CacheTypeInterim);
  emit owner->SignalSliderUpdate(value, updateFull ? CacheTypeFinal : CacheTypeInterim);
}

}  // namespace mtr::ui::common::realpair
