/*
 * Draws the placement frame and its two handles. The frame lives in image pixels and is scaled by
 * its transform, while the handles ignore inherited transforms and draw in screen pixels around
 * their own origin. The scale handle is a child of the frame and goes wherever it goes; the rotate
 * handle can stand in the scene by itself and then has to be positioned from sceneCentre().
 * Hovering enlarges what a handle paints, so its bounding rectangle changes with it.
 */
#include "ui/canvas/layergraphicsitems.h"

#include <QPainter>

#include "ui/base/theme.h"
#include "ui/canvas/graphicsitemtype.h"
#include "ui/canvas/screenpen.h"

namespace mtr::ui::common {

namespace {

// A cosmetic pen keeps its width at any zoom, which the frame needs; the handles are already free
// of zoom and leave it off.
QPen handlePen(const QColor& color, int width, bool cosmetic = false) {
  QPen pen(color, width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
  pen.setCosmetic(cosmetic);
  return pen;
}

QTransform turnedBy(double degrees) {
  QTransform t;
  t.rotate(degrees);
  return t;
}

}  // namespace

LayerQuadGraphicsItem::LayerQuadGraphicsItem(const QUuid& layerId, const QRectF& rect, QGraphicsItem* parent)
    : QGraphicsRectItem(rect, parent), m_layerId(layerId), m_pen(handlePen(Theme::lime(), 1, true)) {
  setPen(m_pen);
  setZValue(113);
  setAcceptHoverEvents(false);
  // Owned by the frame as its child, so it is removed and deleted with it.
  m_scaleHandle = new LayerScaleGraphicsItem(rect.center(), this);
}

LayerQuadGraphicsItem::~LayerQuadGraphicsItem() = default;

QPointF LayerQuadGraphicsItem::sceneCentre() const { return mapToScene(rect().center()); }

void LayerQuadGraphicsItem::setHandleRotation(double degrees) {
  m_handleRotation = degrees;
  // A handle's own transform still applies although inherited ones are ignored.
  m_scaleHandle->setTransform(turnedBy(degrees));
  update();
}

void LayerQuadGraphicsItem::setScaleHandleSelected(bool selected) { m_scaleHandle->setSelected(selected); }

QRectF LayerQuadGraphicsItem::boundingRect() const { return rect().adjusted(-0.5, -0.5, 0.5, 0.5); }

void LayerQuadGraphicsItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  painter->setRenderHint(QPainter::Antialiasing, true);
  setScreenPen(painter, m_pen);
  painter->setBrush(Qt::NoBrush);
  painter->drawRect(rect());
}

int LayerQuadGraphicsItem::type() const { return LayerQuadItemType; }

LayerHandleGraphicsItem::LayerHandleGraphicsItem(const QPointF& pos, double z, QGraphicsItem* parent)
    : QGraphicsItem(parent) {
  setFlags(ItemIsSelectable | ItemIgnoresTransformations);
  setZValue(z);
  setAcceptHoverEvents(true);
  setPos(pos);
}

void LayerHandleGraphicsItem::hoverEnterEvent(QGraphicsSceneHoverEvent* event) {
  // Must come before the flag changes, since boundingRect() depends on it and the scene has to
  // take note of the old rectangle first.
  prepareGeometryChange();
  m_hovered = true;
  QGraphicsItem::hoverEnterEvent(event);
}

void LayerHandleGraphicsItem::hoverLeaveEvent(QGraphicsSceneHoverEvent* event) {
  prepareGeometryChange();
  m_hovered = false;
  QGraphicsItem::hoverLeaveEvent(event);
}

LayerScaleGraphicsItem::LayerScaleGraphicsItem(const QPointF& pos, QGraphicsItem* parent)
    : LayerHandleGraphicsItem(pos, 114, parent),
      m_rect(-9, -9, 18, 18),
      m_pen(handlePen(Theme::lime(), 2)),
      m_pixmap(pictureFromFile(QStringLiteral(":/Icons/ScaleIcon.png"))) {}

QRectF LayerScaleGraphicsItem::boundingRect() const {
  // The hover picture is larger than the square; it must be inside what the
  // scene repaints, or its edges linger after the pointer leaves.
  if (!isHovered() || m_pixmap.isNull()) return m_rect;
  return m_rect.united(pictureRect());
}

void LayerScaleGraphicsItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  painter->setRenderHint(QPainter::Antialiasing, true);
  if (isHovered()) {
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Applies to the picture only; the opacity is set back to 1.0 before the square is drawn.
    painter->setOpacity(0.8);
    painter->drawPixmap(pictureRect().topLeft(), m_pixmap);
  }
  painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter->setOpacity(1.0);
  painter->setBrush(Qt::NoBrush);
  painter->setPen(m_pen);
  painter->drawRect(m_rect);
}

int LayerScaleGraphicsItem::type() const { return LayerScaleItemType; }

QRectF LayerScaleGraphicsItem::pictureRect() const {
  const QSize size = m_pixmap.deviceIndependentSize().toSize();
  // Halves are cut to whole pixels: a 25 px picture starts at -12 and ends at 13.
  return QRectF(-int(size.width() * 0.5), -int(size.height() * 0.5), size.width(), size.height());
}

LayerRotateGraphicsItem::LayerRotateGraphicsItem(const QPointF& pos, QGraphicsItem* parent)
    : LayerHandleGraphicsItem(pos, 115, parent),
      m_circle(-11, -92, 22, 22),
      m_circlePen(handlePen(Theme::lime(), 2)),
      m_stemPen(handlePen(Theme::lightGreen(), 1)),
      m_arcPen(handlePen(Theme::lightGreen(), 1)) {}

// The pair of rectangles must match what paint() draws in each state.
QRectF LayerRotateGraphicsItem::boundingRect() const {
  // Hovered, the arc reaches 82 px around the centre; it must be repainted too.
  if (isHovered()) return QRectF(-83, -92, 166, 176);
  return QRectF(-11, -92, 22, 81);
}

// Only the circle takes presses and hovers; the stem, the arc and the rest of the bounding
// rectangle do not.
QPainterPath LayerRotateGraphicsItem::shape() const {
  QPainterPath path;
  path.addEllipse(m_circle);
  return path;
}

void LayerRotateGraphicsItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  painter->setRenderHint(QPainter::Antialiasing, true);
  painter->setBrush(Qt::NoBrush);
  if (isHovered()) {
    painter->setPen(m_arcPen);
    // Angles are in sixteenths of a degree, counter-clockwise from the right: the arc starts at
    // 98° and sweeps 344° to 82°, leaving a 16° gap at the top for the stem.
    painter->drawArc(QRectF(-82, -82, 164, 164), 98 * 16, 344 * 16);
  }
  painter->setPen(m_stemPen);
  painter->drawLine(QPointF(0, -9), QPointF(0, -70));
  painter->setPen(m_circlePen);
  painter->drawEllipse(m_circle);
}

int LayerRotateGraphicsItem::type() const { return LayerRotateItemType; }

}  // namespace mtr::ui::common
