#include "ui/canvas/redeyehandler.h"

#include "ui/model/mattoramodel.h"

namespace mtr::ui::common {

struct RedEyeHandler::RedEyeHandlerImpl {
  std::shared_ptr<MattoraModel> model;
  QGraphicsView* view = nullptr;
};

RedEyeHandler::RedEyeHandler(const std::weak_ptr<MattoraModel>& model, QGraphicsView* view) : d(new RedEyeHandlerImpl) {
  d->model = model.lock();
  d->view = view;
}

RedEyeHandler::~RedEyeHandler() { delete d; }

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
