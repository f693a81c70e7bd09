#pragma once

#include "ui/canvas/canvastoolbarwidget.h"

namespace mtr::ui::common {

// The zoom button over the canvas.
class CanvasZoomWidget : public CanvasToolbarWidget {
  Q_OBJECT
public:
  CanvasZoomWidget(const std::weak_ptr<MattoraModel>& model, QWidget* parent);
  ~CanvasZoomWidget() override;

  // Shows the document's state again.
  void refresh();
};

}  // namespace mtr::ui::common
