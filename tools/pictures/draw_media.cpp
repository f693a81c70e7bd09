// The import preview's offline sign: the single-image slot's offline
// placeholder without its invitation to click, since the preview relinks
// nothing, on the preview's wider frame.

#include <QPainter>

#include "pictures.h"

namespace {

using namespace pictures;

// draw:offlinepreview: the red prohibition sign over "IMAGE OFFLINE".
QImage drawOfflinePreview(const PictureRequest& request) {
  const DrawFunction* placeholder = findDraw(QStringLiteral("offlineplaceholder"));
  if (!placeholder) return {};
  // The placeholder's square, as high as this picture.
  const int side = request.size.height();
  PictureRequest square = request;
  square.size = QSize(side, side);
  QImage sign = (*placeholder)(square);
  if (sign.isNull()) return {};
  // Its second line of text starts at 168 of 218; without it the sign and
  // the first line are lowered by half the freed height to stay centred.
  const int cut = side * 167 / 218;
  const int lowered = (side - cut) / 2;
  QPainter clear(&sign);
  clear.setCompositionMode(QPainter::CompositionMode_Clear);
  clear.fillRect(QRect(0, cut, side, side - cut), Qt::transparent);
  clear.end();

  QImage image = blankPicture(request);
  QPainter p(&image);
  p.drawImage((request.size.width() - side) / 2, lowered, sign.copy(0, 0, side * request.scale, cut * request.scale));
  return image;
}
PICTURE_DRAW(offlinepreview, drawOfflinePreview);

}  // namespace
