#pragma once

#include <QBrush>
#include <QGraphicsItem>
#include <QPen>
#include <QPointF>

#include <array>

namespace mtr::ui::common {

class ShadowEdgeGraphicsItem;
class ShadowHandleGraphicsItem;

// The area the cast shadow falls on: four corners joined by four edges, in
// the foreground photo's pixels (the handler gives the quad the photo's
// placement). It draws nothing itself; a press inside it drags the whole
// quad (left button) or scales it about the press point (right button).
class ShadowQuadGraphicsItem : public QGraphicsItem {
public:
  // The smallest factor a scaling drag reaches: below it the quad would
  // collapse to the press point and then turn over.
  static constexpr double kMinimumScale = 0.05;
  // View pixels of vertical drag that double the quad at 100 % zoom.
  static constexpr double kDoublingDrag = 200.0;

  using Corners = std::array<QPointF, 4>;

  ShadowQuadGraphicsItem();
  ~ShadowQuadGraphicsItem() override;

  // Top left, top right, bottom right, bottom left.
  Corners corners() const;
  void setCorners(const Corners& corners);
  ShadowHandleGraphicsItem* corner(int index) const { return m_corners[std::size_t(index)]; }
  ShadowEdgeGraphicsItem* edge(int index) const { return m_edges[std::size_t(index)]; }

  void setSpaceHeld(bool held);
  // 1 / the canvas zoom.
  void setInverseScale(float inverseScale) { m_inverseScale = inverseScale; }
  float inverseScale() const { return m_inverseScale; }
  void recentreEdges();
  // A corner is about to move: the quad's outline changes with it.
  void cornerAboutToMove() { prepareGeometryChange(); }

  QRectF boundingRect() const override;
  QPainterPath shape() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
  int type() const override;

protected:
  void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
  void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
  void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
  QPainterPath outline() const;

  bool m_spaceHeld = false;
  bool m_moving = false;
  bool m_scaling = false;
  QPointF m_pressPosition;
  Corners m_savedCorners{};
  float m_inverseScale = 1.0f;
  std::array<ShadowHandleGraphicsItem*, 4> m_corners{};
  std::array<ShadowEdgeGraphicsItem*, 4> m_edges{};
};

// What corners and edge grips share: a 12 x 12 grip in view pixels at any
// zoom, white when hovered or selected, the move cursor, and no drag while
// the space bar pans the canvas.
class ShadowGripGraphicsItem : public QGraphicsItem {
public:
  void setSpaceHeld(bool held) { m_spaceHeld = held; }
  bool isHovered() const { return m_hovered; }

protected:
  explicit ShadowGripGraphicsItem(QGraphicsItem* parent, double z);

  bool spaceHeld() const { return m_spaceHeld; }
  QBrush gripBrush() const;
  static QRectF gripRect();

  void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
  void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
  QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
  bool m_spaceHeld = false;
  bool m_hovered = false;
  QColor m_brushColor;
};

// A corner of the quad, dragged on its own.
class ShadowHandleGraphicsItem : public ShadowGripGraphicsItem {
public:
  explicit ShadowHandleGraphicsItem(QGraphicsItem* parent);

  void setEdges(ShadowEdgeGraphicsItem* previous, ShadowEdgeGraphicsItem* next);

  QRectF boundingRect() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
  int type() const override;

protected:
  void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
  void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
  QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
  ShadowEdgeGraphicsItem* m_previous = nullptr;
  ShadowEdgeGraphicsItem* m_next = nullptr;
  QPen m_pen;
};

// An edge of the quad: a dashed line between two corners with a round grip
// at its middle. Left-dragging the grip moves both corners; right-dragging
// lengthens (down) or shortens (up) the edge about its middle.
class ShadowEdgeGraphicsItem : public ShadowGripGraphicsItem {
public:
  ShadowEdgeGraphicsItem(ShadowHandleGraphicsItem* a, ShadowHandleGraphicsItem* b, QGraphicsItem* parent);

  void recentre();
  ShadowHandleGraphicsItem* cornerA() const { return m_a; }
  ShadowHandleGraphicsItem* cornerB() const { return m_b; }

  QRectF boundingRect() const override;
  QPainterPath shape() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
  int type() const override;

protected:
  void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
  void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
  void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
  // A view-pixel movement as a movement in the quad's coordinates.
  QPointF quadDelta(const QPointF& fromScreen, const QPointF& toScreen) const;

  bool m_moving = false;
  bool m_stretching = false;
  ShadowHandleGraphicsItem* m_a;
  ShadowHandleGraphicsItem* m_b;
  QPointF m_savedA;
  QPointF m_savedB;
  QPointF m_pressScreen;
  QPen m_dashedPen;
  QPen m_solidPen;
};

// The point at half the way from a to b.
QPointF lineMidpoint(const QPointF& a, const QPointF& b);
// start moved by `distance` away from centre along the line from centre
// through start, each coordinate of the move truncated to a whole number.
QPointF offsetAlongDirection(const QPointF& centre, const QPointF& start, double distance);

}  // namespace mtr::ui::common
