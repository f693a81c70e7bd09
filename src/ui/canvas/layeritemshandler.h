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

// The image layer's frame, scale and rotate items of the Position, Layers and Overlay toolsets.
// Made once by the canvas view, which routes presses and notifications here;
// the items themselves come with the handler's own work.
class LayerItemsHandler : public CanvasItemHandler {
public:
  LayerItemsHandler(const std::weak_ptr<MattoraModel>& model, QGraphicsView* view);
  ~LayerItemsHandler() override;

  void addLayerItems(const QUuid& id);
  void removeLayerItems();
  void setLayerItemsVisible(bool visible);
  void updateLayerItems();
  bool mousePress(QGraphicsItem* item, QMouseEvent* event);
  void mouseMove(QMouseEvent* event);
  void mouseRelease(QMouseEvent* event);
};

}  // namespace mtr::ui::common
