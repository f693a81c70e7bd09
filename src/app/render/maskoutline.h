#pragma once

#include <QPainterPath>
#include <QPointF>

#include <vector>

namespace mtr::app {

class Mask;

// One anchor of a mask outline as the path sees it. Controls are offsets from
// the position: `incoming` shapes the segment arriving at the point,
// `outgoing` the one leaving it.
struct MaskOutlinePoint {
  QPointF position;
  QPointF incoming;
  QPointF outgoing;
  // A point without controls; a segment between two of them is a line.
  bool corner = true;
};

// The outline the canvas draws and the render fills: from the first point
// through every following one, and back to the first when closed. A segment
// is a straight line between two corners and a cubic curve wherever a
// control point takes part. Empty for no points.
QPainterPath maskOutlinePath(const std::vector<MaskOutlinePoint>& points, bool closed);

// The mask's handles as outline points, in order.
std::vector<MaskOutlinePoint> maskOutlinePoints(const Mask& mask);

}  // namespace mtr::app
