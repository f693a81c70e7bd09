/*
 * Lets the user shape a quadrilateral by dragging its inside, its corners or the grips on its
 * edges. The positions of the four corner items are the only store of the geometry: the outline,
 * the edge lines and the edge grips are worked out from them. Drags of the quad or of an edge
 * therefore move corner items, and each corner that moves warns the quad first and then has its
 * two edges recentre. Corners and edges are child items of the quad, so their positions are in its
 * coordinates, while they are drawn at a fixed size.
 */
#include "ui/canvas/shadowgraphicsitems.h"

#include <QCursor>
#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <cmath>

#include "ui/base/theme.h"
#include "ui/canvas/graphicsitemtype.h"
#include "ui/canvas/screenpen.h"

namespace mtr::ui::common {

namespace {

// The corner and edge values rank the quad's children among themselves: where grips overlap, a
// corner lies above an edge and takes the press. The quad's own value ranks it among the scene's
// top-level items.
constexpr double kQuadZ = 112;
constexpr double kCornerZ = 111;
constexpr double kEdgeZ = 110;
constexpr int kGripSize = 12;
constexpr int kHoverAlpha = 128;
constexpr int kDashAlpha = 150;

QCursor moveCursor() { return QCursor(QPixmap(QStringLiteral(":/Icons/MaskMoveCursor.png")), 0, 0); }

QPen cosmeticPen(const QColor& color) {
  QPen pen(color, 1, Qt::SolidLine);
  pen.setCosmetic(true);
  return pen;
}

// Both buttons down: the user is undecided, and neither drag goes on.
bool bothButtons(const QGraphicsSceneMouseEvent* event) {
  return (event->buttons() & Qt::LeftButton) && (event->buttons() & Qt::RightButton);
}

// The grip moved onto the device's pixel grid: the corners sit at fractional
// view positions, where a one-pixel frame would smear over two rows of device
// pixels. The frame is as many device pixels wide as the screen's ratio: an
// odd width is centred on a device pixel's middle, an even one on its edge.
QRectF onPixelGrid(const QPainter* painter, const QRectF& rect) {
  // At ratio 1 the frame is one device pixel wide and centre is 0.5: a top left at 10.3 moves to
  // 10.5. At ratio 2 centre is 0, and 20.6 moves to 20, which is -0.3 in item pixels.
  const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
  const qreal centre = std::fmod(std::max<qreal>(1.0, std::round(ratio)), 2.0) == 1.0 ? 0.5 : 0.0;
  const QPointF at = painter->deviceTransform().map(rect.topLeft());
  // The grips ignore the view's transformations: device pixels are item
  // pixels times the ratio.
  return rect.translated(QPointF(std::floor(at.x()) + centre - at.x(), std::floor(at.y()) + centre - at.y()) / ratio);
}

}  // namespace

QPointF lineMidpoint(const QPointF& a, const QPointF& b) { return QLineF(a, b).pointAt(0.5); }

// Truncation is towards zero, so opposite ends move by equal amounts: about (50, 0) with distance
// 10.7, (100, 0) goes to (110, 0) and (0, 0) to (-10, 0). A negative distance moves start towards
// centre.
QPointF offsetAlongDirection(const QPointF& centre, const QPointF& start, double distance) {
  const QLineF unit = QLineF(centre, start).unitVector();
  const double ux = unit.dx();
  const double uy = unit.dy();
  return QPointF(start.x() + std::trunc(ux * distance), start.y() + std::trunc(uy * distance));
}

// ---- quad ------------------------------------------------------------------

ShadowQuadGraphicsItem::ShadowQuadGraphicsItem() {
  // A starting square that stands until setCorners is called.
  const QPointF start[4] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
  for (std::size_t i = 0; i < 4; ++i) {
    m_corners[i] = new ShadowHandleGraphicsItem(this);
    m_corners[i]->setPos(start[i]);
  }
  // Edges come after the corners, because their constructor reads both corner positions. Edge i
  // joins corner i to the next one, and edge 3 closes the ring back to corner 0.
  for (std::size_t i = 0; i < 4; ++i) m_edges[i] = new ShadowEdgeGraphicsItem(m_corners[i], m_corners[(i + 1) % 4], this);
  // Corner 0 gets edge 3 as its previous and edge 0 as its next. Until this runs the corners hold
  // null edges, which their itemChange allows for.
  for (std::size_t i = 0; i < 4; ++i) m_corners[i]->setEdges(m_edges[(i + 3) % 4], m_edges[i]);
  // The movable flag does not move the item here: mouseMoveEvent leaves out the base class, which
  // would shift the quad's own position and leave corners() unchanged.
  setFlags(ItemIsMovable | ItemIsSelectable);
  setAcceptHoverEvents(true);
  setZValue(kQuadZ);
}

ShadowQuadGraphicsItem::~ShadowQuadGraphicsItem() = default;

ShadowQuadGraphicsItem::Corners ShadowQuadGraphicsItem::corners() const {
  Corners out;
  for (std::size_t i = 0; i < 4; ++i) out[i] = m_corners[i]->pos();
  return out;
}

void ShadowQuadGraphicsItem::setCorners(const Corners& corners) {
  // Must come before the first setPos, since boundingRect() reads the live corner positions.
  prepareGeometryChange();
  for (std::size_t i = 0; i < 4; ++i) m_corners[i]->setPos(corners[i]);
  recentreEdges();
}

// Passed on to all eight grips, as each handles its own presses.
void ShadowQuadGraphicsItem::setSpaceHeld(bool held) {
  m_spaceHeld = held;
  for (auto* c : m_corners) c->setSpaceHeld(held);
  for (auto* e : m_edges) e->setSpaceHeld(held);
}

void ShadowQuadGraphicsItem::recentreEdges() {
  for (auto* e : m_edges) e->recentre();
}

QPainterPath ShadowQuadGraphicsItem::outline() const {
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  path.moveTo(m_corners[0]->pos());
  for (std::size_t i = 1; i < 4; ++i) path.lineTo(m_corners[i]->pos());
  path.lineTo(m_corners[0]->pos());
  return path;
}

QRectF ShadowQuadGraphicsItem::boundingRect() const { return outline().boundingRect(); }

QPainterPath ShadowQuadGraphicsItem::shape() const { return outline(); }

void ShadowQuadGraphicsItem::paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) {}

int ShadowQuadGraphicsItem::type() const { return ShadowQuadItemType; }

void ShadowQuadGraphicsItem::mousePressEvent(QGraphicsSceneMouseEvent* event) {
  // Neither drag flag is set, so the moves that follow this press do nothing.
  if (m_spaceHeld) return;
  if (event->button() == Qt::LeftButton) {
    m_moving = true;
  } else if (event->button() == Qt::RightButton) {
    m_scaling = true;
    // A scaling drag works from this snapshot on each move, so rounding and the lower limit on the
    // factor do not build up from one event to the next.
    m_pressPosition = event->pos();
    m_savedCorners = corners();
  }
  QGraphicsItem::mousePressEvent(event);
}

void ShadowQuadGraphicsItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
  if (bothButtons(event)) return;
  if (m_moving) {
    prepareGeometryChange();
    const QPointF step = event->pos() - event->lastPos();
    for (auto* c : m_corners) c->moveBy(step.x(), step.y());
    recentreEdges();
  } else if (m_scaling) {
    const QLineF dragged = sceneTransform().inverted().map(QLineF(m_pressPosition, event->pos()));
    // Only the vertical part counts. With an inverse scale of 1, a dy of 200 gives factor 2, -100
    // gives 0.5, and -300 would give -0.5 but is held at 0.05. With an inverse scale of 2 it takes
    // 400 to double.
    const double dy = dragged.y2() - dragged.y1();
    // Held above zero: at zero the quad would collapse to the press point,
    // and below it turn over, which no drag should do to a shadow.
    const double factor = std::max(kMinimumScale, dy / (double(m_inverseScale) * kDoublingDrag) + 1.0);
    // Qt applies the last call first: a point is shifted so that the press point is the origin,
    // scaled, and shifted back. With the press at (10, 10) and factor 2, a corner at (20, 10)
    // lands on (30, 10).
    QTransform t;
    t.translate(m_pressPosition.x(), m_pressPosition.y());
    t.scale(factor, factor);
    t.translate(-m_pressPosition.x(), -m_pressPosition.y());
    prepareGeometryChange();
    for (std::size_t i = 0; i < 4; ++i) m_corners[i]->setPos(t.map(m_savedCorners[i]));
    recentreEdges();
  }
}

// Releasing either button ends both kinds of drag, so a button still held does nothing more until
// a new press.
void ShadowQuadGraphicsItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
  m_moving = false;
  m_scaling = false;
  QGraphicsItem::mouseReleaseEvent(event);
}

// ---- grips -----------------------------------------------------------------

ShadowGripGraphicsItem::ShadowGripGraphicsItem(QGraphicsItem* parent, double z)
    : QGraphicsItem(parent), m_brushColor(Theme::white()) {
  // ItemSendsGeometryChanges is what makes Qt report position changes to itemChange; without it
  // the edges would not follow a dragged corner.
  setFlags(ItemIsMovable | ItemIsSelectable | ItemIgnoresTransformations | ItemSendsGeometryChanges);
  setZValue(z);
  setAcceptHoverEvents(true);
  setCursor(moveCursor());
}

QBrush ShadowGripGraphicsItem::gripBrush() const {
  return (isSelected() || m_hovered) ? QBrush(m_brushColor) : QBrush(Qt::NoBrush);
}

// Centred on the origin, from -6 to 6 both ways, so an item's position is the middle of its grip.
QRectF ShadowGripGraphicsItem::gripRect() {
  return QRectF(-kGripSize / 2.0, -kGripSize / 2.0, kGripSize, kGripSize);
}

void ShadowGripGraphicsItem::hoverEnterEvent(QGraphicsSceneHoverEvent* event) {
  // Hovering alone gives a half-transparent fill; a selected grip keeps the full white it already
  // has.
  if (!isSelected()) m_brushColor = Theme::white(kHoverAlpha);
  m_hovered = true;
  update();
  QGraphicsItem::hoverEnterEvent(event);
}

void ShadowGripGraphicsItem::hoverLeaveEvent(QGraphicsSceneHoverEvent* event) {
  m_brushColor = Theme::white();
  m_hovered = false;
  // Leaving also drops the selection, or gripBrush() would go on filling the grip.
  setSelected(false);
  update();
  QGraphicsItem::hoverLeaveEvent(event);
}

QVariant ShadowGripGraphicsItem::itemChange(GraphicsItemChange change, const QVariant& value) {
  // This notice arrives before the selection changes, so the new state is read from value, not
  // isSelected(). It replaces the paler hover colour with full white.
  if (change == ItemSelectedChange && value.toBool() && scene()) m_brushColor = Theme::white();
  return QGraphicsItem::itemChange(change, value);
}

// ---- corner ----------------------------------------------------------------

ShadowHandleGraphicsItem::ShadowHandleGraphicsItem(QGraphicsItem* parent)
    : ShadowGripGraphicsItem(parent, kCornerZ), m_pen(cosmeticPen(Theme::lime())) {}

// The edges are not owned here; they are children of the quad, like this corner.
void ShadowHandleGraphicsItem::setEdges(ShadowEdgeGraphicsItem* previous, ShadowEdgeGraphicsItem* next) {
  m_previous = previous;
  m_next = next;
}

// Empty while disabled, and with it the default shape() that hit tests use.
QRectF ShadowHandleGraphicsItem::boundingRect() const { return isEnabled() ? gripRect() : QRectF(); }

void ShadowHandleGraphicsItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  painter->setRenderHint(QPainter::Antialiasing, true);
  painter->setBrush(gripBrush());
  setScreenPen(painter, m_pen);
  painter->drawRect(onPixelGrid(painter, gripRect()));
}

int ShadowHandleGraphicsItem::type() const { return ShadowHandleItemType; }

void ShadowHandleGraphicsItem::mousePressEvent(QGraphicsSceneMouseEvent* event) {
  // Dragging a corner is left to QGraphicsItem, which moves only movable items, so clearing the
  // flag blocks the drag. The release sets it again.
  if (spaceHeld()) setFlag(ItemIsMovable, false);
  QGraphicsItem::mousePressEvent(event);
}

void ShadowHandleGraphicsItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
  setFlag(ItemIsMovable, true);
  setSelected(false);
  QGraphicsItem::mouseReleaseEvent(event);
}

QVariant ShadowHandleGraphicsItem::itemChange(GraphicsItemChange change, const QVariant& value) {
  // The quad has to be told before the move, while its bounding rectangle still gives the old
  // outline. The edges have to wait until after it, because recentre() reads the corner's new
  // position.
  if (change == ItemPositionChange) {
    if (auto* quad = dynamic_cast<ShadowQuadGraphicsItem*>(parentItem())) quad->cornerAboutToMove();
  } else if (change == ItemPositionHasChanged) {
    // The edges follow their corners however a corner moves.
    if (m_previous) m_previous->recentre();
    if (m_next) m_next->recentre();
  }
  return ShadowGripGraphicsItem::itemChange(change, value);
}

// ---- edge ------------------------------------------------------------------

ShadowEdgeGraphicsItem::ShadowEdgeGraphicsItem(ShadowHandleGraphicsItem* a, ShadowHandleGraphicsItem* b,
                                               QGraphicsItem* parent)
    : ShadowGripGraphicsItem(parent, kEdgeZ),
      m_a(a),
      m_b(b),
      m_dashedPen(cosmeticPen(Theme::lightGreen(kDashAlpha))),
      m_solidPen(cosmeticPen(Theme::lime())) {
  // Dash lengths count in pen widths, so they grow with the pen when setScreenPen widens it: at
  // ratio 2 a dash of 5 covers 10 device pixels.
  m_dashedPen.setDashPattern({5, 8, 5, 8});
  recentre();
}

void ShadowEdgeGraphicsItem::recentre() {
  // Needed even when the midpoint stays put: stretching moves both corners apart about the same
  // middle, yet the line and its bounding rectangle grow.
  prepareGeometryChange();
  setPos(lineMidpoint(m_a->pos(), m_b->pos()));
}

QRectF ShadowEdgeGraphicsItem::boundingRect() const {
  if (!isEnabled()) return QRectF();
  // The edge ignores the view's zoom, so its own coordinates are view pixels
  // about its anchor; the line reaches out to both corners' grips.
  const QPointF here = scenePos();
  // For a level edge 200 pixels long the corners are at (-100, 0) and (100, 0), and the result
  // runs from -106 to 106 across and -6 to 6 down.
  QRectF r = gripRect().translated(m_a->scenePos() - here);
  r = r.united(gripRect().translated(m_b->scenePos() - here));
  return r.united(gripRect());
}

// Only the grip takes presses; the dashed line lies inside boundingRect() but is left out here.
QPainterPath ShadowEdgeGraphicsItem::shape() const {
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  path.addRect(gripRect());
  return path;
}

void ShadowEdgeGraphicsItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  painter->setRenderHint(QPainter::Antialiasing, true);
  // Scene distances serve as item distances here, which holds as long as the view itself does not
  // scale the scene.
  const QPointF here = scenePos();
  const QPointF a = m_a->scenePos() - here;
  const QPointF b = m_b->scenePos() - here;
  setScreenPen(painter, m_dashedPen);
  painter->setBrush(Qt::NoBrush);
  painter->drawLine(a, b);
  setScreenPen(painter, m_solidPen);
  painter->setBrush(gripBrush());
  // With an affine quad transform this midpoint is the item's origin, where shape() takes the
  // press.
  painter->drawEllipse(gripRect().translated(lineMidpoint(a, b)));
}

int ShadowEdgeGraphicsItem::type() const { return ShadowEdgeItemType; }

// Both points go through the inverse and are then subtracted, so the transform's translation
// cancels out. If the quad is shown at half size, 10 pixels become 20 units.
QPointF ShadowEdgeGraphicsItem::quadDelta(const QPointF& fromScreen, const QPointF& toScreen) const {
  // The quad's own transform: the grip itself ignores the view's zoom.
  const QTransform toQuad = parentItem() ? parentItem()->sceneTransform().inverted() : QTransform();
  const QLineF moved = toQuad.map(QLineF(fromScreen, toScreen));
  return QPointF(moved.dx(), moved.dy());
}

void ShadowEdgeGraphicsItem::mousePressEvent(QGraphicsSceneMouseEvent* event) {
  if (spaceHeld()) {
    setFlag(ItemIsMovable, false);
    return;
  }
  if (event->button() == Qt::LeftButton) {
    m_moving = true;
  } else if (event->button() == Qt::RightButton) {
    m_stretching = true;
    m_savedA = m_a->pos();
    m_savedB = m_b->pos();
    // Screen positions are used because the edge item itself moves during a drag, which would
    // shift positions measured relative to it.
    m_pressScreen = QPointF(event->screenPos());
    // The base class selects on a left press only, so a right press has to do it here to fill the
    // grip.
    setSelected(true);
  }
  QGraphicsItem::mousePressEvent(event);
}

// The base class is not called: it would move the grip by itself, away from the midpoint. The
// corners are moved and bring the grip along.
void ShadowEdgeGraphicsItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
  if (bothButtons(event)) return;
  if (m_moving) {
    const QPointF step = quadDelta(QPointF(event->lastScreenPos()), QPointF(event->screenPos()));
    m_a->moveBy(step.x(), step.y());
    m_b->moveBy(step.x(), step.y());
  } else if (m_stretching) {
    // Measured from the press and applied to the saved ends, so truncation does not add up. With
    // ends (0, 0) and (100, 0), d = 10 gives (-10, 0) and (110, 0), and d = -10 gives (10, 0) and
    // (90, 0).
    const double d = quadDelta(m_pressScreen, QPointF(event->screenPos())).y();
    const QPointF middle = lineMidpoint(m_savedA, m_savedB);
    m_a->setPos(offsetAlongDirection(middle, m_savedA, d));
    m_b->setPos(offsetAlongDirection(middle, m_savedB, d));
  }
}

void ShadowEdgeGraphicsItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
  m_moving = false;
  m_stretching = false;
  // Undoes the block set by a press with the space bar held.
  setFlag(ItemIsMovable, true);
  QGraphicsItem::mouseReleaseEvent(event);
}

}  // namespace mtr::ui::common
