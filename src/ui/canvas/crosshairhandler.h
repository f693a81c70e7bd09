#pragma once

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QPointF>
#include <QUuid>

#include "ui/canvas/canvasitemhandler.h"

class QGraphicsItem;
class QMouseEvent;

namespace mtr::ui::common {

// The cross-hair with which a depth-of-field panel picks its focus point.
// Made once by the canvas view, which routes presses and notifications here;
// the items themselves come with the handler's own work.
class CrossHairHandler : public CanvasItemHandler {
public:
  CrossHairHandler(const std::weak_ptr<MattoraModel>& model, QGraphicsView* view);
  ~CrossHairHandler() override;

  bool isActive() const;
  void showCrossHair(const QPointF& percent);
  void removeCrossHair();
  bool mouseMove(QMouseEvent* event);
  bool mouseRelease(QMouseEvent* event);
};

}  // namespace mtr::ui::common
