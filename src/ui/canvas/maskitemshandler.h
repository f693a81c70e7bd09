#pragma once

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QPointF>
#include <QUuid>

#include <memory>

#include "ui/canvas/canvasitemhandler.h"

class QGraphicsItem;
class QMouseEvent;

namespace mtr::ui::common {

class MaskShapeGraphicsItem;

// The selected mask's outline, points and control points on the Masks toolset.
// Made once by the canvas view, which routes presses and notifications here.
// It builds the outline from the document's mask, writes the edited outline
// back and asks for the renders that follow.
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

  // The outline shown, or null.
  MaskShapeGraphicsItem* maskShape() const;

private:
  struct MaskItemsHandlerImpl;
  std::unique_ptr<MaskItemsHandlerImpl> d;

  void writeMask();
  void applyPointOperation(void (MaskShapeGraphicsItem::*operation)());
  void postClosable(bool closable);
  void postLayerRender();
};

}  // namespace mtr::ui::common
