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

// The selected mask's outline, points and control points on the Masks toolset.
// Made once by the canvas view, which routes presses and notifications here;
// the items themselves come with the handler's own work.
class MaskItemsHandler {
public:
  MaskItemsHandler(const std::weak_ptr<MattoraModel>& model, QGraphicsView* view);
  virtual ~MaskItemsHandler();
  MaskItemsHandler(const MaskItemsHandler&) = delete;
  MaskItemsHandler& operator=(const MaskItemsHandler&) = delete;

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

private:
  struct MaskItemsHandlerImpl;
  MaskItemsHandlerImpl* d;
};

}  // namespace mtr::ui::common
