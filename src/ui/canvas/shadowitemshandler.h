#pragma once

#include <memory>

#include "ui/canvas/canvasitemhandler.h"

class QGraphicsItem;
class QMouseEvent;

namespace mtr::ui::common {

class ShadowQuadGraphicsItem;

// The cast shadow's quad, corners and edges on the Filters toolset, kept in
// step with the current foreground's shadow-cast filter: built from its
// stored quad or its shape's preset, placed over the photo, and written back
// on release.
// Made once by the canvas view, which routes presses, releases, the space
// bar and notifications here.
class ShadowItemsHandler : public CanvasItemHandler {
public:
  ShadowItemsHandler(const std::weak_ptr<MattoraModel>& model, QGraphicsView* view);
  ~ShadowItemsHandler() override;

  void addShadowItems();
  void removeShadowItems();
  void setShadowItemsVisible(bool visible);
  void updateShadowItems();
  void applyShapePreset(int shape);
  void writeShadowQuad();
  void setSpaceHeld(bool held);
  // False when the press is the canvas's to pan.
  bool mousePress(QGraphicsItem* item, QMouseEvent* event);
  void mouseRelease();

  // The quad shown, or null.
  ShadowQuadGraphicsItem* shadowQuad() const;

private:
  struct ShadowItemsHandlerImpl;
  std::unique_ptr<ShadowItemsHandlerImpl> d;
};

}  // namespace mtr::ui::common
