#pragma once

#include <QPoint>
#include <QPointF>
#include <QRect>

#include <functional>
#include <memory>

#include "ui/canvas/canvasitemhandler.h"

class QMouseEvent;

namespace mtr::ui::common {

class CrossHairGraphicsItem;

// The cross-hair with which a depth-of-field panel picks its focus point:
// shown on the panel's request with the pointer on it, kept on the canvas
// while the pointer moves, and ended by the next release, which sends the
// point to the panel as fractions of the canvas.
// Made once by the canvas view, which routes moves, releases, Escape and
// notifications here.
class CrossHairHandler : public CanvasItemHandler {
public:
  // How far outside the canvas a release still picks, in view pixels.
  static constexpr int kPickMargin = 5;
  // Moves the pointer to a global position.
  using PointerWarp = std::function<void(const QPoint&)>;

  CrossHairHandler(const std::weak_ptr<MattoraModel>& model, QGraphicsView* view);
  ~CrossHairHandler() override;

  bool isActive() const;
  // `percent` of the canvas width and height.
  void showCrossHair(const QPointF& percent);
  void removeCrossHair();
  // False when the view is to stop handling the move (the pointer was put
  // back on the canvas).
  bool mouseMove(QMouseEvent* event);
  // True when the release ended the picking.
  bool mouseRelease(QMouseEvent* event);

  CrossHairGraphicsItem* crossHairItem() const;
  // QCursor::setPos by default; the pointer only moves on a window system
  // that lets programs move it.
  void setPointerWarp(PointerWarp warp);
  // Only points on this screen area are warped to.
  void setScreenGeometry(const QRect& screen);

private:
  void warpTo(const QPoint& viewPosition);
  void endPicking();

  struct CrossHairHandlerImpl;
  std::unique_ptr<CrossHairHandlerImpl> d;
};

}  // namespace mtr::ui::common
