#pragma once

// The type numbers of the canvas's graphics items. The view routes presses by
// them and the handlers find their own items by them, so each kind has one
// constant shared by its class and every test for it.

#include <QGraphicsItem>

namespace mtr::ui::common {

enum GraphicsItemType : int {
  CanvasOutlineItemType = QGraphicsItem::UserType + 2,
  MaskShapeItemType = QGraphicsItem::UserType + 3,
  MaskHandleItemType = QGraphicsItem::UserType + 4,
  MaskControllerItemType = QGraphicsItem::UserType + 5,
  ShadowEdgeItemType = QGraphicsItem::UserType + 6,
  ShadowHandleItemType = QGraphicsItem::UserType + 7,
  ShadowQuadItemType = QGraphicsItem::UserType + 8,
  LayerQuadItemType = QGraphicsItem::UserType + 9,
  LayerScaleItemType = QGraphicsItem::UserType + 10,
  LayerRotateItemType = QGraphicsItem::UserType + 11,
  TextLayerItemType = QGraphicsItem::UserType + 12,
  TextQuadItemType = QGraphicsItem::UserType + 13,
  TextScaleItemType = QGraphicsItem::UserType + 14,
  TextRotateItemType = QGraphicsItem::UserType + 15,
  CropItemType = QGraphicsItem::UserType + 16,
  // The cross-hair keeps QGraphicsItem's own UserType.
};

}  // namespace mtr::ui::common
