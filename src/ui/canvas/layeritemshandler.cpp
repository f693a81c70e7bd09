#include "ui/canvas/layeritemshandler.h"

#include "ui/model/mattoramodel.h"

namespace mtr::ui::common {

struct LayerItemsHandler::LayerItemsHandlerImpl {
  std::shared_ptr<MattoraModel> model;
  QGraphicsView* view = nullptr;
};

LayerItemsHandler::LayerItemsHandler(const std::weak_ptr<MattoraModel>& model, QGraphicsView* view) : d(new LayerItemsHandlerImpl) {
  d->model = model.lock();
  d->view = view;
}

LayerItemsHandler::~LayerItemsHandler() { delete d; }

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
