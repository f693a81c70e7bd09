#include "ui/canvas/cropitemhandler.h"

#include "ui/model/mattoramodel.h"

namespace mtr::ui::common {

struct CropItemHandler::CropItemHandlerImpl {
  std::shared_ptr<MattoraModel> model;
  QGraphicsView* view = nullptr;
};

CropItemHandler::CropItemHandler(const std::weak_ptr<MattoraModel>& model, QGraphicsView* view) : d(new CropItemHandlerImpl) {
  d->model = model.lock();
  d->view = view;
}

CropItemHandler::~CropItemHandler() { delete d; }

void CropItemHandler::addCropItem() {}

void CropItemHandler::removeCropItem() {}

void CropItemHandler::updateCropItem() {}

void CropItemHandler::showCropSide(int side) {
  (void)side;
}

}  // namespace mtr::ui::common
