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

// The selected mask's outline, points and control points on the Masks toolset.
// Made once by the canvas view, which routes presses and notifications here;
// the items themselves come with the handler's own work.
class MaskItemsHandler : public CanvasItemHandler {
public:
  MaskItemsHandler(const std::weak_ptr<MattoraModel>& model, QGraphicsView* view);
  ~MaskItemsHandler() override;

  void addMaskItems(const QUuid& id);
  void removeMaskItems();
  void updateMaskItems();
  void setMaskMode(int mode);
  int maskMode() const;
  void setMaskItemsVisible(bool visible);
  void setFeather(int feather);
  void setInverted(bool inverted);
  void setClosed(bool closed);
  void setRemove(bool remove);
  void makeSelectedHandlesStraight();
  void makeSelectedHandlesCurved();
  void deleteSelectedHandles();
  bool mousePress(QGraphicsItem* item, QMouseEvent* event);
  void mouseRelease(QMouseEvent* event);
};

}  // namespace mtr::ui::common
