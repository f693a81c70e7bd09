#pragma once

#include <QPointF>

class QMouseEvent;

namespace mtr::ui::common {

// The steps the frame drags of the canvas share: a layer's frame and a
// text's frame move, lock an axis and turn by the same rules.
enum DragAxisLock : int { AxisFree, AxisHorizontal, AxisVertical };

// The view position of a mouse event, in whole pixels as the view reports them.
QPointF dragMousePosition(const QMouseEvent* event);
bool dragCtrlHeld();
// Without Ctrl the axis is free. With Ctrl the first step longer than 5 px
// picks the axis by its direction, and the choice then holds.
int nextAxisLock(int lock, const QPointF& mouse, const QPointF& press);
// The mouse with the locked coordinate held at the press.
QPointF lockedMouse(int lock, const QPointF& mouse, const QPointF& press);
// The angle a rotate-handle drag gives: the turn from press to mouse about
// the centre added to the angle at the press, in 0..360, snapped to 45°
// steps with Ctrl.
double dragAngle(const QPointF& press, const QPointF& mouse, const QPointF& centre, double pressAngle);

}  // namespace mtr::ui::common
