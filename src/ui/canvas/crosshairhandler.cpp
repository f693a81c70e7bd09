#include "ui/canvas/crosshairhandler.h"

#include "ui/model/mattoramodel.h"

namespace mtr::ui::common {

struct CrossHairHandler::CrossHairHandlerImpl {
  std::shared_ptr<MattoraModel> model;
  QGraphicsView* view = nullptr;
};

CrossHairHandler::CrossHairHandler(const std::weak_ptr<MattoraModel>& model, QGraphicsView* view) : d(new CrossHairHandlerImpl) {
  d->model = model.lock();
  d->view = view;
}

CrossHairHandler::~CrossHairHandler() { delete d; }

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
