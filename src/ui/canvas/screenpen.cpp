/*
 * Widens a cosmetic pen by the paint device's pixel ratio before setting it, so a width of 0 at
 * ratio 2 becomes 2.
 */
#include "ui/canvas/screenpen.h"

#include <QPaintDevice>
#include <QPainter>

namespace mtr::ui::common {

void setScreenPen(QPainter* painter, QPen pen) {
  const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
  if (pen.isCosmetic() && ratio != 1.0) {
    // Width 0 is Qt's one-device-pixel hairline.
    pen.setWidthF(qMax<qreal>(pen.widthF(), 1.0) * ratio);
  }
  painter->setPen(pen);
}

}  // namespace mtr::ui::common
