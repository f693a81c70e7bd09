#pragma once

#include <QPoint>
#include <QPointF>

#include "ui/canvas/canvasitemhandler.h"

class QMouseEvent;

namespace mtr::ui::common {

// Manual eye marking for the red-eye key: while it is on, each left click on
// the canvas adds an eye at the clicked pixel of the current foreground photo.
// Made once by the canvas view, which routes releases and notifications here.
class RedEyeHandler : public CanvasItemHandler {
public:
  // How far outside the canvas a click still counts, in view pixels.
  static constexpr int kClickMargin = 5;

  RedEyeHandler(const std::weak_ptr<MattoraModel>& model, QGraphicsView* view);
  ~RedEyeHandler() override;

  void setActive(bool active);
  bool isActive() const;
  void clearManualEyes();
  // True while marking is on, so that no other handler takes the release.
  bool mouseRelease(QMouseEvent* event);

private:
  bool m_active = false;
};

}  // namespace mtr::ui::common
