#include "ui/canvas/canvaszoomwidget.h"

namespace mtr::ui::common {

CanvasZoomWidget::CanvasZoomWidget(const std::weak_ptr<MattoraModel>& model, QWidget* parent)
    : CanvasToolbarWidget(model, QSize(110, 24), parent) {}

CanvasZoomWidget::~CanvasZoomWidget() = default;

void CanvasZoomWidget::refresh() {}

}  // namespace mtr::ui::common
