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

// The crop key's outline on the Key toolset.
// Made once by the canvas view, which routes presses and notifications here;
// the items themselves come with the handler's own work.
class CropItemHandler {
public:
  CropItemHandler(const std::weak_ptr<MattoraModel>& model, QGraphicsView* view);
  virtual ~CropItemHandler();
  CropItemHandler(const CropItemHandler&) = delete;
  CropItemHandler& operator=(const CropItemHandler&) = delete;

  void addCropItem();
  void removeCropItem();
  void updateCropItem();
  void showCropSide(int side);

private:
  struct CropItemHandlerImpl;
  CropItemHandlerImpl* d;
};

}  // namespace mtr::ui::common
