// The effect panels' pictures: the vignette presets' toggle marks and the
// shadow-cast shapes.

#include <QPainter>
#include <QPainterPath>

#include "pictures.h"

namespace {

using namespace pictures;

// draw:toggle:off|on: a ring; the chosen preset's ring holds a green dot.
QImage drawToggle(const PictureRequest& request) {
  QImage image = blankPicture(request);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF ring = QRectF(QPointF(0, 0), QSizeF(request.size)).adjusted(2.5, 2.5, -2.5, -2.5);
  p.setPen(QPen(QColor(200, 200, 200), 1.5));
  p.setBrush(QColor(40, 40, 40));
  p.drawEllipse(ring);
  if (request.arguments.value(0) == QLatin1String("on")) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(110, 190, 60));
    p.drawEllipse(ring.adjusted(3, 3, -3, -3));
  }
  return image;
}
PICTURE_DRAW(toggle, drawToggle);

// draw:shadow:right|left|drop|forward: a standing figure in light grey and
// its shadow in dark grey: cast to the right or left along the ground,
// dropped behind it, or falling forward toward the viewer.
QImage drawShadow(const PictureRequest& request) {
  QImage image = blankPicture(request);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const double w = request.size.width();
  const double h = request.size.height();
  const QString kind = request.arguments.value(0);
  QPolygonF shadow;
  const double footY = h * 0.85;
  const double left = w * 0.4;
  const double right = w * 0.6;
  if (kind == QLatin1String("right")) shadow << QPointF(left, footY) << QPointF(right, footY) << QPointF(w * 0.98, h * 0.6) << QPointF(w * 0.8, h * 0.6);
  else if (kind == QLatin1String("left")) shadow << QPointF(right, footY) << QPointF(left, footY) << QPointF(w * 0.02, h * 0.6) << QPointF(w * 0.2, h * 0.6);
  else if (kind == QLatin1String("drop")) shadow << QPointF(left + w * 0.08, h * 0.2) << QPointF(right + w * 0.08, h * 0.2) << QPointF(right + w * 0.08, footY + h * 0.06) << QPointF(left + w * 0.08, footY + h * 0.06);
  else shadow << QPointF(left, footY) << QPointF(right, footY) << QPointF(w * 0.8, h * 0.99) << QPointF(w * 0.2, h * 0.99);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(70, 70, 70));
  p.drawPolygon(shadow);
  p.setBrush(QColor(210, 210, 210));
  p.drawEllipse(QPointF(w * 0.5, h * 0.22), w * 0.08, w * 0.08);
  p.drawRoundedRect(QRectF(left, h * 0.32, right - left, footY - h * 0.32), 2, 2);
  return image;
}
PICTURE_DRAW(shadow, drawShadow);

}  // namespace
