// The main window's drawn pictures: the soft light that spreads from the
// ribbon's left end over the window, and the toolbox title bar's slices.

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include "pictures.h"

namespace {

using namespace pictures;

// A wide, flat ellipse of light centred near the logo, fading to nothing
// well before the picture's edges so that no seam shows where it ends.
QImage drawRibbonGlow(const PictureRequest& request) {
  QImage image = blankPicture(request);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal w = request.size.width();
  const qreal h = request.size.height();
  QRadialGradient glow(QPointF(0, 0), 1.0);
  glow.setCoordinateMode(QGradient::ObjectMode);
  glow.setCenter(0.22, 0.3);
  glow.setFocalPoint(0.22, 0.3);
  glow.setRadius(0.5);
  glow.setColorAt(0.0, QColor(255, 255, 255, 26));
  glow.setColorAt(0.45, QColor(255, 255, 255, 10));
  glow.setColorAt(1.0, QColor(255, 255, 255, 0));
  p.fillRect(QRectF(0, 0, w, h), glow);
  return image;
}
PICTURE_DRAW(ribbonglow, drawRibbonGlow);

// Left cap, tiled middle and right cap side by side: a raised bar with a
// light top edge and a dark bottom edge, rounded at both ends.
QImage drawToolboxTitle(const PictureRequest& request) {
  QImage image = blankPicture(request);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal w = request.size.width();
  const qreal h = request.size.height();
  QLinearGradient fill(0, 0, 0, h);
  fill.setColorAt(0.0, QColor(64, 64, 64));
  fill.setColorAt(1.0, QColor(44, 44, 44));
  // The rounding lies inside the caps; the middle columns are uniform so
  // that they tile without seams.
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(QRectF(0, 0, w, h), 3, 3);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(QColor(255, 255, 255, 30));
  p.drawLine(QPointF(3, 0.5), QPointF(w - 3, 0.5));
  p.setPen(QColor(0, 0, 0, 120));
  p.drawLine(QPointF(3, h - 0.5), QPointF(w - 3, h - 0.5));
  return image;
}
PICTURE_DRAW(toolboxtitle, drawToolboxTitle);

}  // namespace
