/*
 * Builds the path of a mask outline in two steps: the mask's handles are first reduced to anchors
 * with relative control offsets, then consecutive anchors are joined into segments. The second
 * step needs no mask, only the anchors.
 */
#include "app/render/maskoutline.h"

#include "app/items/abstractmaskhandle.h"
#include "app/items/dualcontrolmaskhandle.h"
#include "app/items/mask.h"
#include "app/items/monocontrolmaskhandle.h"

namespace mtr::app {

namespace {

void addSegment(QPainterPath& path, const MaskOutlinePoint& from, const MaskOutlinePoint& to) {
  if (from.corner && to.corner) {
    path.lineTo(to.position);
    return;
  }
  // A corner's offsets stay at zero unless a caller sets them, so its control point falls on the
  // corner itself and only the other end bends the curve.
  path.cubicTo(from.position + from.outgoing, to.position + to.incoming, to.position);
}

}  // namespace

QPainterPath maskOutlinePath(const std::vector<MaskOutlinePoint>& points, bool closed) {
  if (points.empty()) return QPainterPath();
  QPainterPath path(points.front().position);
  for (std::size_t i = 1; i < points.size(); ++i) addSegment(path, points[i - 1], points[i]);
  if (closed) addSegment(path, points.back(), points.front());
  return path;
}

std::vector<MaskOutlinePoint> maskOutlinePoints(const Mask& mask) {
  std::vector<MaskOutlinePoint> points;
  points.reserve(mask.handleCount());
  for (const MaskHandlePtr& handle : mask) {
    MaskOutlinePoint point;
    point.position = handle->position();
    // A single control serves both segments of the point.
    if (handle->type() == AbstractMaskHandle::kMonoControl) {
      if (const auto* mono = dynamic_cast<const MonoControlMaskHandle*>(handle.get())) {
        // The same offset goes to both sides, unmirrored: a point at (10, 10) with control (5, 0)
        // pulls both segments towards (15, 10).
        point.incoming = point.outgoing = mono->controlPosition();
        point.corner = false;
      }
    } else if (handle->type() == AbstractMaskHandle::kDualControl) {
      if (const auto* dual = dynamic_cast<const DualControlMaskHandle*>(handle.get())) {
        point.incoming = dual->leftControlPosition();
        point.outgoing = dual->rightControlPosition();
        point.corner = false;
      }
    }
    points.push_back(point);
  }
  return points;
}

}  // namespace mtr::app
