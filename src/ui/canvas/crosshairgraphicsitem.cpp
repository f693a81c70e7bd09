/*
 * Draws two full-length canvas lines through a picked point. The position is stored as given,
 * relative to the canvas corner, and is limited to the canvas only when crossing() is asked for,
 * which painting does each time.
 */
#include "ui/canvas/crosshairgraphicsitem.h"

#include <QGraphicsScene>
#include <QPainter>

#include <algorithm>

#include "ui/base/theme.h"

namespace mtr::ui::common {

namespace {

constexpr double kCrossHairZ = 10;

}  // namespace

CrossHairGraphicsItem::CrossHairGraphicsItem(QGraphicsScene* scene, const QRectF& canvas, const QPointF& position)
    : m_canvas(canvas), m_position(position), m_color(Theme::lightGreen()) {
  setZValue(kCrossHairZ);
  if (scene) scene->addItem(this);
}

CrossHairGraphicsItem::~CrossHairGraphicsItem() = default;

void CrossHairGraphicsItem::setPosition(const QPointF& position) {
  m_position = position;
  update();
}

// With the canvas at x 20 and 100 wide, a position of 130 gives 120 and one of -5 gives 20.
QPointF CrossHairGraphicsItem::crossing() const {
  return QPointF(m_canvas.x() + std::min(std::max(m_position.x(), 0.0), m_canvas.width()),
                 m_canvas.y() + std::min(std::max(m_position.y(), 0.0), m_canvas.height()));
}

// Covers the whole scene, so moving the lines needs only update().
QRectF CrossHairGraphicsItem::boundingRect() const { return scene() ? scene()->sceneRect() : m_canvas; }

void CrossHairGraphicsItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  const QPointF c = crossing();
  painter->setPen(QPen(m_color));
  painter->drawLine(QPointF(c.x(), m_canvas.y()), QPointF(c.x(), m_canvas.y() + m_canvas.height()));
  painter->drawLine(QPointF(m_canvas.x(), c.y()), QPointF(m_canvas.x() + m_canvas.width(), c.y()));
}

}  // namespace mtr::ui::common
