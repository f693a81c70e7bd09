#include "ui/canvas/canvasdownsamplewidget.h"

namespace mtr::ui::common {

CanvasDownsampleWidget::CanvasDownsampleWidget(const std::weak_ptr<MattoraModel>& model, QWidget* parent)
    : CanvasToolbarWidget(model, QSize(130, 24), parent) {}

CanvasDownsampleWidget::~CanvasDownsampleWidget() = default;

void CanvasDownsampleWidget::refresh() {}

}  // namespace mtr::ui::common
