#include "ui/canvas/layeritemshandler.h"

namespace mtr::ui::common {

LayerItemsHandler::LayerItemsHandler(const std::weak_ptr<MattoraModel>& model, QGraphicsView* view)
    : CanvasItemHandler(model, view) {}

LayerItemsHandler::~LayerItemsHandler() = default;

void LayerItemsHandler::addLayerItems(const QUuid& id) {
  (void)id;
}

void LayerItemsHandler::removeLayerItems() {}

void LayerItemsHandler::setLayerItemsVisible(bool visible) {
  (void)visible;
}

void LayerItemsHandler::updateLayerItems() {}

bool LayerItemsHandler::mousePress(QGraphicsItem* item, QMouseEvent* event) {
  (void)item;
  (void)event;
  return false;
}

void LayerItemsHandler::mouseMove(QMouseEvent* event) {
  (void)event;
}

void LayerItemsHandler::mouseRelease(QMouseEvent* event) {
  (void)event;
}

}  // namespace mtr::ui::common
