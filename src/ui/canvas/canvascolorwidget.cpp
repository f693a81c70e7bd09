#include "ui/canvas/canvascolorwidget.h"

namespace mtr::ui::common {

CanvasColorWidget::CanvasColorWidget(const std::weak_ptr<MattoraModel>& model, QWidget* parent)
    : CanvasToolbarWidget(model, QSize(140, 24), parent) {}

CanvasColorWidget::~CanvasColorWidget() = default;

void CanvasColorWidget::refresh() {}

}  // namespace mtr::ui::common
