/*
 * Draws a control point as a small outlined circle and tests scene positions against a larger
 * square around it. Both shapes are constant pixel rectangles that viewPixelsToItem converts on
 * each call, so they follow the item's current scene transform.
 */
#include "ui/canvas/maskcontrollergraphicsitem.h"

#include <QPainter>
#include <QPen>

#include "ui/canvas/graphicsitemtype.h"
#include "ui/canvas/screenpen.h"

namespace mtr::ui::common {

namespace {
const QRectF kMarker(-3, -3, 6, 6);
const QRectF kHit(-5, -5, 11, 11);
}  // namespace

QRectF viewPixelsToItem(const QGraphicsItem& item, const QRectF& pixels) {
  const QTransform t = item.sceneTransform();
  // Translation is dropped, so the result stays relative to the item's origin. At a scene scale of
  // 2, kHit becomes (-2.5, -2.5, 5.5, 5.5).
  const QTransform linear(t.m11(), t.m12(), 0, t.m21(), t.m22(), 0, 0, 0, t.m33());
  bool invertible = false;
  const QTransform inverse = linear.inverted(&invertible);
  return invertible ? inverse.mapRect(pixels) : pixels;
}

MaskControllerGraphicsItem::MaskControllerGraphicsItem(const QPointF& offset, QGraphicsItem* point)
    : QGraphicsItem(point) {
  setZValue(109);
  setPos(offset);
}

QRectF MaskControllerGraphicsItem::boundingRect() const { return viewPixelsToItem(*this, kHit); }

void MaskControllerGraphicsItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  if (!parentItem() || !parentItem()->isSelected()) return;
  painter->setRenderHint(QPainter::Antialiasing, true);
  painter->setBrush(Qt::NoBrush);
  QPen pen(QColor(70, 180, 193), 1, Qt::SolidLine);
  pen.setCosmetic(true);
  setScreenPen(painter, pen);
  QRectF r = markerRect();
  // One pixel less in each direction, 6 to 5, keeps the outline's far edges inside the marker.
  r.setSize(r.size() - viewPixelsToItem(*this, QRectF(0, 0, 1, 1)).size());
  painter->drawEllipse(r);
  painter->setRenderHint(QPainter::Antialiasing, false);
}

int MaskControllerGraphicsItem::type() const { return MaskControllerItemType; }

bool MaskControllerGraphicsItem::containsScenePoint(const QPointF& scenePosition) const {
  return viewPixelsToItem(*this, kHit).contains(mapFromScene(scenePosition));
}

QRectF MaskControllerGraphicsItem::markerRect() const { return viewPixelsToItem(*this, kMarker); }

}  // namespace mtr::ui::common
