#include "ui/canvas/crosshairhandler.h"

namespace mtr::ui::common {

CrossHairHandler::CrossHairHandler(const std::weak_ptr<MattoraModel>& model, QGraphicsView* view)
    : CanvasItemHandler(model, view) {}

CrossHairHandler::~CrossHairHandler() = default;

bool CrossHairHandler::isActive() const {
  return false;
}

void CrossHairHandler::showCrossHair(const QPointF& percent) {
  (void)percent;
}

void CrossHairHandler::removeCrossHair() {}

bool CrossHairHandler::mouseMove(QMouseEvent* event) {
  (void)event;
  return false;
}

bool CrossHairHandler::mouseRelease(QMouseEvent* event) {
  (void)event;
  return false;
}

}  // namespace mtr::ui::common
