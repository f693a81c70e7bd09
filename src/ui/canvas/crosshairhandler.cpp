/*
 * Runs one picking session at a time: showing creates the cross-hair, moves the pointer onto it
 * and grabs the keyboard; moves shift the lines or push the pointer back; a release tears
 * everything down and then emits the picked fraction. The item pointer and the active flag are
 * shared by all of these steps. Which signal is sent depends on the project's toolset and layer
 * type at the moment of release.
 */
#include "ui/canvas/crosshairhandler.h"

#include <QCursor>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

#include "app/project/project.h"
#include "ui/canvas/crosshairgraphicsitem.h"
#include "ui/canvas/graphicsitemdeleter.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"
#include "ui/model/renderlayerdata.h"
#include "ui/model/signalslotcontroller.h"

namespace mtr::ui::common {

namespace {

constexpr int kCrosshairFiltersToolset = 4;
constexpr int kEffectsToolset = 7;

// Qt's inclusive right and bottom: the canvas is one pixel wider than
// right - left.
double spanX(const QRect& r) { return double(r.right() - r.left() + 1); }
// A QRect of top 0 and height 50 has bottom() 49, so the span is 50.
double spanY(const QRect& r) { return double(r.bottom() - r.top() + 1); }

}  // namespace

struct CrossHairHandler::CrossHairHandlerImpl {
  CrossHairGraphicsItem* item = nullptr;
  bool active = false;
  // Global coordinates; the primary screen's geometry unless setScreenGeometry replaces it.
  QRect screen;
  PointerWarp warp = [](const QPoint& global) { QCursor::setPos(global); };
};

CrossHairHandler::CrossHairHandler(const std::weak_ptr<MattoraModel>& model, QGraphicsView* view)
    : CanvasItemHandler(model, view), d(std::make_unique<CrossHairHandlerImpl>()) {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) d->screen = screen->geometry();
}

CrossHairHandler::~CrossHairHandler() {
  // The scene may already have deleted the item with itself.
  d->item = nullptr;
}

bool CrossHairHandler::isActive() const { return d->active; }

CrossHairGraphicsItem* CrossHairHandler::crossHairItem() const { return d->item; }

void CrossHairHandler::setPointerWarp(PointerWarp warp) { d->warp = std::move(warp); }

void CrossHairHandler::setScreenGeometry(const QRect& screen) { d->screen = screen; }

// Maps through the viewport, because canvas positions are viewport pixels. A target outside the
// screen area leaves the pointer where it is.
void CrossHairHandler::warpTo(const QPoint& viewPosition) {
  if (!view() || !d->warp) return;
  const QPoint global = view()->viewport()->mapToGlobal(viewPosition);
  if (d->screen.contains(global)) d->warp(global);
}

void CrossHairHandler::showCrossHair(const QPointF& percent) {
  removeCrossHair();
  if (!model() || !model()->project() || !view()) return;
  const QRect r = model()->project()->canvas().sceneRect();
  // On an 800 by 600 canvas, 50 and 25 percent give an offset of 400, 150.
  const QPointF offset(spanX(r) * percent.x() / 100.0, spanY(r) * percent.y() / 100.0);
  d->item = new CrossHairGraphicsItem(view()->scene(), QRectF(r), offset);
  warpTo(QPoint(int(r.left() + offset.x()), int(r.top() + offset.y())));
  // Escape must reach the view while the user picks.
  view()->grabKeyboard();
  d->active = true;
}

void CrossHairHandler::endPicking() {
  // Out of the scene first: a scene that goes before the deferred deletion
  // would otherwise delete the item a second time.
  if (d->item && d->item->scene()) d->item->scene()->removeItem(d->item);
  // Nulls d->item now and deletes the item later, so picking can end inside an event.
  new GraphicsItemDeleter<CrossHairGraphicsItem>(d->item);
  if (view()) view()->releaseKeyboard();
  d->active = false;
}

void CrossHairHandler::removeCrossHair() {
  if (d->active && d->item) endPicking();
}

// The active flag is not tested, so the pointer is held on the canvas whenever a move is routed
// here.
bool CrossHairHandler::mouseMove(QMouseEvent* event) {
  if (!model() || !model()->project() || !event) return true;
  const QRect r = model()->project()->canvas().sceneRect();
  const QPoint p = event->position().toPoint();
  QPoint target;
  // One coordinate is corrected per move, x before y: on a canvas starting at 0, 0 a pointer at
  // -10, -10 is sent to 0, -10.
  if (p.x() < r.left()) target = QPoint(r.left(), p.y());
  else if (p.x() > r.right() + 1) target = QPoint(r.right() + 1, p.y());
  else if (p.y() < r.top()) target = QPoint(p.x(), r.top());
  else if (p.y() > r.bottom() + 1) target = QPoint(p.x(), r.bottom() + 1);
  else {
    if (d->item) d->item->setPosition(QPointF(p - r.topLeft()));
    return true;
  }
  // The pointer goes back to the nearest edge; the lines stay where the
  // pointer last was on the canvas.
  warpTo(target);
  event->ignore();
  return false;
}

bool CrossHairHandler::mouseRelease(QMouseEvent* event) {
  if (!d->active) return false;
  // Picking ends before any check or signal, so the early returns below leave no cross-hair
  // behind.
  if (d->item) endPicking();
  d->active = false;
  if (!model() || !model()->project() || !event) return true;
  const auto project = model()->project();
  const QRect r = project->canvas().sceneRect();
  const QPoint p = event->position().toPoint();
  if (!r.adjusted(-kPickMargin, -kPickMargin, kPickMargin, kPickMargin).contains(p)) return true;
  // With the left edge at 10 and a span of 200, a release at x 60 gives 0.25. One inside the
  // margin but off the canvas gives a value just outside 0..1.
  const QPointF f((p.x() - r.left()) / spanX(r), (p.y() - r.top()) / spanY(r));
  const auto& document = model()->document();
  SignalSlotController* hub = document ? document->signalSlotController().get() : nullptr;
  if (!hub) return true;
  const int toolset = project->currentToolset();
  if (toolset == kCrosshairFiltersToolset && project->currentLayerType() == LayerTypeBackground) {
    emit hub->SignalBackgroundDofOriginChanged(f);
  } else if (toolset == kEffectsToolset) {
    emit hub->SignalEffectsDofOriginChanged(f);
  }
  return true;
}

}  // namespace mtr::ui::common
