#pragma once

#include <QWidget>

#include <memory>

#include "ui/model/modelobserveradaptor.h"
#include "ui/model/windowsystemmodel.h"
#include "ui/shell/windowowner.h"

namespace mtr::ui {

namespace common {
class CanvasScene;
class CanvasView;
}  // namespace common

// The Edit screen's canvas: the view and its scene, kept in step with the
// window's toolset, selector side, control-row position and project mode.
class Viewer : public QWidget, public common::ModelObserverAdaptor<WindowSystemModel> {
  Q_OBJECT
public:
  Viewer(const WindowOwner& owner, QWidget* parent = nullptr);
  ~Viewer() override;

  void notified(const common::Notification& n) override;
  common::CanvasView* view() const;
  common::CanvasScene* scene() const;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  struct ViewerImpl;
  std::unique_ptr<ViewerImpl> d;
};

}  // namespace mtr::ui
