#pragma once

#include <QGraphicsRectItem>
#include <QObject>
#include <QPen>
#include <QPixmap>
#include <QUuid>

namespace mtr::ui::common {

class LayerScaleGraphicsItem;

// The frame of the image layer being placed, in the layer's image pixels; the
// handler maps it through the layer and canvas transforms. Its filled shape
// makes a press anywhere on the image a move.
class LayerQuadGraphicsItem : public QObject, public QGraphicsRectItem {
  Q_OBJECT
public:
  LayerQuadGraphicsItem(const QUuid& layerId, const QRectF& rect, QGraphicsItem* parent = nullptr);
  ~LayerQuadGraphicsItem() override;

  const QUuid& layerId() const { return m_layerId; }
  QPointF sceneCentre() const;
  double handleRotation() const { return m_handleRotation; }
  // The scale handle ignores the frame's transformations, rotation included,
  // so it is turned on its own to stay square with the frame.
  void setHandleRotation(double degrees);
  void setScaleHandleSelected(bool selected);
  LayerScaleGraphicsItem* scaleHandle() const { return m_scaleHandle; }

  QRectF boundingRect() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
  int type() const override;

private:
  QUuid m_layerId;
  double m_handleRotation = 0.0;
  QPen m_pen;
  LayerScaleGraphicsItem* m_scaleHandle;
};

// What both handles share: screen size at any zoom, selectable, and a
// hovered look whose larger drawing is inside what the scene repaints.
class LayerHandleGraphicsItem : public QGraphicsItem {
public:
  bool isHovered() const { return m_hovered; }

protected:
  LayerHandleGraphicsItem(const QPointF& pos, double z, QGraphicsItem* parent);
  void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
  void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;

private:
  bool m_hovered = false;
};

// The square at the frame's centre.
class LayerScaleGraphicsItem : public LayerHandleGraphicsItem {
public:
  LayerScaleGraphicsItem(const QPointF& pos, QGraphicsItem* parent = nullptr);

  QRectF boundingRect() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
  int type() const override;

private:
  // Where the hover picture lies, centred on the handle, in pixels.
  QRectF pictureRect() const;

  QRectF m_rect;
  QPen m_pen;
  QPixmap m_pixmap;
};

// The circle above the frame's centre on a short stem; hovered, an arc shows
// the way it turns.
class LayerRotateGraphicsItem : public LayerHandleGraphicsItem {
public:
  explicit LayerRotateGraphicsItem(const QPointF& pos, QGraphicsItem* parent = nullptr);

  QRectF boundingRect() const override;
  QPainterPath shape() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
  int type() const override;

private:
  QRectF m_circle;
  QPen m_circlePen;
  QPen m_stemPen;
  QPen m_arcPen;
};

}  // namespace mtr::ui::common
