#pragma once

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QPointF>
#include <QUuid>

#include "ui/canvas/canvasitemhandler.h"

class QGraphicsItem;
class QMouseEvent;

namespace mtr::ui::common {

// The crop key's outline on the Key toolset.
// Made once by the canvas view, which routes presses and notifications here;
// the items themselves come with the handler's own work.
class CropItemHandler : public CanvasItemHandler {
public:
  CropItemHandler(const std::weak_ptr<MattoraModel>& model, QGraphicsView* view);
  ~CropItemHandler() override;

  void addCropItem();
  void removeCropItem();
  void updateCropItem();
  void showCropSide(int side);
};

}  // namespace mtr::ui::common
