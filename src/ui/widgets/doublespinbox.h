#pragma once

#include <QWidget>

#include "ui/widgets/cachetype.h"

class QDoubleSpinBox;
class QKeyEvent;

namespace mtr::ui::common {

// The real number field: arrows at both ends, modifier-dependent key steps
// (Shift wins over Control), no wheel, a right press on its frame or arrows
// restores the construction value. Two decimals.
class DoubleSpinBox : public QWidget {
  Q_OBJECT
public:
  DoubleSpinBox(double value, double minimum, double maximum, double shiftStep, double singleStep,
                double controlStep, QWidget* parent = nullptr);
  ~DoubleSpinBox() override;

  void setValue(double value);
  double value() const;
  void setSingleStep(double step);
  void setSuffix(const QString& suffix);
  void setWrapping(bool wrapping);
  QDoubleSpinBox* editor() const;

signals:
  void SignalValueChanged(double);
  void SignalEditingFinished();
  void SignalSpinBoxUpdate(double, CacheType);
  void SignalInvalidateCache(CacheType);

public slots:
  void SlotDoubleSpinBoxChanged(double value);
  void SlotSpinBoxEditingFinished();
  void SlotKeyPressed(QKeyEvent* event);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  struct DoubleSpinBoxImpl;
  DoubleSpinBoxImpl* d;
};

}  // namespace mtr::ui::common
