#pragma once

#include <QPointF>
#include <QSize>
#include <QUuid>

#include <functional>
#include <memory>

#include "ui/canvas/canvasitemhandler.h"

class QGraphicsItem;
class QMouseEvent;

namespace mtr::app {
class TransformationTransformItem;
}

namespace mtr::ui::common {

class LayerQuadGraphicsItem;
class LayerRotateGraphicsItem;

// The image layer's frame, scale and rotate items of the Position, Layers and
// Overlay toolsets. Made once by the canvas view, which routes presses and
// notifications here. Every drag step writes the layer's placement and posts
// the records that re-render it and put the items back in place.
class LayerItemsHandler : public CanvasItemHandler {
public:
  LayerItemsHandler(const std::weak_ptr<MattoraModel>& model, QGraphicsView* view);
  ~LayerItemsHandler() override;

  // Always 0; (re)creates the items for a layer.
  int addLayerItems(const QUuid& id);
  void removeLayerItems();
  void setLayerItemsVisible(bool visible);
  // Re-places the items from the document.
  void updateLayerItems();
  // False when the view should pan instead.
  bool mousePress(QGraphicsItem* item, QMouseEvent* event);
  void mouseMove(QMouseEvent* event);
  void mouseRelease(QMouseEvent* event);

  LayerQuadGraphicsItem* quadItem() const { return m_quad; }
  LayerRotateGraphicsItem* rotateItem() const { return m_rotateHandle; }

private:
  // 0 found; 19 the layer's list has no placement; 22 no such layer.
  int findTransformItem(const QUuid& layerId, int& kind,
                        std::shared_ptr<app::TransformationTransformItem>& item) const;
  QSize layerImageSize(const QUuid& layerId) const;
  QPointF positionAt(const QPointF& mouse) const;
  double angleAt(const QPointF& mouse) const;
  double scaleAt(const QPointF& mouse) const;
  void moveLayer(const QUuid& layerId, const QPointF& position, int cacheType);
  void scaleLayer(const QUuid& layerId, double scale, const QPointF& reference, int cacheType);
  void rotateLayer(const QUuid& layerId, double angle, int cacheType);
  void writeLayer(const QUuid& layerId, int cacheType,
                  const std::function<void(app::TransformationTransformItem&)>& write);
  void deselectHandles();

  int m_axisLock = 0;  // a DragAxisLock
  LayerQuadGraphicsItem* m_quad = nullptr;
  LayerRotateGraphicsItem* m_rotateHandle = nullptr;
  bool m_moving = false;
  bool m_scaling = false;
  bool m_rotating = false;
  QPointF m_pressPos;
  QPointF m_pressTranslate{0.0, 0.0};
  QPointF m_pressScale{1.0, 1.0};
  double m_pressRotation = 0.0;
};

}  // namespace mtr::ui::common
