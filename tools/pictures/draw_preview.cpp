// The single-image slot's placeholders: an empty picture frame with an arrow
// dropping into it, and the "offline" sign that invites a click.

#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "pictures.h"

namespace {

using namespace pictures;

// draw:dropplaceholder: a grey picture frame (a landscape with a sun and two
// hills) and an arrow curving down into it from the top right.
QImage drawDropPlaceholder(const PictureRequest& request) {
  QImage image = blankPicture(request);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  const double s = std::min(request.size.width(), request.size.height()) / 256.0;
  p.scale(s, s);
  const QColor grey(palette::midGrey.red(), palette::midGrey.green(), palette::midGrey.blue(), 200);

  const QRectF frame(40, 92, 150, 118);
  p.setPen(QPen(grey, 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(frame, 8, 8);
  p.setPen(Qt::NoPen);
  p.setBrush(grey);
  p.drawEllipse(QPointF(154, 126), 12, 12);
  QPainterPath hills;
  hills.moveTo(52, 198);
  hills.lineTo(92, 146);
  hills.lineTo(118, 176);
  hills.lineTo(138, 156);
  hills.lineTo(178, 198);
  hills.closeSubpath();
  p.drawPath(hills);

  QPainterPath arrow;
  arrow.moveTo(222, 40);
  arrow.cubicTo(190, 30, 130, 40, 122, 104);
  p.setPen(QPen(grey, 10, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(arrow);
  QPainterPath head;
  head.moveTo(100, 92);
  head.lineTo(122, 124);
  head.lineTo(144, 94);
  p.drawPath(head);
  return image;
}
PICTURE_DRAW(dropplaceholder, drawDropPlaceholder);

// draw:offlineplaceholder: a red prohibition sign above the words that the
// image is offline and that a click relinks it.
QImage drawOfflinePlaceholder(const PictureRequest& request) {
  QImage image = blankPicture(request);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  const double s = std::min(request.size.width(), request.size.height()) / 218.0;
  p.scale(s, s);
  const QColor red(214, 48, 49);

  const QPointF centre(109, 78);
  const double radius = 46;
  p.setPen(QPen(red, 12));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(centre, radius, radius);
  const double d = radius * std::cos(M_PI / 4);
  p.setPen(QPen(red, 12, Qt::SolidLine, Qt::FlatCap));
  p.drawLine(centre + QPointF(-d, -d), centre + QPointF(d, d));

  p.setPen(red);
  p.setFont(sansFont(22, QFont::Bold));
  p.drawText(QRectF(0, 136, 218, 30), Qt::AlignCenter, QStringLiteral("IMAGE OFFLINE"));
  p.setFont(sansFont(15));
  p.drawText(QRectF(0, 168, 218, 24), Qt::AlignCenter, QStringLiteral("Click to relink"));
  return image;
}
PICTURE_DRAW(offlineplaceholder, drawOfflinePlaceholder);

// draw:captionbacking: the dark, half-transparent tile behind the size caption,
// so that white text reads on any photo.
QImage drawCaptionBacking(const PictureRequest& request) {
  QImage image = blankPicture(request);
  image.fill(QColor(0, 0, 0, 160));
  return image;
}
PICTURE_DRAW(captionbacking, drawCaptionBacking);

}  // namespace
