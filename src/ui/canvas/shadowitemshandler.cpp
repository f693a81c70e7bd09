#include "ui/canvas/shadowitemshandler.h"

namespace mtr::ui::common {

ShadowItemsHandler::ShadowItemsHandler(const std::weak_ptr<MattoraModel>& model, QGraphicsView* view)
    : CanvasItemHandler(model, view) {}

ShadowItemsHandler::~ShadowItemsHandler() = default;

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
