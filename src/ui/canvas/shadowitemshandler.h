#pragma once

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QPointF>
#include <QUuid>

#include <memory>

class QGraphicsItem;
class QGraphicsView;
class QMouseEvent;

namespace mtr::ui::common {

class MattoraModel;

// The cast shadow's quad, edges and handles on the Filters toolset.
// Made once by the canvas view, which routes presses and notifications here;
// the items themselves come with the handler's own work.
class ShadowItemsHandler {
public:
  ShadowItemsHandler(const std::weak_ptr<MattoraModel>& model, QGraphicsView* view);
  virtual ~ShadowItemsHandler();
  ShadowItemsHandler(const ShadowItemsHandler&) = delete;
  ShadowItemsHandler& operator=(const ShadowItemsHandler&) = delete;

  void addShadowItems();
  void removeShadowItems();
  void setShadowItemsVisible(bool visible);
  void updateShadowItems();
  void applyShapePreset(int shape);
  void setSpaceHeld(bool held);
  bool mousePress(QGraphicsItem* item, QMouseEvent* event);
  void mouseRelease();

private:
  struct ShadowItemsHandlerImpl;
  ShadowItemsHandlerImpl* d;
};

}  // namespace mtr::ui::common
