#include "ui/canvas/shadowitemshandler.h"

#include "ui/model/mattoramodel.h"

namespace mtr::ui::common {

struct ShadowItemsHandler::ShadowItemsHandlerImpl {
  std::shared_ptr<MattoraModel> model;
  QGraphicsView* view = nullptr;
};

ShadowItemsHandler::ShadowItemsHandler(const std::weak_ptr<MattoraModel>& model, QGraphicsView* view) : d(new ShadowItemsHandlerImpl) {
  d->model = model.lock();
  d->view = view;
}

ShadowItemsHandler::~ShadowItemsHandler() { delete d; }

void ShadowItemsHandler::addShadowItems() {}

void ShadowItemsHandler::removeShadowItems() {}

void ShadowItemsHandler::setShadowItemsVisible(bool visible) {
  (void)visible;
}

void ShadowItemsHandler::updateShadowItems() {}

void ShadowItemsHandler::applyShapePreset(int shape) {
  (void)shape;
}

void ShadowItemsHandler::setSpaceHeld(bool held) {
  (void)held;
}

bool ShadowItemsHandler::mousePress(QGraphicsItem* item, QMouseEvent* event) {
  (void)item;
  (void)event;
  return false;
}

void ShadowItemsHandler::mouseRelease() {}

}  // namespace mtr::ui::common
