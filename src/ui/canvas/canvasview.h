#pragma once

// The Edit screen's view of the composite. For now it shows an empty scene;
// rendering, zoom, pan and the tool items come with the canvas editor.

#include <QGraphicsView>

#include <memory>

#include "ui/model/mattoramodel.h"
#include "ui/model/modelobserveradaptor.h"

namespace mtr::ui::common {

class CanvasView : public QGraphicsView, public ModelObserverAdaptor<MattoraModel> {
  Q_OBJECT
public:
  // The observer part is registered by the owner.
  CanvasView(std::shared_ptr<MattoraModel> model, QWidget* parent = nullptr);
  ~CanvasView() override;

  void layoutControls();
  void updateViewOrigin();
  void updateToolItems();
  void setApplicationMode(int mode);

private:
  struct CanvasViewImpl;
  std::unique_ptr<CanvasViewImpl> d;
};

} // namespace mtr::ui::common
