#pragma once

#include <QWidget>

class QKeyEvent;
class QSpinBox;

namespace mtr::ui::common {

// The integer number field: arrows at both ends, no wheel, a right press on
// its frame or arrows restores the construction value.
class SpinBox : public QWidget {
  Q_OBJECT
public:
  SpinBox(int value, int minimum, int maximum, QWidget* parent = nullptr);
  ~SpinBox() override;

  void setValue(int value);
  int value() const;
  void setSuffix(const QString& suffix);
  QSpinBox* editor() const;

signals:
  void SignalValueChanged(int);
  void SignalEditingFinished();

public slots:
  void SlotKeyPressed(QKeyEvent* event);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  struct SpinBoxImpl;
  SpinBoxImpl* d;
};

}  // namespace mtr::ui::common
