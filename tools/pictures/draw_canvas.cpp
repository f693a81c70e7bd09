// The canvas's pictures: the checkerboard tile shown where the composite is
// transparent.

#include <QPainter>

#include <cstdio>

#include "pictures.h"

namespace {

using namespace pictures;

// draw:checkerboard: four squares, light and mid grey, so that a tiled
// drawing repeats seamlessly.
QImage drawCheckerboard(const PictureRequest& request) {
  QImage image = blankPicture(request);
  QPainter p(&image);
  const int w = request.size.width() / 2;
  const int h = request.size.height() / 2;
  p.fillRect(QRect(QPoint(0, 0), request.size), QColor(204, 204, 204));
  p.fillRect(QRect(w, 0, request.size.width() - w, h), QColor(153, 153, 153));
  p.fillRect(QRect(0, h, w, request.size.height() - h), QColor(153, 153, 153));
  return image;
}
PICTURE_DRAW(checkerboard, drawCheckerboard);

}  // namespace
