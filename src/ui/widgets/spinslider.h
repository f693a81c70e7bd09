#pragma once

#include <QWidget>

#include "ui/widgets/cachetype.h"

namespace mtr::ui::common {

class Slider;
class SpinBox;

// A Slider and a SpinBox kept in step: interim values while the handle is
// held, final ones for every other change.
class SpinSlider : public QWidget {
  Q_OBJECT
public:
  SpinSlider(int minimum, int maximum, int value, QWidget* parent = nullptr);
  ~SpinSlider() override;

  void setValue(int value);
  int value() const;
  void setSuffix(const QString& suffix);
  Slider* slider() const;
  SpinBox* spinBox() const;

signals:
  void SignalSliderUpdate(int, CacheType);
  void SignalInvalidateCache(CacheType);

public slots:
  void SlotSliderClicked(bool updateFull);

private slots:
  void SlotSliderClicked();
  void SlotSliderDragging(int value);
  void SlotSpinBoxChanged(int value);
  void SlotSliderChangedUpdate();
  void SlotSpinBoxEditingFinished();

private:
  struct SpinSliderImpl;
  SpinSliderImpl* d;
};

}  // namespace mtr::ui::common
