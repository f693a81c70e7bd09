/*
 * Holds a mask outline as an ordered list of child handles and turns clicks, drags and point
 * operations into changes of that list. Each segment is a cubic from one handle's right control to
 * the next handle's left control, and a closed outline adds one from the last handle to the first.
 * Painting and segment splitting both work from these handles, in item coordinates. Edits that can
 * change the extent call prepareGeometryChange beforehand, because boundingRect is computed from
 * the children and the feather. State changes leave through signals and notifications, and the
 * owner reads the handles and flags back to store them.
 */
#include "ui/canvas/maskshapegraphicsitem.h"

#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPen>

#include <array>
#include <cmath>

#include "app/project/project.h"
#include "app/render/maskoutline.h"
#include "ui/canvas/graphicsitemdeleter.h"
#include "ui/canvas/graphicsitemtype.h"
#include "ui/canvas/maskhandlegraphicsitem.h"
#include "ui/canvas/screenpen.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"
#include "ui/model/notificationvocabulary.h"
#include "ui/model/signalslotcontroller.h"

namespace mtr::ui::common {

namespace {

// Half the side of the square of view pixels round a click that catches a
// segment.
constexpr double kHitHalfSide = 6.0;
// Samples of the curve parameter in the search for the point nearest a click.
constexpr int kSplitSamples = 1000;

using Cubic = std::array<QPointF, 4>;

// The Bernstein form of a cubic: t = 0 gives c[0] and t = 1 gives c[3], while c[1] and c[2] only
// pull the curve.
QPointF cubicAt(const Cubic& c, double t) {
  const double u = 1 - t;
  return u * u * u * c[0] + 3 * u * u * t * c[1] + 3 * u * t * t * c[2] + t * t * t * c[3];
}

// Squared distances order the same way as distances, so the search needs no square root.
double squaredDistance(const QPointF& a, const QPointF& b) {
  const QPointF d = a - b;
  return QPointF::dotProduct(d, d);
}

// The curve parameter of the point nearest p: a coarse scan, then a narrowing
// search round the best sample so the split lands on the click itself.
double nearestParameter(const Cubic& c, const QPointF& p) {
  double best = 0;
  double bestDistance = squaredDistance(cubicAt(c, 0), p);
  for (int i = 1; i <= kSplitSamples; ++i) {
    const double t = double(i) / kSplitSamples;
    const double dist = squaredDistance(cubicAt(c, t), p);
    // The strict comparison keeps the earliest sample when two are equally near, as where a curve
    // crosses itself.
    if (dist < bestDistance) {
      bestDistance = dist;
      best = t;
    }
  }
  // The bracket is one sample step either side of the best one, cut to the range 0 to 1. A best of
  // 0 searches 0 to 0.001, a best of 0.5 searches 0.499 to 0.501.
  double lo = std::max(0.0, best - 1.0 / kSplitSamples);
  double hi = std::min(1.0, best + 1.0 / kSplitSamples);
  // Each round drops a third of the bracket, on the side of the farther probe. Sixty rounds shrink
  // a width of 0.002 to about 5e-14, so the midpoint is as good as exact.
  for (int i = 0; i < 60; ++i) {
    const double m1 = lo + (hi - lo) / 3;
    const double m2 = hi - (hi - lo) / 3;
    if (squaredDistance(cubicAt(c, m1), p) < squaredDistance(cubicAt(c, m2), p)) hi = m2;
    else lo = m1;
  }
  return (lo + hi) / 2;
}

}  // namespace

struct MaskShapeGraphicsItem::MaskShapeGraphicsItemImpl {
  std::shared_ptr<MattoraModel> model;
  bool dragging = false;
  bool closed = false;
  int feather = 0;
  bool remove = true;
  bool inverted = false;
  QColor fill{152, 201, 8, 15};
  QColor featherColour{70, 180, 193, 20};
  QPen outlinePen;
  // In outline order, which defines the segments. The handles are also child items, so a handle
  // leaving this list must be detached from the outline as well.
  QList<MaskHandleGraphicsItem*> points;
};

MaskShapeGraphicsItem::MaskShapeGraphicsItem(std::shared_ptr<MattoraModel> model, QGraphicsItem* parent)
    : QGraphicsObject(parent), d(std::make_unique<MaskShapeGraphicsItemImpl>()) {
  d->model = std::move(model);
  d->outlinePen = QPen(QColor(192, 229, 89, 100), 1, Qt::CustomDashLine, Qt::SquareCap, Qt::BevelJoin);
  // Dash lengths count in pen widths, so at width 1 this is 5 on and 8 off.
  d->outlinePen.setDashPattern({5, 8, 5, 8});
  // A cosmetic pen keeps its width whatever the item's transform, so the line does not thicken
  // with zoom.
  d->outlinePen.setCosmetic(true);
  setFlag(ItemIsSelectable, true);
  setZValue(107);
  setAcceptHoverEvents(false);
}

MaskShapeGraphicsItem::~MaskShapeGraphicsItem() = default;

int MaskShapeGraphicsItem::type() const { return MaskShapeItemType; }

// Wires a new handle to this outline and returns the same pointer, so creation and insertion fit
// in one expression. Every handle must pass through here, or its requests and its zoom would not
// be connected.
MaskHandleGraphicsItem* MaskShapeGraphicsItem::createHandle(MaskHandleGraphicsItem* handle) {
  connect(handle, &MaskHandleGraphicsItem::SignalMakeHandlesStraight, this,
          &MaskShapeGraphicsItem::SlotMakeHandlesStraight);
  connect(handle, &MaskHandleGraphicsItem::SignalMakeHandlesCurved, this,
          &MaskShapeGraphicsItem::SlotMakeHandlesCurved);
  connect(handle, &MaskHandleGraphicsItem::SignalDeleteHandles, this, &MaskShapeGraphicsItem::SlotDeleteHandles);
  // The weak pointer keeps the handle's callback from holding the model alive. Without a model or
  // project the zoom falls back to 1.0.
  std::weak_ptr<MattoraModel> model = d->model;
  handle->setZoomSource([model]() {
    const auto m = model.lock();
    const auto project = m ? m->project() : nullptr;
    return project ? double(project->canvas().scale()) : 1.0;
  });
  return handle;
}

void MaskShapeGraphicsItem::appendHandle(const QPointF& position) {
  prepareGeometryChange();
  d->points.append(createHandle(new MaskHandleGraphicsItem(position, true, this)));
}

void MaskShapeGraphicsItem::appendCurveHandle(const QPointF& position, const QPointF& rightControl,
                                              const QPointF& leftControl) {
  prepareGeometryChange();
  d->points.append(createHandle(new MaskHandleGraphicsItem(position, rightControl, leftControl, this)));
}

// Rebuilds the path from the handles at each call, so it cannot go stale after a move. The left
// control serves as the incoming side and the right as the outgoing side.
QPainterPath MaskShapeGraphicsItem::outlinePath() const {
  if (d->points.size() < 2) return QPainterPath();
  std::vector<app::MaskOutlinePoint> points;
  points.reserve(std::size_t(d->points.size()));
  for (const MaskHandleGraphicsItem* handle : d->points) {
    app::MaskOutlinePoint point;
    point.position = handle->pos();
    point.corner = !handle->isCurved();
    point.incoming = handle->leftControlPosition();
    point.outgoing = handle->rightControlPosition();
    points.push_back(point);
  }
  return app::maskOutlinePath(points, d->closed);
}

// Qt hit-tests against this path and not the bounding rectangle, so the feather band outside the
// outline does not catch presses.
QPainterPath MaskShapeGraphicsItem::shape() const { return outlinePath(); }

// Follows the handles and so changes as they move. A disabled outline, or one whose children cover
// no area, reports an empty rectangle.
QRectF MaskShapeGraphicsItem::boundingRect() const {
  const QRectF children = childrenBoundingRect();
  if (!isEnabled() || children.width() <= 0 || children.height() <= 0) return QRectF(0, 0, 0, 0);
  // The feather band reaches past the points.
  return children.adjusted(-d->feather, -d->feather, d->feather, d->feather);
}

void MaskShapeGraphicsItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  const QPainterPath path = outlinePath();
  if (path.isEmpty()) return;
  painter->setRenderHint(QPainter::Antialiasing, true);
  if (d->closed && d->inverted) {
    const auto project = d->model ? d->model->project() : nullptr;
    if (project) {
      QPainterPath outside;
      // With odd-even filling, a spot inside the outline lies in both shapes and stays clear,
      // while the rest of the viewport is tinted.
      outside.setFillRule(Qt::OddEvenFill);
      outside.addPolygon(
          transform().inverted().map(QPolygonF(QRectF(0, 0, project->viewportWidth(), project->viewportHeight()))));
      outside.addPath(path);
      painter->fillPath(outside, d->fill);
    }
  }
  if (d->feather > 0) {
    // A stroke is centred on the path, so twice the feather as pen width reaches the feather
    // distance to either side: a feather of 10 needs a pen of 20.
    painter->setPen(QPen(d->featherColour, 2.0 * d->feather, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(path);
  }
  // The inside is filled only for a closed, uninverted outline; the inverted tint was painted
  // above.
  painter->setBrush(d->closed && !d->inverted ? QBrush(d->fill) : QBrush(Qt::NoBrush));
  setScreenPen(painter, d->outlinePen);
  painter->drawPath(path);
}

void MaskShapeGraphicsItem::addPoint(const QPointF& scenePosition) {
  const QPointF p = mapFromScene(scenePosition);
  prepareGeometryChange();
  // Splitting is tried first, so a click on an existing segment refines it. A click that misses
  // changes a closed outline in no way, since there is no open end to extend.
  if (insertHandleOnPath(p)) return;
  if (d->closed) return;
  auto* handle = createHandle(new MaskHandleGraphicsItem(p, false, this));
  d->points.append(handle);
}

// Tries the segments in outline order and stops at the first hit, so one click adds at most one
// point even where segments cross.
bool MaskShapeGraphicsItem::insertHandleOnPath(const QPointF& p) {
  const int n = int(d->points.size());
  for (int i = 0; i + 1 < n; ++i) {
    if (auto* handle = splitSegment(p, d->points[i], d->points[i + 1])) {
      // Index i + 1 puts the new handle between the two ends of the segment that was hit.
      d->points.insert(i + 1, handle);
      return true;
    }
  }
  if (!d->closed || n < 2) return false;
  if (auto* handle = splitSegment(p, d->points[n - 1], d->points[0])) {
    // The closing segment runs from the last handle to the first, so a point on it belongs at the
    // end of the list.
    d->points.append(handle);
    return true;
  }
  return false;
}

// Returns a new handle on the segment from a to b, or null when the click is too far away. The
// cubic is cut by de Casteljau's construction, which leaves the drawn curve unchanged; the caller
// must insert the handle.
MaskHandleGraphicsItem* MaskShapeGraphicsItem::splitSegment(const QPointF& p, MaskHandleGraphicsItem* a,
                                                            MaskHandleGraphicsItem* b) {
  // Controls are stored as offsets from their handle, so the positions are added to get the
  // curve's absolute points.
  const Cubic c{a->pos(), a->pos() + a->rightControlPosition(), b->pos() + b->leftControlPosition(), b->pos()};
  const double t = nearestParameter(c, p);
  const QPointF s = cubicAt(c, t);
  // The nearest point of the curve must lie within the hit square of view
  // pixels round the click.
  const QTransform st = sceneTransform();
  // An offset between two points has no position, so the translation is left out of the matrix. At
  // a scale of 0.5, an offset of 10 item units is 5 pixels and hits, while 14 is 7 pixels and
  // misses.
  const QTransform linear(st.m11(), st.m12(), 0, st.m21(), st.m22(), 0, 0, 0, st.m33());
  const QPointF offset = linear.map(s - p);
  if (std::abs(offset.x()) > kHitHalfSide || std::abs(offset.y()) > kHitHalfSide) return nullptr;

  // For (0,0), (0,40), (80,40), (80,0) and t = 0.5, q0 to q2 are (0,20), (40,40), (80,20), r0 is
  // (20,30), r1 is (60,30) and s is (40,30).
  const QPointF q0 = c[0] + t * (c[1] - c[0]);
  const QPointF q1 = c[1] + t * (c[2] - c[1]);
  const QPointF q2 = c[2] + t * (c[3] - c[2]);
  const QPointF r0 = q0 + t * (q1 - q0);
  const QPointF r1 = q1 + t * (q2 - q1);
  if (!a->isCurved() && !b->isCurved()) return createHandle(new MaskHandleGraphicsItem(s, true, this));
  // The outer controls shrink to fit the two halves; left at full length they would bulge the
  // curve. In the example both become (0,20), and the new handle gets (20,0) on the right and
  // (-20,0) on the left.
  a->setRightControlPosition(q0 - c[0]);
  b->setLeftControlPosition(q2 - c[3]);
  return createHandle(new MaskHandleGraphicsItem(s, r1 - s, r0 - s, this));
}

// Only the first handle closes the outline. Nothing is stored here: the mask handler writes the
// closed state back on mouse release.
bool MaskShapeGraphicsItem::closeOnHandle(const QUuid& id) {
  if (d->closed || d->points.size() <= 2) return false;
  if (d->points.front()->id() != id) return false;
  d->points.front()->setClosingDrag(true);
  prepareGeometryChange();
  d->closed = true;
  if (d->model && d->model->document()) {
    emit d->model->document()->signalSlotController()->SignalCanvasMaskDragDropClosed(true);
  }
  return true;
}

// Pass true for resetFirstLeftControl when the user toggles closing, and false when loading a mask
// whose closing curve must survive.
void MaskShapeGraphicsItem::setClosed(bool closed, bool resetFirstLeftControl) {
  if (resetFirstLeftControl && !d->points.isEmpty()) d->points.front()->setLeftControlPosition(QPointF(0, 0));
  prepareGeometryChange();
  d->closed = closed;
  update();
}

bool MaskShapeGraphicsItem::isClosed() const { return d->closed; }
bool MaskShapeGraphicsItem::canClose() const { return d->points.size() > 2; }

void MaskShapeGraphicsItem::setFeather(int feather) {
  if (feather < 0) return;
  // The feather widens boundingRect on all four sides, so the scene must be told before the value
  // changes.
  prepareGeometryChange();
  d->feather = feather;
}

int MaskShapeGraphicsItem::feather() const { return d->feather; }
void MaskShapeGraphicsItem::setInverted(bool inverted) {
  d->inverted = inverted;
  update();
}
bool MaskShapeGraphicsItem::isInverted() const { return d->inverted; }
void MaskShapeGraphicsItem::setRemove(bool remove) { d->remove = remove; }
bool MaskShapeGraphicsItem::isRemove() const { return d->remove; }
const QList<MaskHandleGraphicsItem*>& MaskShapeGraphicsItem::handles() const { return d->points; }

int MaskShapeGraphicsItem::selectedHandleCount() const {
  int count = 0;
  for (const auto* handle : d->points) count += handle->isSelected() ? 1 : 0;
  return count;
}

int MaskShapeGraphicsItem::selectedHandleKinds() const {
  bool plain = false;
  bool curved = false;
  for (const auto* handle : d->points) {
    if (!handle->isSelected()) continue;
    (handle->isCurved() ? curved : plain) = true;
  }
  if (plain && curved) return 3;
  if (curved) return 2;
  if (plain) return 0;
  return 4;
}

void MaskShapeGraphicsItem::makeSelectedHandlesStraight() {
  prepareGeometryChange();
  for (auto* handle : d->points) {
    if (handle->isSelected()) handle->removeControls();
  }
  update();
}

void MaskShapeGraphicsItem::makeSelectedHandlesCurved() {
  const int n = int(d->points.size());
  if (n < 2) return;
  prepareGeometryChange();
  for (int i = 0; i < n; ++i) {
    auto* handle = d->points[i];
    if (!handle->isSelected()) continue;
    // An absent neighbour stays absent: a neighbour may well lie at (0, 0).
    std::optional<QPointF> previous;
    std::optional<QPointF> next;
    if (i > 0) previous = d->points[i - 1]->pos();
    else if (d->closed && n > 2) previous = d->points[n - 1]->pos();
    if (i + 1 < n) next = d->points[i + 1]->pos();
    else if (d->closed && n > 2) next = d->points[0]->pos();
    handle->makeCurved(previous, next);
  }
  update();
}

void MaskShapeGraphicsItem::deleteSelectedHandles() {
  prepareGeometryChange();
  // Each removal shifts the later indexes, so the scan starts again from the front until no
  // selected handle is left.
  for (;;) {
    int index = -1;
    for (int i = 0; i < d->points.size(); ++i) {
      if (d->points[i]->isSelected()) {
        index = i;
        break;
      }
    }
    if (index < 0) break;
    MaskHandleGraphicsItem* handle = d->points.takeAt(index);
    if (handle->scene()) handle->scene()->removeItem(handle);
    // An item deletes its children when destroyed, so the handle must have no parent before the
    // deleter takes it over.
    handle->setParentItem(nullptr);
    new GraphicsItemDeleter<MaskHandleGraphicsItem>(handle);
  }
  SignalSlotController* hub = nullptr;
  if (d->model && d->model->document()) hub = d->model->document()->signalSlotController().get();
  // Fewer than three points enclose no area. Deleting one point of a closed triangle leaves two,
  // so the outline opens and listeners hear that it is open and cannot be closed.
  if (d->closed && d->points.size() < 3) {
    d->closed = false;
    if (hub) emit hub->SignalCanvasMaskDragDropClosed(false);
  }
  if (hub) emit hub->SignalCanvasMaskEnableClosed(d->points.size() > 2);
  update();
}

// Only announces the request made on a handle; no point changes here. The edit itself is done by
// the public operations on the selected handles.
void MaskShapeGraphicsItem::postMaskRecord(int field) {
  if (!d->model || !d->model->document()) return;
  d->model->notify(Notification(DataTypeMask, d->model->document()->id(), DataField(field), QVariant(), 1));
}

void MaskShapeGraphicsItem::SlotMakeHandlesStraight() { postMaskRecord(DataFieldHandlesStraight); }
void MaskShapeGraphicsItem::SlotMakeHandlesCurved() { postMaskRecord(DataFieldHandlesCurved); }
void MaskShapeGraphicsItem::SlotDeleteHandles() { postMaskRecord(DataFieldHandlesDeleted); }

void MaskShapeGraphicsItem::mousePressEvent(QGraphicsSceneMouseEvent* event) {
  // Selection is read before the base call, which can change it. An open outline is not dragged as
  // a whole.
  if (isSelected() && d->closed) d->dragging = true;
  QGraphicsObject::mousePressEvent(event);
}

void MaskShapeGraphicsItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
  if (d->dragging) {
    const QPointF delta = event->pos() - event->lastPos();
    // The handles move and the item stays put, because the mask is stored from the handle
    // positions; moving the item would not reach it.
    for (auto* handle : d->points) handle->moveBy(delta.x(), delta.y());
  }
  QGraphicsObject::mouseMoveEvent(event);
}

void MaskShapeGraphicsItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
  d->dragging = false;
  QGraphicsObject::mouseReleaseEvent(event);
}

}  // namespace mtr::ui::common
