#pragma once

#include <QDial>

namespace mtr::ui::common {

// A round knob drawn in code: the minimum at twelve o'clock, clockwise.
// A right-button release restores the construction value.
class Dial : public QDial {
  Q_OBJECT
public:
  Dial(int defaultValue, bool thousandths, QWidget* parent = nullptr);

  // The value a pointer at `point` (widget coordinates) points to, before
  // the range is applied: degrees from twelve o'clock, clockwise, in
  // thousandths when the dial was made so.
  int valueAtPoint(const QPointF& point) const;

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  int m_defaultValue;
  bool m_thousandths;
};

}  // namespace mtr::ui::common
