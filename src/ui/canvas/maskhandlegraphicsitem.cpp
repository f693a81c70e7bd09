/*
 * Draws and edits one point of a mask outline, as a square corner or as a round curve point with
 * two control points. Presses on a control point come in through sceneEventFilter and run through
 * the same mouse handlers as presses on the point itself. The press decides what the drag will do
 * and stores it in the shared state, each move acts on that state, and the release resets it.
 * Control positions are offsets from the point, while neighbour positions are in the parent's
 * coordinates. Selection decides whether the control points are visible, and hidden ones take no
 * part in hit tests or bounds.
 */
#include "ui/canvas/maskhandlegraphicsitem.h"

#include <QAction>
#include <QCursor>
#include <QGraphicsScene>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QIcon>
#include <QLineF>
#include <QPainter>
#include <QPen>
#include <QPointer>

#include <cmath>

#include "ui/base/prompter.h"
#include "ui/canvas/graphicsitemdeleter.h"
#include "ui/canvas/graphicsitemtype.h"
#include "ui/canvas/maskcontrollergraphicsitem.h"
#include "ui/canvas/maskshapegraphicsitem.h"
#include "ui/canvas/screenpen.h"
#include "ui/widgets/menu.h"

namespace mtr::ui::common {

namespace {

const QRectF kHandleHit(-5, -5, 11, 11);
const QRectF kHandleMarker(-3, -3, 6, 6);
// A drag from a fresh point pulls out control points past this many view
// pixels (Manhattan), so that a slightly shaky click still gives a corner.
constexpr int kPullOutThreshold = 10;
const QColor kOpaqueWhite(255, 255, 255, 255);
const QColor kHoverWhite(255, 255, 255, 128);

QPointF reflect(const QPointF& p, const QPointF& centre) { return 2 * centre - p; }

}  // namespace

// The point counts as curved only while both control pointers are set. The two are created
// together, and they are children of the point, so their positions are offsets from it.
struct MaskHandleGraphicsItem::MaskHandleGraphicsItemImpl {
  QUuid id = QUuid::createUuid();
  MaskControllerGraphicsItem* right = nullptr;
  MaskControllerGraphicsItem* left = nullptr;
  // False while a fresh point is still under the press that made it; the release sets it.
  bool placed = true;
  bool draggingRight = false;
  bool draggingLeft = false;
  // True lets the opposite control point keep its own distance during a drag. False, with Ctrl
  // held, gives it the same distance as the dragged one.
  bool keepOppositeLength = true;
  // Set from outside before the press; it lasts until the release and makes the drag shape this
  // point's controls instead of moving it.
  bool closingDrag = false;
  bool hovered = false;
  QAction* straight = nullptr;
  QAction* curved = nullptr;
  QAction* remove = nullptr;
  QColor brush = kOpaqueWhite;
  QPointF pressPosition;
  // May be empty, in which case pullOutControls measures at a zoom of 1.
  std::function<double()> zoom;
};

MaskHandleGraphicsItem::MaskHandleGraphicsItem(const QPointF& position, bool placed, QGraphicsItem* parent)
    : QGraphicsObject(parent), d(std::make_unique<MaskHandleGraphicsItemImpl>()) {
  setPos(position);
  init(placed);
}

MaskHandleGraphicsItem::MaskHandleGraphicsItem(const QPointF& position, const QPointF& rightControl,
                                               const QPointF& leftControl, QGraphicsItem* parent)
    : QGraphicsObject(parent), d(std::make_unique<MaskHandleGraphicsItemImpl>()) {
  setPos(position);
  init(true);
  createControls(rightControl, leftControl);
}

MaskHandleGraphicsItem::~MaskHandleGraphicsItem() = default;

void MaskHandleGraphicsItem::init(bool placed) {
  d->placed = placed;
  setFlag(ItemIsSelectable, true);
  // An unplaced point must not follow the mouse, since the same drag is meant to pull out its
  // control points.
  setFlag(ItemIsMovable, placed);
  setZValue(108);
  setAcceptHoverEvents(true);
  d->straight = new QAction(QIcon(QStringLiteral(":/Icons/StraightPoint.png")), tr("Make straight"), this);
  d->curved = new QAction(QIcon(QStringLiteral(":/Icons/CurvedPoint.png")), tr("Make curved"), this);
  d->remove = new QAction(QIcon(QStringLiteral(":/Icons/Minus.png")), tr("Delete"), this);
  connect(d->straight, &QAction::triggered, this, &MaskHandleGraphicsItem::SignalMakeHandlesStraight);
  connect(d->curved, &QAction::triggered, this, &MaskHandleGraphicsItem::SignalMakeHandlesCurved);
  connect(d->remove, &QAction::triggered, this, &MaskHandleGraphicsItem::SignalDeleteHandles);
}

// Overwrites both pointers, so it must run only on a point without control points; makeCurved and
// the move handler check this first.
void MaskHandleGraphicsItem::createControls(const QPointF& right, const QPointF& left) {
  prepareGeometryChange();
  d->right = new MaskControllerGraphicsItem(right, this);
  d->left = new MaskControllerGraphicsItem(left, this);
  // Qt 6 has no handing of children's events to the parent: the point watches
  // its control points instead, so a press on one reaches the point.
  if (scene()) {
    // A scene event filter can only be installed between items of the same scene. For a point not
    // yet in one, itemChange does this once the scene is set.
    d->right->installSceneEventFilter(this);
    d->left->installSceneEventFilter(this);
  }
  d->right->setVisible(isSelected());
  d->left->setVisible(isSelected());
}

// Grows to take in the visible control points, which also covers the lines drawn to them. Whatever
// moves, shows or hides a control point must therefore call prepareGeometryChange first.
QRectF MaskHandleGraphicsItem::boundingRect() const {
  QRectF r = viewPixelsToItem(*this, kHandleHit);
  for (const auto* c : {d->right, d->left}) {
    if (c && c->isVisible()) r |= QRectF(c->pos() - QPointF(10, 10), QSizeF(20, 20));
  }
  return r;
}

// Only the square around the point itself, so that the wider bounds do not make the area between
// it and its control points clickable.
QPainterPath MaskHandleGraphicsItem::shape() const {
  QPainterPath path;
  path.addRect(viewPixelsToItem(*this, kHandleHit));
  return path;
}

void MaskHandleGraphicsItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  painter->setRenderHint(QPainter::Antialiasing, true);
  painter->setBrush(isSelected() || d->hovered ? QBrush(d->brush) : QBrush(Qt::NoBrush));
  if (isSelected() && isCurved()) {
    QPen line(QColor(203, 203, 203), 0.8, Qt::SolidLine);
    line.setCosmetic(true);
    setScreenPen(painter, line);
    for (const auto* c : {d->right, d->left}) {
      QLineF l(QPointF(0, 0), c->pos());
      // Stops the line at the rim of the control circle: a control 20 units away with a marker 6
      // wide gets a line of 17. The lower limit of 0 keeps a very near control from turning the
      // line backwards.
      l.setLength(std::max(0.0, l.length() - c->markerRect().width() / 2));
      painter->drawLine(l);
    }
  }
  QPen pen(QColor(152, 201, 8), 1, Qt::SolidLine);
  pen.setCosmetic(true);
  setScreenPen(painter, pen);
  QRectF r = viewPixelsToItem(*this, kHandleMarker);
  r.setSize(r.size() - viewPixelsToItem(*this, QRectF(0, 0, 1, 1)).size());
  if (isCurved()) {
    painter->drawEllipse(r);
  } else {
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->drawRect(r);
    painter->setRenderHint(QPainter::Antialiasing, true);
  }
}

int MaskHandleGraphicsItem::type() const { return MaskHandleItemType; }
const QUuid& MaskHandleGraphicsItem::id() const { return d->id; }
// 2 for a curve point, 0 for a corner.
int MaskHandleGraphicsItem::handleType() const { return isCurved() ? 2 : 0; }
bool MaskHandleGraphicsItem::isCurved() const { return d->right && d->left; }
bool MaskHandleGraphicsItem::isPlaced() const { return d->placed; }
// A corner gives (0, 0), the same as a control lying exactly on the point, so use isCurved to tell
// them apart.
QPointF MaskHandleGraphicsItem::rightControlPosition() const { return d->right ? d->right->pos() : QPointF(); }
QPointF MaskHandleGraphicsItem::leftControlPosition() const { return d->left ? d->left->pos() : QPointF(); }
MaskControllerGraphicsItem* MaskHandleGraphicsItem::rightControl() const { return d->right; }
MaskControllerGraphicsItem* MaskHandleGraphicsItem::leftControl() const { return d->left; }

void MaskHandleGraphicsItem::setRightControlPosition(const QPointF& offset) {
  if (!d->right) return;
  prepareGeometryChange();
  d->right->setPos(offset);
}

void MaskHandleGraphicsItem::setLeftControlPosition(const QPointF& offset) {
  if (!d->left) return;
  prepareGeometryChange();
  d->left->setPos(offset);
}

void MaskHandleGraphicsItem::setMovable(bool movable) { setFlag(ItemIsMovable, movable); }
void MaskHandleGraphicsItem::setClosingDrag(bool closing) { d->closingDrag = closing; }
void MaskHandleGraphicsItem::setZoomSource(std::function<double()> zoom) { d->zoom = std::move(zoom); }

void MaskHandleGraphicsItem::setControlsVisible(bool visible) {
  if (!isCurved()) return;
  prepareGeometryChange();
  d->right->setVisible(visible);
  d->left->setVisible(visible);
}

void MaskHandleGraphicsItem::removeControls() {
  for (MaskControllerGraphicsItem** c : {&d->right, &d->left}) {
    if (!*c) continue;
    // The bounds include visible control points, so the scene must be told before one leaves.
    prepareGeometryChange();
    if ((*c)->scene()) (*c)->scene()->removeItem(*c);
    // Unparented, so the point may go before the deferred deletion runs.
    (*c)->setParentItem(nullptr);
    new GraphicsItemDeleter<MaskControllerGraphicsItem>(*c);
  }
}

// Does nothing when a control point already exists or when there is no neighbour to take a
// direction from.
void MaskHandleGraphicsItem::makeCurved(const std::optional<QPointF>& previous, const std::optional<QPointF>& next) {
  if (d->right || d->left) return;
  if (!previous && !next) return;
  const QPointF p = pos();
  QPointF right;
  QPointF left;
  if (!previous) {
    // At an end of the outline, one control goes halfway to the only neighbour and the other
    // mirrors it. With the point at (0, 0) and next at (10, 0), right is (5, 0) and left is (-5,
    // 0).
    const QPointF m = (*next + p) / 2;
    right = m;
    left = reflect(m, p);
  } else if (!next) {
    const QPointF m = (*previous + p) / 2;
    left = m;
    right = reflect(m, p);
  } else {
    // Between two neighbours the controls lie on a line through the point, parallel to the line
    // joining the midpoints of both segments, and split by segment length. With previous (0, 0),
    // point (10, 0) and next (10, 30), the midpoints are (5, 0) and (10, 15), d1 / s is 0.25 and q
    // is (6.25, 3.75). Shifting by (3.75, -3.75) gives the offsets (3.75, 11.25) for right and
    // (-1.25, -3.75) for left.
    const QPointF m1 = (*previous + p) / 2;
    const QPointF m2 = (*next + p) / 2;
    const double d1 = QLineF(p, *previous).length();
    const double d2 = QLineF(p, *next).length();
    double s = d1 + d2;
    // Both neighbours lie on the point itself; this avoids dividing by zero and leaves both
    // offsets at zero.
    if (s == 0) s = 1;
    const QPointF q = m1 + (m2 - m1) * (d1 / s);
    const QPointF shift = p - q;
    right = m2 + shift;
    left = m1 + shift;
  }
  // Neighbours are in the outline's coordinates, controls are offsets.
  createControls(right - p, left - p);
}

// Puts the dragged control at p and turns its partner to the opposite side, by stretching a line
// from p through the point. With p at (3, 4) and the partner 10 away, the line is 5 + 10 long and
// the partner lands at (-6, -8). Without keepOppositeLength the line is 2 * 5 long and the partner
// lands at (-3, -4).
void MaskHandleGraphicsItem::dragControl(MaskControllerGraphicsItem* dragged, MaskControllerGraphicsItem* partner,
                                         const QPointF& p) {
  prepareGeometryChange();
  dragged->setPos(p);
  const QPointF o(0, 0);
  QLineF line(p, o);
  // A control dragged exactly onto the point gives no direction, so the partner stays where it is.
  if (line.isNull()) return;
  const double length = d->keepOppositeLength ? line.length() + QLineF(partner->pos(), o).length()
                                              : 2 * line.length();
  line.setLength(length);
  partner->setPos(line.p2());
}

void MaskHandleGraphicsItem::dragRightControl(const QPointF& p) {
  if (isCurved()) dragControl(d->right, d->left, p);
}

void MaskHandleGraphicsItem::dragLeftControl(const QPointF& p) {
  if (isCurved()) dragControl(d->left, d->right, p);
}

bool MaskHandleGraphicsItem::pullOutControls(const QPointF& p) {
  const double zoom = d->zoom ? d->zoom() : 1.0;
  const int manhattan = (p - d->pressPosition).toPoint().manhattanLength();
  // The result must exceed the threshold: at zoom 1 a distance of 10 is not enough and 11 is; at
  // zoom 2, 5 is not enough and 6 is.
  if (int(std::trunc(zoom * manhattan)) <= kPullOutThreshold) return false;
  // Both start at the same place; the next move event spreads them to opposite sides.
  createControls(p, p);
  setControlsVisible(isSelected());
  return true;
}

QAction* MaskHandleGraphicsItem::straightAction() const { return d->straight; }
QAction* MaskHandleGraphicsItem::curvedAction() const { return d->curved; }
QAction* MaskHandleGraphicsItem::deleteAction() const { return d->remove; }

QString MaskHandleGraphicsItem::menuStyleSheet() {
  return QStringLiteral(
      "QMenu { color: #cbcbcb; border: 1px solid #4d4d4d; background-color: #2c2c2c; }\t\t\t"
      "QMenu::item { padding: 4px 20px 4px 20px; border: 1px solid transparent; }\t\t\t"
      "QMenu::item:selected { background-color: #4d4d4d; }\t\t\t"
      "QMenu::item::disabled { color: #666666; }\t\t\t"
      "QMenu::separator { height: 1px; background: #4d4d4d; }");
}

QList<QAction*> MaskHandleGraphicsItem::menuActions() {
  // The actions are reused, so wording left from a multiple selection is reset first.
  d->straight->setText(tr("Make straight"));
  d->curved->setText(tr("Make curved"));
  d->remove->setText(tr("Delete"));
  auto* outline = dynamic_cast<MaskShapeGraphicsItem*>(parentItem());
  QList<QAction*> actions;
  if (isSelected() && outline && outline->selectedHandleCount() != 1) {
    // Kind 2 offers only straight, 0 only curved, and 3 offers both.
    const int kinds = outline->selectedHandleKinds();
    if (kinds == 2 || kinds == 3) {
      d->straight->setText(tr("Make all selected straight"));
      actions << d->straight;
    }
    if (kinds == 0 || kinds == 3) {
      d->curved->setText(tr("Make all selected curved"));
      actions << d->curved;
    }
    d->remove->setText(tr("Delete all selected"));
  } else {
    // Otherwise the menu is for this point alone, so it becomes the only selected one before an
    // action can fire.
    if (scene()) scene()->clearSelection();
    setSelected(true);
    actions << (isCurved() ? d->straight : d->curved);
  }
  // The null entry stands for a separator; code that walks this list must check for it.
  actions << nullptr << d->remove;
  return actions;
}

void MaskHandleGraphicsItem::contextMenuEvent(QGraphicsSceneContextMenuEvent* event) {
  const QList<QAction*> actions = menuActions();
  QPointer<MaskHandleGraphicsItem> self(this);
  Menu menu;
  menu.setStyleSheet(menuStyleSheet());
  for (QAction* action : actions) {
    if (action) menu.addAction(action);
    else menu.addSeparator();
  }
  // A chosen action emits its signal from inside exec; the point may be gone
  // once the notification it starts has been handled.
  prompter().popupMenu(&menu, event->screenPos());
  if (!self) return;
  d->straight->setText(tr("Make straight"));
  d->curved->setText(tr("Make curved"));
  d->remove->setText(tr("Delete"));
  event->accept();
}

void MaskHandleGraphicsItem::hoverEnterEvent(QGraphicsSceneHoverEvent* event) {
  // A selected point keeps its opaque fill under the mouse; an unselected one gets a half
  // transparent one.
  if (!isSelected()) d->brush = kHoverWhite;
  d->hovered = true;
  QGraphicsObject::hoverEnterEvent(event);
}

void MaskHandleGraphicsItem::hoverLeaveEvent(QGraphicsSceneHoverEvent* event) {
  d->brush = kOpaqueWhite;
  d->hovered = false;
  QGraphicsObject::hoverLeaveEvent(event);
}

void MaskHandleGraphicsItem::mousePressEvent(QGraphicsSceneMouseEvent* event) {
  // Kept for the whole drag: pullOutControls measures from here, and a fresh point mirrors its
  // left control about it.
  d->pressPosition = event->pos();
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  // The right control is tested first, so it wins where the two overlap, as they do just after
  // being pulled out.
  if (d->right && d->right->isVisible() && d->right->containsScenePoint(event->scenePos())) {
    // Must be cleared before the base handlers run, or they would move the point along with the
    // control. The release sets it again.
    setFlag(ItemIsMovable, false);
    if (event->button() == Qt::LeftButton) {
      d->draggingRight = true;
      d->keepOppositeLength = !ctrl;
    }
  } else if (d->left && d->left->isVisible() && d->left->containsScenePoint(event->scenePos())) {
    setFlag(ItemIsMovable, false);
    if (event->button() == Qt::LeftButton) {
      d->draggingLeft = true;
      d->keepOppositeLength = !ctrl;
    }
  }
  if (d->closingDrag) {
    setFlag(ItemIsMovable, false);
    if (d->left) setLeftControlPosition(QPointF(0, 0));
  }
  QGraphicsObject::mousePressEvent(event);
}

void MaskHandleGraphicsItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
  const QPointF p = event->pos();
  // Pulling out a fresh point: right follows the mouse and left mirrors it about the press
  // position.
  if (!d->placed) {
    if (isCurved()) {
      prepareGeometryChange();
      d->right->setPos(p);
      d->left->setPos(reflect(p, d->pressPosition));
    } else {
      pullOutControls(p);
    }
  }
  // Read again on each move, so pressing or letting go of Ctrl takes effect in the middle of a
  // drag.
  d->keepOppositeLength = !(event->modifiers() & Qt::ControlModifier);
  if (isCurved()) {
    if (d->draggingRight) dragRightControl(p);
    else if (d->draggingLeft) dragLeftControl(p);
  }
  if (d->closingDrag) {
    if (isCurved()) {
      prepareGeometryChange();
      const QPointF o(0, 0);
      // Left mirrors the mouse about the point, while right only turns towards the mouse and keeps
      // its length.
      d->left->setPos(reflect(p, o));
      QLineF toward(o, p);
      if (!toward.isNull()) {
        toward.setLength(QLineF(o, d->right->pos()).length());
        d->right->setPos(toward.p2());
      }
    } else {
      pullOutControls(p);
      // Later moves then take the fresh point's branch above as well, which lets right follow the
      // mouse in length too.
      d->placed = false;
    }
  }
  QGraphicsObject::mouseMoveEvent(event);
}

void MaskHandleGraphicsItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
  d->placed = true;
  // Every release makes the point movable, even after setMovable(false).
  setFlag(ItemIsMovable, true);
  d->closingDrag = false;
  d->draggingRight = false;
  d->draggingLeft = false;
  d->keepOppositeLength = true;
  QGraphicsObject::mouseReleaseEvent(event);
}

QVariant MaskHandleGraphicsItem::itemChange(GraphicsItemChange change, const QVariant& value) {
  // This arrives before the selection changes, so the new state has to come from value; isSelected
  // still gives the old one.
  if (change == ItemSelectedChange && scene()) {
    setControlsVisible(value.toBool());
    if (value.toBool()) d->brush = kOpaqueWhite;
  } else if (change == ItemSceneHasChanged && scene()) {
    for (auto* c : {d->right, d->left}) {
      if (c) c->installSceneEventFilter(this);
    }
  }
  return QGraphicsObject::itemChange(change, value);
}

bool MaskHandleGraphicsItem::sceneEventFilter(QGraphicsItem* watched, QEvent* event) {
  if (watched != d->right && watched != d->left) return false;
  // Control points take no presses themselves; their point works on them in
  // its own coordinates.
  switch (event->type()) {
  case QEvent::GraphicsSceneMousePress:
  case QEvent::GraphicsSceneMouseMove:
  case QEvent::GraphicsSceneMouseRelease: {
    auto* e = static_cast<QGraphicsSceneMouseEvent*>(event);
    // The event arrives in the control's coordinates, but the handlers store positions as offsets
    // from the point, so it is converted first.
    e->setPos(mapFromScene(e->scenePos()));
    if (event->type() == QEvent::GraphicsSceneMousePress) mousePressEvent(e);
    else if (event->type() == QEvent::GraphicsSceneMouseMove) mouseMoveEvent(e);
    else mouseReleaseEvent(e);
    // Stops the control point from handling the event a second time.
    return true;
  }
  default: return false;
  }
}

}  // namespace mtr::ui::common
