// Pictures of the export dialogs.

#include <QPainter>
#include <QPainterPath>

#include "pictures.h"

namespace {

using namespace pictures;

// A finished export: a white tick in a lime disc, filling the picture.
QImage drawCircleOk(const PictureRequest& request) {
  QImage image = blankPicture(request.size);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal side = qMin(request.size.width(), request.size.height());
  const QRectF disc((request.size.width() - side) / 2 + 1, (request.size.height() - side) / 2 + 1, side - 2,
                    side - 2);
  p.setPen(Qt::NoPen);
  p.setBrush(palette::lime);
  p.drawEllipse(disc);
  QPainterPath tick;
  tick.moveTo(disc.left() + disc.width() * 0.27, disc.top() + disc.height() * 0.52);
  tick.lineTo(disc.left() + disc.width() * 0.43, disc.top() + disc.height() * 0.68);
  tick.lineTo(disc.left() + disc.width() * 0.74, disc.top() + disc.height() * 0.35);
  p.setPen(QPen(palette::white, side * 0.11, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(tick);
  return image;
}
PICTURE_DRAW(circleok, drawCircleOk);

}  // namespace
