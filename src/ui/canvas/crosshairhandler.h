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

// The cross-hair with which a depth-of-field panel picks its focus point.
// Made once by the canvas view, which routes presses and notifications here;
// the items themselves come with the handler's own work.
class CrossHairHandler {
public:
  CrossHairHandler(const std::weak_ptr<MattoraModel>& model, QGraphicsView* view);
  virtual ~CrossHairHandler();
  CrossHairHandler(const CrossHairHandler&) = delete;
  CrossHairHandler& operator=(const CrossHairHandler&) = delete;

  bool isActive() const;
  void showCrossHair(const QPointF& percent);
  void removeCrossHair();
  bool mouseMove(QMouseEvent* event);
  bool mouseRelease(QMouseEvent* event);

private:
  struct CrossHairHandlerImpl;
  CrossHairHandlerImpl* d;
};

}  // namespace mtr::ui::common
