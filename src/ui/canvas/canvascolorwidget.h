#pragma once

#include "ui/canvas/canvastoolbarwidget.h"

namespace mtr::ui::common {

// The view-mode button over the canvas ("Foreground Alpha" or "Full Color").
class CanvasColorWidget : public CanvasToolbarWidget {
  Q_OBJECT
public:
  CanvasColorWidget(const std::weak_ptr<MattoraModel>& model, QWidget* parent);
  ~CanvasColorWidget() override;

  // Shows the document's state again.
  void refresh();
};

}  // namespace mtr::ui::common
