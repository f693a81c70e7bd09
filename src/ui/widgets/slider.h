#pragma once

#include <QPixmap>
#include <QSlider>

class QKeyEvent;

namespace mtr::ui::common {

// What the picture-drawn sliders share: the handle jumps under a left press,
// a right press restores the construction value, arrow keys are reported
// instead of stepping, and the wheel goes to the panel underneath.
class SliderBase : public QSlider {
  Q_OBJECT
public:
  void setValueQuietly(int value);

signals:
  void SignalRightClicked(bool);
  void SignalKeyPressed(QKeyEvent*);

protected:
  SliderBase(int defaultValue, QWidget* parent);
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  // The handle at its position in a groove of the widget's width.
  void drawHandle(QPainter& painter);

private:
  int m_defaultValue;
  QPixmap m_handle, m_handleOver, m_handleDisabled;
};

// The grey horizontal value slider.
class Slider : public SliderBase {
  Q_OBJECT
public:
  Slider(int value, int minimum, int maximum, QWidget* parent = nullptr);
  ~Slider() override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  struct SliderImpl;
  SliderImpl* d;
};

}  // namespace mtr::ui::common
