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

// Manual eye marking for the red-eye key.
// Made once by the canvas view, which routes presses and notifications here;
// the items themselves come with the handler's own work.
class RedEyeHandler : public CanvasItemHandler {
public:
  RedEyeHandler(const std::weak_ptr<MattoraModel>& model, QGraphicsView* view);
  ~RedEyeHandler() override;

  void setActive(bool active);
  bool isActive() const;
  void clearManualEyes();
  bool mouseRelease(QMouseEvent* event);
};

}  // namespace mtr::ui::common
