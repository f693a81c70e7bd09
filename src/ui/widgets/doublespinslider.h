/*
 * Declares a value editor that deals in doubles on the outside and in integer thousandths on its
 * slider. Callers set and read the number through setValue() and value() and follow the user
 * through the two signals.
 */
#pragma once

#include <QWidget>

#include "ui/widgets/cachetype.h"

namespace mtr::ui::common {

class DoubleSpinBox;
class Slider;

// A Slider in thousandths and a DoubleSpinBox kept in step.
class DoubleSpinSlider : public QWidget {
  Q_OBJECT
public:
  DoubleSpinSlider(double minimum, double maximum, double value, double shiftStep, double singleStep,
                   double controlStep, QWidget* parent = nullptr);
  ~DoubleSpinSlider() override;

  void setValue(double value);
  double value() const;
  void setSuffix(const QString& suffix);
  Slider* slider() const;
  DoubleSpinBox* spinBox() const;

signals:
  void SignalSliderUpdate(double, CacheType);
  void SignalInvalidateCache(CacheType);

public slots:
  void SlotSliderClicked(bool updateFull);
  void SlotSliderClicked();
  // The value is the slider's own, in thousandths: 1250 stands for 1.25.
  void SlotSliderDragging(int value);
  void SlotSliderChangedUpdate();
  void SlotDoubleSpinBoxChanged(double value);
  void SlotSpinBoxEditingFinished();

private:
  struct DoubleSpinSliderImpl;
  // Owned: created in the constructor and deleted in the destructor.
  DoubleSpinSliderImpl* d;
};

}  // namespace mtr::ui::common
