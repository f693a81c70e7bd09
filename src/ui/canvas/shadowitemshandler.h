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

// The cast shadow's quad, edges and handles on the Filters toolset.
// Made once by the canvas view, which routes presses and notifications here;
// the items themselves come with the handler's own work.
class ShadowItemsHandler : public CanvasItemHandler {
public:
  ShadowItemsHandler(const std::weak_ptr<MattoraModel>& model, QGraphicsView* view);
  ~ShadowItemsHandler() override;

  void addShadowItems();
  void removeShadowItems();
  void setShadowItemsVisible(bool visible);
  void updateShadowItems();
  void applyShapePreset(int shape);
  void setSpaceHeld(bool held);
  bool mousePress(QGraphicsItem* item, QMouseEvent* event);
  void mouseRelease();
};

}  // namespace mtr::ui::common
