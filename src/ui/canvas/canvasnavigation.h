#pragma once

#include "ui/canvas/canvastoolbarwidget.h"
#include "ui/model/canvastypes.h"

namespace mtr::ui::common {

// The photo navigation bar under the canvas: previous and next foreground and background.
class CanvasNavigation : public CanvasToolbarWidget {
  Q_OBJECT
public:
  CanvasNavigation(const std::weak_ptr<MattoraModel>& model, QWidget* parent);
  ~CanvasNavigation() override;

  // Shows the document's state again.
  void refresh();
  void setNavigationData(int dataType, const CanvasNavigationData& data);
  void setShortcutsEnabled(bool enabled);
};

}  // namespace mtr::ui::common
