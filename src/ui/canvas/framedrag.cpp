/*
 * Turns mouse positions into axis locks and angles for frame drags. It keeps no state: the caller
 * holds the lock and the press values and passes them in at each step.
 */
#include "ui/canvas/framedrag.h"

#include <QApplication>
#include <QLineF>
#include <QMouseEvent>

namespace mtr::ui::common {

namespace {

// How far a Ctrl-drag goes before its direction picks the axis.
constexpr double kAxisLockDistance = 5.0;

}  // namespace

QPointF dragMousePosition(const QMouseEvent* event) { return QPointF(event->position().toPoint()); }

bool dragCtrlHeld() { return QApplication::keyboardModifiers() & Qt::ControlModifier; }

int nextAxisLock(int lock, const QPointF& mouse, const QPointF& press) {
  if (!dragCtrlHeld()) return AxisFree;
  const QLineF line(mouse, press);
  if (lock != AxisFree || line.length() <= kAxisLockDistance) return lock;
  const double angle = line.angle();
  // A line and its reverse fall in the same bands; exactly 45° counts as horizontal.
  const bool vertical = (angle > 225.0 && angle < 315.0) || (angle > 45.0 && angle < 135.0);
  return vertical ? AxisVertical : AxisHorizontal;
}

QPointF lockedMouse(int lock, const QPointF& mouse, const QPointF& press) {
  return QPointF(lock == AxisVertical ? press.x() : mouse.x(), lock == AxisHorizontal ? press.y() : mouse.y());
}

double dragAngle(const QPointF& press, const QPointF& mouse, const QPointF& centre, double pressAngle) {
  // QLineF angles grow counter-clockwise, so press minus mouse is a clockwise turn: from straight
  // above the centre to its right is 270 - 180 = 90.
  double a = QLineF(press, centre).angle() - QLineF(mouse, centre).angle() + pressAngle;
  if (a < 0.0) a += 360.0;
  if (a > 360.0) a -= 360.0;
  // 100 becomes int(122.5 / 45) * 45 = 90.
  if (dragCtrlHeld()) a = int((a + 22.5) / 45.0) * 45;
  return a;
}

}  // namespace mtr::ui::common
