#include "ui/canvas/cropitemhandler.h"

namespace mtr::ui::common {

CropItemHandler::CropItemHandler(const std::weak_ptr<MattoraModel>& model, QGraphicsView* view)
    : CanvasItemHandler(model, view) {}

CropItemHandler::~CropItemHandler() = default;

void CropItemHandler::addCropItem() {}

void CropItemHandler::removeCropItem() {}

void CropItemHandler::updateCropItem() {}

void CropItemHandler::showCropSide(int side) {
  (void)side;
}

}  // namespace mtr::ui::common
