/*
 * Turns QDial into a knob that follows the pointer's angle and paints itself. The mouse handlers
 * convert a position with valueAtPoint and store it as the slider position, which QDial clamps to
 * its range. With tracking off, a drag sends only sliderMoved, and the value itself is committed
 * on release, just before sliderReleased. paintEvent draws from the slider position, so the
 * pointer follows the drag ahead of the value.
 */
#include "ui/widgets/dial.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>

#include <cmath>

#include "ui/widgets/kitpainting.h"
#include "ui/widgets/signalblocker.h"

namespace mtr::ui::common {

namespace {
constexpr double kDialPi = 3.14159265358979323846;
}

Dial::Dial(int defaultValue, bool thousandths, QWidget* parent)
    : QDial(parent), m_defaultValue(defaultValue), m_thousandths(thousandths) {
  setTracking(false);
  setAttribute(Qt::WA_Hover);
}

// Measures the angle from the centre with y growing downwards, so atan needs a quarter turn added
// on the right half and three quarters on the left. A point 16 left of and 16 below the centre
// gives atan(-1), -45 degrees, plus 270: 225. Fractions are cut off, not rounded.
int Dial::valueAtPoint(const QPointF& point) const {
  const double dx = point.x() - width() * 0.5;
  const double dy = point.y() - height() * 0.5;
  double angle;
  // Nearly vertical, the division would blow up, so the angle is set outright: 180 degrees below
  // the centre, 0 above it or exactly on it.
  if (std::fabs(dx) < 0.1) angle = dy > 0 ? kDialPi : 0.0;
  else angle = std::atan(dy / dx) + (dx < 0 ? 3 * kDialPi / 2 : kDialPi / 2);
  double degrees = angle / (kDialPi / 180.0);
  if (m_thousandths) degrees *= 1000.0;
  return int(degrees);
}

void Dial::mousePressEvent(QMouseEvent* event) {
  // A dial with an empty range cannot turn, and a press while another button is held starts no
  // drag.
  if (minimum() == maximum() || event->button() != Qt::LeftButton || event->buttons() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  event->accept();
  // Set before the slider counts as down, so the press itself sends sliderPressed but no
  // sliderMoved.
  setSliderPosition(valueAtPoint(event->position()));
  setSliderDown(true);
}

void Dial::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) {
    event->ignore();
    return;
  }
  event->accept();
  setSliderPosition(valueAtPoint(event->position()));
}

void Dial::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    setValue(m_defaultValue);
    return;
  }
  event->accept();
  setSliderPosition(valueAtPoint(event->position()));
  if (isSliderDown()) {
    // Commit the new angle before announcing the release, so the owner hears
    // one final value and it is the new one; Qt would announce the release
    // with the old value and commit afterwards.
    {
      SignalBlocker blocker(this);
      setValue(sliderPosition());
    }
    update();
  }
  setSliderDown(false);
}

// Leaves the wheel to the parent, so scrolling over the knob does not change its value.
void Dial::wheelEvent(QWheelEvent* event) { event->ignore(); }

void Dial::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const int w = width(), h = height();
  const double r = qMin(w, h) / 2.0;
  const int side = int(2 * r - 2 * (r / 6) - 2);
  const int left = int((w - 2 * r) / 2 + r / 6 + 1);
  const int top = int((h - 2 * r) / 2 + r / 6 + 1);
  const QRect disc(left, top, side, side);
  painter.setPen(Qt::NoPen);
  if (isEnabled()) {
    QLinearGradient gradient(0, 0, 0, h);
    gradient.setColorAt(0.2, QColor(26, 26, 26));
    gradient.setColorAt(1, QColor(37, 37, 37));
    painter.setBrush(gradient);
  } else {
    painter.setBrush(QColor(49, 49, 49));
  }
  painter.drawEllipse(disc);
  painter.setBrush(Qt::NoBrush);
  // The keyboard's place: the knob's rim turns blue.
  painter.setPen(showsKeyboardFocus(this) ? focusFrameColour() : QColor(77, 77, 77));
  painter.drawEllipse(disc);

  const int radius = qMin(w, h) / 2;
  const int big = qMin(qMax(4, radius / 6), radius / 2);
  const int length = qMax(5, radius - big - 5);
  const int back = length / 2;
  const double span = double(maximum()) - minimum();
  const double position = double(sliderPosition()) - minimum();
  double a;
  // An empty range would divide by zero, so the pointer just hangs straight down.
  if (span == 0) a = kDialPi / 2;
  else if (wrapping()) a = 3 * kDialPi / 2 - 2 * kDialPi * position / span;
  else a = (8 * kDialPi - 10 * kDialPi * position / span) / 6;
  const double cx = w / 2 + 0.5, cy = h / 2 + 0.5;
  const QPointF p0(cx - length * std::cos(a), cy + length * std::sin(a));
  // The two rear corners sit 150 degrees either side of the tip at half its length.
  const QPointF p1(cx - back * std::cos(a + 5 * kDialPi / 6), cy + back * std::sin(a + 5 * kDialPi / 6));
  const QPointF p2(cx - back * std::cos(a - 5 * kDialPi / 6), cy + back * std::sin(a - 5 * kDialPi / 6));
  const bool hovered = isEnabled() && testAttribute(Qt::WA_UnderMouse);
  painter.setPen(Qt::NoPen);
  painter.setBrush(hovered ? QColor(98, 98, 98) : QColor(55, 55, 55));
  painter.drawPolygon(QPolygonF({p0, p1, p2}));

  // Light and dark edges by the pointer's direction, as if lit from the top
  // left.
  const QPointF centre(w / 2.0, h / 2.0);
  // The pointer's direction in degrees: 0 is left, 90 up and 180 right. Downward directions run on
  // to 270 or below 0, which is why the first test below joins both ends.
  double g;
  if (centre.x() == p0.x()) {
    g = centre.y() < p0.y() ? 270 : 90;
  } else {
    const QPointF& leftPoint = centre.x() < p0.x() ? centre : p0;
    const QPointF& rightPoint = centre.x() < p0.x() ? p0 : centre;
    const double slope = -(rightPoint.y() - leftPoint.y()) / (rightPoint.x() - leftPoint.x());
    const double degrees = std::atan(slope) * 180.0 / kDialPi;
    g = centre.x() < p0.x() ? 180 - degrees : -degrees;
  }
  const QColor light(83, 83, 83), dark(60, 60, 60);
  QColor e20, e12, e01;  // edges p2-p0, p1-p2, p0-p1
  if (g <= 0 || g > 200) { e20 = light; e12 = light; e01 = dark; }
  else if (g < 45) { e20 = light; e12 = dark; e01 = dark; }
  else if (g < 135) { e20 = dark; e12 = dark; e01 = light; }
  else { e20 = dark; e12 = light; e01 = light; }
  painter.setBrush(Qt::NoBrush);
  painter.setPen(e20);
  painter.drawLine(p2, p0);
  painter.setPen(e12);
  painter.drawLine(p1, p2);
  painter.setPen(e01);
  painter.drawLine(p0, p1);
}

}  // namespace mtr::ui::common
