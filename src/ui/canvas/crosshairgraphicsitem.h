#pragma once

#include <QColor>
#include <QGraphicsObject>
#include <QRectF>

namespace mtr::ui::common {

// A vertical and a horizontal line across the whole canvas, crossing at the
// point being picked. Scene coordinates are view pixels, so it needs no
// transform. Adds itself to the scene.
class CrossHairGraphicsItem : public QGraphicsObject {
  Q_OBJECT
public:
  CrossHairGraphicsItem(QGraphicsScene* scene, const QRectF& canvas, const QPointF& position);
  ~CrossHairGraphicsItem() override;

  // Relative to the canvas rectangle's top left corner.
  void setPosition(const QPointF& position);
  QPointF position() const { return m_position; }
  // Where the lines cross in view pixels, kept on the canvas.
  QPointF crossing() const;

  QRectF boundingRect() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
  QRectF m_canvas;
  QPointF m_position;
  QColor m_color;
};

}  // namespace mtr::ui::common
