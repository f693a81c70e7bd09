#pragma once

#include "ui/canvas/canvastoolbarwidget.h"

namespace mtr::ui::common {

// The preview-level button over the canvas.
class CanvasDownsampleWidget : public CanvasToolbarWidget {
  Q_OBJECT
public:
  CanvasDownsampleWidget(const std::weak_ptr<MattoraModel>& model, QWidget* parent);
  ~CanvasDownsampleWidget() override;

  // Shows the document's state again.
  void refresh();
};

}  // namespace mtr::ui::common
