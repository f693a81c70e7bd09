#include "ui/canvas/redeyehandler.h"

namespace mtr::ui::common {

RedEyeHandler::RedEyeHandler(const std::weak_ptr<MattoraModel>& model, QGraphicsView* view)
    : CanvasItemHandler(model, view) {}

RedEyeHandler::~RedEyeHandler() = default;

void RedEyeHandler::setActive(bool active) {
  (void)active;
}

bool RedEyeHandler::isActive() const {
  return false;
}

void RedEyeHandler::clearManualEyes() {}

bool RedEyeHandler::mouseRelease(QMouseEvent* event) {
  (void)event;
  return false;
}

}  // namespace mtr::ui::common
