// Cursors of the canvas's shaping handles.

#include <QPainter>
#include <QPainterPath>

#include <cstdio>

#include "pictures.h"

namespace {

using namespace pictures;

// An arrow pointer whose tip is the hot spot, with a four-way arrow beside
// it: the handle under it moves with the pointer.
QImage drawMoveCursor(const PictureRequest& request) {
  if (!request.hotSpot) {
    std::fprintf(stderr, "%s: the move cursor needs its hot spot\n", qPrintable(request.resourcePath));
    return {};
  }
  QImage image = blankPicture(request);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(QPointF(*request.hotSpot) + QPointF(0.5, 0.5));
  const QPen edge(palette::black, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);

  QPainterPath arrow;
  arrow.moveTo(0, 0);
  arrow.lineTo(0, 15);
  arrow.lineTo(4, 11.5);
  arrow.lineTo(6.5, 17);
  arrow.lineTo(9, 16);
  arrow.lineTo(6.5, 10.5);
  arrow.lineTo(11, 10.5);
  arrow.closeSubpath();
  p.setPen(edge);
  p.setBrush(palette::white);
  p.drawPath(arrow);

  // The four-way arrow, centred below right of the pointer.
  const QPointF c(20, 20);
  const double reach = 8.5;
  const double head = 3.2;
  QPainterPath cross;
  for (int i = 0; i < 4; ++i) {
    QTransform turn;
    turn.translate(c.x(), c.y());
    turn.rotate(90.0 * i);
    QPainterPath one;
    one.moveTo(-1.2, 0);
    one.lineTo(-1.2, -reach + head);
    one.lineTo(-head, -reach + head);
    one.lineTo(0, -reach);
    one.lineTo(head, -reach + head);
    one.lineTo(1.2, -reach + head);
    one.lineTo(1.2, 0);
    one.closeSubpath();
    cross = cross.united(turn.map(one));
  }
  QPainterPath hub;
  hub.addRect(QRectF(c.x() - 1.2, c.y() - 1.2, 2.4, 2.4));
  cross = cross.united(hub);
  p.setPen(QPen(palette::white, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(cross);
  p.setPen(Qt::NoPen);
  p.setBrush(palette::black);
  p.drawPath(cross);
  return image;
}
PICTURE_DRAW(movecursor, drawMoveCursor);

}  // namespace
