#pragma once

#include <QWidget>

#include "ui/widgets/cachetype.h"

namespace mtr::ui::common {

class Dial;
class DoubleSpinBox;
class ToolButton;

// The angle editor: a dial, optional rotate-by-90-degree buttons and a
// DoubleSpinBox kept in step.
class DoubleSpinDial : public QWidget {
  Q_OBJECT
public:
  DoubleSpinDial(double minimum, double maximum, double value, bool showRotateButtons, QWidget* parent = nullptr,
                 bool showDial = true);
  ~DoubleSpinDial() override;

  void setValue(double value);
  double value() const;
  void setSuffix(const QString& suffix);
  Dial* dial() const;
  DoubleSpinBox* spinBox() const;
  ToolButton* rotateLeftButton() const;
  ToolButton* rotateRightButton() const;

  // The dial's integer value for an angle: 0.5 is added before scaling, so
  // an angle of 0 is 500.
  static int dialValue(double angle);

signals:
  void SignalDialUpdate(double, CacheType);
  void SignalInvalidateCache(CacheType);

public slots:
  void SlotDialDragging(int value);
  void SlotDialChanged();
  void SlotDoubleSpinBoxChanged(double value);
  void SlotSpinBoxEditingFinished();
  void SlotRotateLeft();
  void SlotRotateRight();

private:
  void showAngle(double angle);

  struct DoubleSpinDialImpl;
  DoubleSpinDialImpl* d;
};

}  // namespace mtr::ui::common
