#pragma once

#include <memory>

#include "ui/canvas/canvasitemhandler.h"

namespace mtr::ui::common {

class CropGraphicsItem;

// The crop key's overlay on the Key toolset: one CropGraphicsItem over the
// current foreground, shown while the crop sliders move.
// Made once by the canvas view, which routes notifications here.
class CropItemHandler : public CanvasItemHandler {
public:
  CropItemHandler(const std::weak_ptr<MattoraModel>& model, QGraphicsView* view);
  ~CropItemHandler() override;

  void addCropItem();
  void removeCropItem();
  void updateCropItem();
  void showCropSide(int side);

  // The overlay, or null.
  CropGraphicsItem* cropItem() const;

private:
  struct CropItemHandlerImpl;
  std::unique_ptr<CropItemHandlerImpl> d;
};

}  // namespace mtr::ui::common
