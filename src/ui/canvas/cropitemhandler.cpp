/*
 * Holds the single crop overlay for the current foreground photo and moves it between three
 * states: absent, hidden in the scene, and shown with one edge marked. Placement and crop values
 * are looked up afresh from the project on each call, so only the item pointer is kept here.
 * Except for adding, the calls do nothing until an overlay exists.
 */
#include "ui/canvas/cropitemhandler.h"

#include <QGraphicsScene>
#include <QGraphicsView>

#include "app/items/cropkeyitem.h"
#include "ui/canvas/cropgraphicsitem.h"
#include "ui/canvas/foregroundplacement.h"
#include "ui/canvas/graphicsitemdeleter.h"
#include "ui/model/canvastypes.h"
#include "ui/model/mattoramodel.h"

namespace mtr::ui::common {

struct CropItemHandler::CropItemHandlerImpl {
  CropGraphicsItem* item = nullptr;
};

CropItemHandler::CropItemHandler(const std::weak_ptr<MattoraModel>& model, QGraphicsView* view)
    : CanvasItemHandler(model, view), d(std::make_unique<CropItemHandlerImpl>()) {}

// Defined here because the unique_ptr needs the complete Impl type to destroy it.
CropItemHandler::~CropItemHandler() = default;

CropGraphicsItem* CropItemHandler::cropItem() const { return d->item; }

void CropItemHandler::addCropItem() {
  if (!model()) return;
  const ForegroundPlacement fg = currentForegroundPlacement(model()->project());
  if (!fg.layer || fg.size.width() < 0 || fg.size.height() < 0) return;
  d->item = new CropGraphicsItem(QRectF(0, 0, fg.size.width(), fg.size.height()));
  if (view() && view()->scene()) view()->scene()->addItem(d->item);
  // Stays hidden until showCropSide marks an edge.
  d->item->setVisible(false);
  updateCropItem();
}

void CropItemHandler::removeCropItem() {
  if (!d->item) return;
  if (d->item->scene()) d->item->scene()->removeItem(d->item);
  // removeItem hands ownership back to the caller; the deleter takes it over and nulls d->item at
  // once.
  new GraphicsItemDeleter<CropGraphicsItem>(d->item);
}

void CropItemHandler::updateCropItem() {
  if (!d->item || !model()) return;
  d->item->setTransform(currentForegroundPlacement(model()->project()).transform);
}

void CropItemHandler::showCropSide(int side) {
  if (!d->item || !model()) return;
  const auto crop = cropKeyItemOf(currentForegroundPlacement(model()->project()).settings);
  if (!crop) return;
  // This call marks no edge, so it comes before the show call that marks the moved one.
  d->item->setCropRect(crop->left(), crop->right(), crop->top(), crop->bottom());
  switch (side) {
  case CropSideLeft: d->item->showLeft(crop->left()); break;
  case CropSideRight: d->item->showRight(crop->right()); break;
  case CropSideTop: d->item->showTop(crop->top()); break;
  case CropSideBottom: d->item->showBottom(crop->bottom()); break;
  default: break;
  }
}

}  // namespace mtr::ui::common
