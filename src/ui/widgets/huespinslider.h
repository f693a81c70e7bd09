#pragma once

#include <QWidget>

#include "ui/widgets/cachetype.h"

namespace mtr::ui::common {

class DoubleSpinBox;
class HueSlider;

// A hue angle in degrees, 0 to 360: a HueSlider in thousandths of a degree
// and a DoubleSpinBox kept in step.
class HueSpinSlider : public QWidget {
  Q_OBJECT
public:
  HueSpinSlider(double value, int mode, QWidget* parent = nullptr);
  ~HueSpinSlider() override;

  void setValue(double value);
  double value() const;
  HueSlider* slider() const;
  DoubleSpinBox* spinBox() const;

signals:
  void SignalSliderUpdate(double, CacheType);
  void SignalInvalidateCache(CacheType);

  // Public only so that the wiring shared with DoubleSpinSlider reaches them.
public slots:
  void SlotSliderClicked(bool updateFull);
  void SlotSliderClicked();
  void SlotSliderDragging(int value);
  void SlotDoubleSpinBoxChanged(double value);
  void SlotSliderChangedUpdate();
  void SlotSpinBoxEditingFinished();

private:
  struct HueSpinSliderImpl;
  HueSpinSliderImpl* d;
};

}  // namespace mtr::ui::common
