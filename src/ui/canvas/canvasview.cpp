#include "ui/canvas/canvasview.h"

namespace mtr::ui::common {

struct CanvasView::CanvasViewImpl {
  std::weak_ptr<MattoraModel> model;
  int applicationMode = 0;
};

CanvasView::CanvasView(std::shared_ptr<MattoraModel> model, QWidget* parent)
    : QGraphicsView(parent), d(std::make_unique<CanvasViewImpl>()) {
  d->model = model;
  setObjectName(QStringLiteral("CanvasView"));
  setFrameShape(QFrame::NoFrame);
}

CanvasView::~CanvasView() = default;

void CanvasView::layoutControls() {}

void CanvasView::updateViewOrigin() {}

void CanvasView::updateToolItems() {}

void CanvasView::setApplicationMode(int mode) { d->applicationMode = mode; }

} // namespace mtr::ui::common
