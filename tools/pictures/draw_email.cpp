// The e-mail dialog's outcome badges: a lime disc with a white tick for a
// sent message, a red disc with a white bar for a failure, each with a dark
// rim that keeps it apart from the dialog's grey.

#include <QPainter>
#include <QPainterPath>

#include "pictures.h"

namespace {

using pictures::PictureRequest;

const QColor kFailureRed(214, 58, 48);

QImage drawBadge(const PictureRequest& request, const QColor& fill, bool tick) {
  QImage image = pictures::blankPicture(request);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(QPointF(0, 0), QSizeF(request.size)).adjusted(2, 2, -2, -2);
  p.setPen(QPen(pictures::palette::outline, 2));
  p.setBrush(fill);
  p.drawEllipse(box);
  const qreal s = box.width();
  const QPointF o = box.topLeft();
  QPen mark(pictures::palette::white, s * 0.12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(mark);
  p.setBrush(Qt::NoBrush);
  if (tick) {
    QPainterPath path(o + QPointF(s * 0.27, s * 0.52));
    path.lineTo(o + QPointF(s * 0.44, s * 0.68));
    path.lineTo(o + QPointF(s * 0.73, s * 0.35));
    p.drawPath(path);
  } else {
    p.drawLine(o + QPointF(s * 0.28, s * 0.5), o + QPointF(s * 0.72, s * 0.5));
  }
  return image;
}

QImage drawCircleOk(const PictureRequest& request) { return drawBadge(request, pictures::palette::lime, true); }
QImage drawCircleStop(const PictureRequest& request) { return drawBadge(request, kFailureRed, false); }

}  // namespace

PICTURE_DRAW(circleok, drawCircleOk);
PICTURE_DRAW(circlestop, drawCircleStop);
