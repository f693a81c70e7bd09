/*
 * Joins a spectrum slider and a degree box into one hue editor. The box covers 0 to 360 and the
 * slider the same span in thousandths, 0 to 360000. Both start from the value given to the
 * constructor, and realpair then receives the pair. The slots turn user actions into realpair
 * calls, and value() reads the box.
 */
#include "ui/widgets/huespinslider.h"

#include "ui/widgets/hueslider.h"
#include "ui/widgets/realpair.h"

namespace mtr::ui::common {

struct HueSpinSlider::HueSpinSliderImpl {
  HueSlider* slider = nullptr;
  DoubleSpinBox* box = nullptr;
};

HueSpinSlider::HueSpinSlider(double value, int mode, QWidget* parent) : QWidget(parent), d(new HueSpinSliderImpl) {
  registerCacheTypeMetaType();
  d->slider = new HueSlider(realpair::toThousandths(value), mode, this);
  // Must match the box's limits times 1000: 90.5 degrees is 90500 on the slider.
  d->slider->setRange(0, 360000);
  // The slider starts where the box does, not at 0.
  d->slider->setValueQuietly(realpair::toThousandths(value));
  d->box = new DoubleSpinBox(value, 0, 360, 0.01, 1.0, 5.0, this);
  d->box->setSingleStep(0.01);
  // Character 176 is the degree sign, given by number so that the source needs no special
  // character.
  d->box->setSuffix(QString(QChar(176)));
  realpair::connectAndLayOut(this, d->slider, d->box);
}

HueSpinSlider::~HueSpinSlider() { delete d; }

void HueSpinSlider::setValue(double value) { realpair::setValue(d->slider, d->box, value); }
double HueSpinSlider::value() const { return d->box->value(); }
HueSlider* HueSpinSlider::slider() const { return d->slider; }
DoubleSpinBox* HueSpinSlider::spinBox() const { return d->box; }

void HueSpinSlider::SlotSliderClicked(bool updateFull) { realpair::clicked(this, d->slider, d->box, updateFull); }
// Forwards with updateFull off, for callers that have no flag to give.
void HueSpinSlider::SlotSliderClicked() { SlotSliderClicked(false); }
void HueSpinSlider::SlotSliderDragging(int value) { realpair::dragging(this, d->box, value); }
void HueSpinSlider::SlotSliderChangedUpdate() { realpair::released(this, d->box); }
void HueSpinSlider::SlotDoubleSpinBoxChanged(double value) { realpair::boxChanged(this, d->slider, value); }
// Announces only the interim cache type, without the hue.
void HueSpinSlider::SlotSpinBoxEditingFinished() { emit SignalInvalidateCache(CacheTypeInterim); }

}  // namespace mtr::ui::common
