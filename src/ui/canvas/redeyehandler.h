#pragma once

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QPointF>
#include <QUuid>

#include <memory>

class QGraphicsItem;
class QGraphicsView;
class QMouseEvent;

namespace mtr::ui::common {

class MattoraModel;

// Manual eye marking for the red-eye key.
// Made once by the canvas view, which routes presses and notifications here;
// the items themselves come with the handler's own work.
class RedEyeHandler {
public:
  RedEyeHandler(const std::weak_ptr<MattoraModel>& model, QGraphicsView* view);
  virtual ~RedEyeHandler();
  RedEyeHandler(const RedEyeHandler&) = delete;
  RedEyeHandler& operator=(const RedEyeHandler&) = delete;

  void setActive(bool active);
  bool isActive() const;
  void clearManualEyes();
  bool mouseRelease(QMouseEvent* event);

private:
  struct RedEyeHandlerImpl;
  RedEyeHandlerImpl* d;
};

}  // namespace mtr::ui::common
