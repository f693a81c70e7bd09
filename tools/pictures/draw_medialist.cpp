// The photo list rows' placeholders: a yellow warning triangle for a photo
// whose file is missing, a red disc for one that cannot be loaded; both with
// a white-on-colour exclamation mark, on the row's dark square.

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "pictures.h"

namespace {

using namespace pictures;

void drawExclamation(QPainter& p, const QPointF& top, double height, const QColor& color) {
  const double w = height * 0.18;
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawRoundedRect(QRectF(top.x() - w / 2, top.y(), w, height * 0.62), w / 2, w / 2);
  p.drawEllipse(QPointF(top.x(), top.y() + height * 0.86), w * 0.6, w * 0.6);
}

// draw:rowplaceholder:offline | draw:rowplaceholder:error
QImage drawRowPlaceholder(const PictureRequest& request) {
  const QString kind = request.arguments.value(0);
  if (kind != QLatin1String("offline") && kind != QLatin1String("error")) return QImage();
  QImage image = blankPicture(request);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  const double s = std::min(request.size.width(), request.size.height()) / 60.0;
  p.scale(s, s);
  p.fillRect(QRectF(0, 0, 60, 60), QColor(40, 40, 40));
  if (kind == QLatin1String("offline")) {
    QPainterPath triangle;
    triangle.moveTo(30, 9);
    triangle.lineTo(53, 50);
    triangle.lineTo(7, 50);
    triangle.closeSubpath();
    p.setPen(QPen(palette::yellow, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(palette::yellow);
    p.drawPath(triangle);
    drawExclamation(p, QPointF(30, 21), 26, QColor(40, 40, 40));
  } else {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(214, 48, 49));
    p.drawEllipse(QPointF(30, 30), 21, 21);
    drawExclamation(p, QPointF(30, 16), 28, palette::white);
  }
  return image;
}
PICTURE_DRAW(rowplaceholder, drawRowPlaceholder);

}  // namespace
