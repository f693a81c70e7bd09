#include "ui/canvas/canvasnavigation.h"

namespace mtr::ui::common {

CanvasNavigation::CanvasNavigation(const std::weak_ptr<MattoraModel>& model, QWidget* parent)
    : CanvasToolbarWidget(model, QSize(230, 43), parent) {}

CanvasNavigation::~CanvasNavigation() = default;

void CanvasNavigation::refresh() {}

void CanvasNavigation::setNavigationData(int dataType, const CanvasNavigationData& data) {
  (void)dataType;
  (void)data;
}

void CanvasNavigation::setShortcutsEnabled(bool enabled) {
  (void)enabled;
}

}  // namespace mtr::ui::common
