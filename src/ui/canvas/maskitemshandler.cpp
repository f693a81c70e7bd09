#include "ui/canvas/maskitemshandler.h"

namespace mtr::ui::common {

MaskItemsHandler::MaskItemsHandler(const std::weak_ptr<MattoraModel>& model, QGraphicsView* view)
    : CanvasItemHandler(model, view) {}

MaskItemsHandler::~MaskItemsHandler() = default;

void MaskItemsHandler::addMaskItems(const QUuid& id) {
  (void)id;
}

void MaskItemsHandler::removeMaskItems() {}

void MaskItemsHandler::updateMaskItems() {}

void MaskItemsHandler::setMaskMode(int mode) {
  (void)mode;
}

int MaskItemsHandler::maskMode() const {
  return 0;
}

void MaskItemsHandler::setMaskItemsVisible(bool visible) {
  (void)visible;
}

void MaskItemsHandler::setFeather(int feather) {
  (void)feather;
}

void MaskItemsHandler::setInverted(bool inverted) {
  (void)inverted;
}

void MaskItemsHandler::setClosed(bool closed) {
  (void)closed;
}

void MaskItemsHandler::setRemove(bool remove) {
  (void)remove;
}

void MaskItemsHandler::makeSelectedHandlesStraight() {}

void MaskItemsHandler::makeSelectedHandlesCurved() {}

void MaskItemsHandler::deleteSelectedHandles() {}

bool MaskItemsHandler::mousePress(QGraphicsItem* item, QMouseEvent* event) {
  (void)item;
  (void)event;
  return false;
}

void MaskItemsHandler::mouseRelease(QMouseEvent* event) {
  (void)event;
}

}  // namespace mtr::ui::common
