// The layer placement pictures: the arrows shown around the scale handle
// while the pointer is over it.

#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "pictures.h"

namespace {

using namespace pictures;

// draw:scalearrows: four arrows pointing out of the centre along the
// diagonals, leaving the middle free for the handle's square, with a dark
// rim so that they read on light photos too.
QImage drawScaleArrows(const PictureRequest& request) {
  QImage image = blankPicture(request);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  const double side = std::min(request.size.width(), request.size.height());
  const QPointF centre(request.size.width() / 2.0, request.size.height() / 2.0);
  const double inner = side * 0.24;
  const double outer = side * 0.47;
  const double head = side * 0.13;

  QPainterPath arrows;
  for (int i = 0; i < 4; ++i) {
    const double angle = M_PI / 4 + i * M_PI / 2;
    const QPointF dir(std::cos(angle), std::sin(angle));
    const QPointF normal(-dir.y(), dir.x());
    const QPointF from = centre + dir * inner;
    const QPointF tip = centre + dir * outer;
    arrows.moveTo(from);
    arrows.lineTo(tip);
    arrows.moveTo(tip - dir * head + normal * head * 0.7);
    arrows.lineTo(tip);
    arrows.lineTo(tip - dir * head - normal * head * 0.7);
  }
  p.setPen(QPen(QColor(0, 0, 0, 140), 4.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(arrows);
  p.setPen(QPen(palette::lime, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(arrows);
  return image;
}
PICTURE_DRAW(scalearrows, drawScaleArrows);

}  // namespace
