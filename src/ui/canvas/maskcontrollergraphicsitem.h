#pragma once

#include <QGraphicsItem>

namespace mtr::ui::common {

// One control point of a curve point; a child of the point, placed at its
// offset from it. It is drawn only while its point is selected and cannot be
// selected or moved by itself: its point takes its presses.
class MaskControllerGraphicsItem : public QGraphicsItem {
public:
  MaskControllerGraphicsItem(const QPointF& offset, QGraphicsItem* point);

  QRectF boundingRect() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
  int type() const override;

  // Whether the scene position lies on the control point's hit square.
  bool containsScenePoint(const QPointF& scenePosition) const;
  QRectF markerRect() const;
};

// A rectangle given in view pixels in the item's own units, so that markers
// keep their screen size at any zoom.
QRectF viewPixelsToItem(const QGraphicsItem& item, const QRectF& pixels);

}  // namespace mtr::ui::common
