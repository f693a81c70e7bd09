/*
 * Lets the user move, scale and rotate one image layer through a frame and its handles. A press
 * records the start position and the layer's values; each move computes new values from that
 * start, not from the previous step, and writes them as interim; the release writes them as final.
 * Every write goes through writeLayer, which changes the transformation item and then notifies
 * observers. Nothing in the drag moves the frame directly: it follows when updateLayerItems is
 * called. Adding items does not place them either, so an update has to come after it.
 */
#include "ui/canvas/layeritemshandler.h"

#include <QGraphicsScene>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

#include "app/items/transformationtransformitem.h"
#include "app/project/canvas.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/foregroundimagelayersettings.h"
#include "app/project/imagelayer.h"
#include "app/project/imagelayerlist.h"
#include "app/project/imagelayersettings.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "app/render/layergeometry.h"
#include "ui/canvas/canvasview.h"
#include "ui/canvas/framedrag.h"
#include "ui/canvas/graphicsitemdeleter.h"
#include "ui/canvas/graphicsitemtype.h"
#include "ui/canvas/layergraphicsitems.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"
#include "ui/model/notificationvocabulary.h"
#include "ui/model/renderlayerdata.h"

namespace mtr::ui::common {

namespace {

constexpr double kMinimumScale = 0.1;
constexpr double kMaximumScale = 5.0;
// Pixels of vertical drag per 1.0 of scale.
constexpr double kScaleDragPixels = 100.0;
// Zero counts as positive, so a scale of 0 is not taken for a mirrored one.
double signOf(double value) { return value < 0.0 ? -1.0 : 1.0; }

}  // namespace

LayerItemsHandler::LayerItemsHandler(const std::weak_ptr<MattoraModel>& model, QGraphicsView* view)
    : CanvasItemHandler(model, view) {}

// The scene owns the items; they are not touched here.
LayerItemsHandler::~LayerItemsHandler() = default;

// Returns 0 with the item set, 22 when there is no project or no such layer, and 19 when the layer
// has no transformation item. The kind is left untouched on 22 but is already set on 19.
int LayerItemsHandler::findTransformItem(const QUuid& layerId, int& kind,
                                         std::shared_ptr<app::TransformationTransformItem>& item) const {
  item.reset();
  const auto project = model() ? model()->project() : nullptr;
  if (!project) return 22;
  const auto layers = project->layerManager();
  const auto list = layers->imageLayerList();
  // The list's foreground entry stands for whichever photo is current, so its settings come from
  // that photo and not from the entry's own id.
  if (list && layerId == list->foregroundId()) {
    kind = LayerTypeForeground;
    const auto settings = layers->currentForegroundSettings();
    if (settings) item = app::transformationItemOf(settings->transformList());
    return item ? 0 : 19;
  }
  const auto layer = layers->imageLayer(layerId);
  if (!layer) return 22;
  kind = layer->type();
  const auto settings = layers->layerSettings(layerId);
  if (settings) item = app::transformationItemOf(settings->transformList());
  return item ? 0 : 19;
}

// Without a project, a layer or a current photo the answer is 0 by 0, which callers testing for
// negative sizes let through.
QSize LayerItemsHandler::layerImageSize(const QUuid& layerId) const {
  const auto project = model() ? model()->project() : nullptr;
  if (!project) return QSize(0, 0);
  const auto layers = project->layerManager();
  const auto list = layers->imageLayerList();
  if (list && layerId == list->foregroundId()) {
    if (layers->currentForegroundId().isNull()) return QSize(0, 0);
    const auto photo = layers->foregroundLayer(layers->currentForegroundId());
    return photo ? photo->size() : QSize(0, 0);
  }
  const auto layer = layers->imageLayer(layerId);
  return layer ? layer->size() : QSize(0, 0);
}

int LayerItemsHandler::addLayerItems(const QUuid& id) {
  // Only one layer has a frame at a time; this also ends a running drag.
  removeLayerItems();
  const QSize size = layerImageSize(id);
  // A default QSize is -1 by -1 and builds no items. The result is 0 in this case too.
  if (size.width() < 0 || size.height() < 0 || !view() || !view()->scene()) return 0;
  m_quad = new LayerQuadGraphicsItem(id, QRectF(0, 0, size.width(), size.height()));
  view()->scene()->addItem(m_quad);
  // Added to the scene by itself rather than as a child of the frame, so it must be shown, moved
  // and removed separately.
  m_rotateHandle = new LayerRotateGraphicsItem(m_quad->sceneCentre());
  view()->scene()->addItem(m_rotateHandle);
  return 0;
}

void LayerItemsHandler::removeLayerItems() {
  if (m_quad) {
    // Taken out of the scene first, so the scene no longer owns an item whose deletion is still
    // pending.
    if (m_quad->scene()) m_quad->scene()->removeItem(m_quad);
    new GraphicsItemDeleter<LayerQuadGraphicsItem>(m_quad);
  }
  if (m_rotateHandle) {
    if (m_rotateHandle->scene()) m_rotateHandle->scene()->removeItem(m_rotateHandle);
    new GraphicsItemDeleter<LayerRotateGraphicsItem>(m_rotateHandle);
  }
  // A drag whose items are gone has nothing left to write to.
  m_moving = m_scaling = m_rotating = false;
}

void LayerItemsHandler::setLayerItemsVisible(bool visible) {
  if (m_quad) m_quad->setVisible(visible);
  if (m_rotateHandle) m_rotateHandle->setVisible(visible);
}

void LayerItemsHandler::updateLayerItems() {
  if (!m_quad) return;
  const auto project = model() ? model()->project() : nullptr;
  if (!project) return;
  app::Canvas& canvas = project->canvas();
  // Replaces the old transform, so repeated updates do not add up. If a check below fails, the
  // frame stays with the canvas transform alone.
  m_quad->setTransform(canvas.transform());

  const QUuid id = m_quad->layerId();
  int kind = 0;
  std::shared_ptr<app::TransformationTransformItem> item;
  if (findTransformItem(id, kind, item) != 0) return;
  if (kind == LayerTypeForeground && project->layerManager()->currentForegroundId().isNull()) return;
  const QSize size = layerImageSize(id);
  if (size.width() < 0 || size.height() < 0) return;

  QTransform layer;
  app::buildLayerTransform(item.get(), unsigned(size.width()), unsigned(size.height()), unsigned(canvas.width()),
                           unsigned(canvas.height()), layer, orv::image::OvDownsampleFactor(0));
  // Combining puts the layer's transform before the canvas one: image pixels go to canvas pixels,
  // then to the view.
  m_quad->setTransform(layer, true);

  if (m_rotateHandle) {
    // Has to follow the frame's transform, from which sceneCentre() is computed.
    m_rotateHandle->setPos(m_quad->sceneCentre());
    QTransform turn;
    turn.rotate(item->rotation());
    m_rotateHandle->setTransform(turn);
  }
  m_quad->setHandleRotation(item->rotation());
}

void LayerItemsHandler::deselectHandles() {
  if (m_quad) m_quad->setSelected(false);
  if (m_rotateHandle) m_rotateHandle->setSelected(false);
}

// Sorts a press into a reset, a refusal or the start of a drag. False comes back for a missing
// item or event, for the middle button, and for a frame press with the right button or with Space
// held; the other paths return true.
bool LayerItemsHandler::mousePress(QGraphicsItem* item, QMouseEvent* event) {
  m_axisLock = AxisFree;
  if (!item || !event) return false;
  if (event->button() == Qt::MiddleButton) return false;
  const int itemType = item->type();

  // The right button without the left resets a handle: scale to 1.0, rotation to 0. On the frame
  // it does nothing but deselect the handles.
  if ((event->buttons() & Qt::RightButton) && !(event->buttons() & Qt::LeftButton)) {
    deselectHandles();
    if (itemType == LayerQuadItemType) return false;
    if (event->button() == Qt::RightButton && m_quad) {
      int kind = 0;
      std::shared_ptr<app::TransformationTransformItem> placement;
      if (itemType == LayerScaleItemType && findTransformItem(m_quad->layerId(), kind, placement) == 0) {
        // The present scales are passed for their signs, so a mirrored layer stays mirrored.
        scaleLayer(m_quad->layerId(), 1.0, QPointF(placement->scaleX(), placement->scaleY()), CacheTypeFinal);
      } else if (itemType == LayerRotateItemType) {
        rotateLayer(m_quad->layerId(), 0.0, CacheTypeFinal);
      }
    }
    return true;
  }

  auto* canvasView = qobject_cast<CanvasView*>(view());
  // Space held starts no drag, but a move already under way is not cut off by it.
  if (canvasView && canvasView->isSpaceHeld() && !m_moving) {
    deselectHandles();
    return itemType != LayerQuadItemType;
  }
  if (canvasView && canvasView->isPanning()) return true;
  if (!m_quad) return true;

  m_pressPos = dragMousePosition(event);
  int kind = 0;
  std::shared_ptr<app::TransformationTransformItem> placement;
  if (findTransformItem(m_quad->layerId(), kind, placement) == 0) {
    // The drag's reference values. They stay fixed until the next press, so rounding in single
    // steps cannot build up.
    m_pressTranslate = QPointF(placement->translateX(), placement->translateY());
    m_pressScale = QPointF(placement->scaleX(), placement->scaleY());
    m_pressRotation = placement->rotation();
    if (itemType == LayerQuadItemType) {
      // A frame press during a handle drag must not start a move as well.
      if (!m_scaling && !m_rotating) m_moving = true;
    } else if (itemType == LayerScaleItemType) {
      m_quad->setScaleHandleSelected(true);
      m_scaling = true;
    } else if (itemType == LayerRotateItemType) {
      if (m_rotateHandle) m_rotateHandle->setSelected(true);
      m_rotating = true;
    }
  }
  return true;
}

// The flags pick the action. An observer of a write may remove the items; that clears all three
// flags, so the later branches do not touch a null frame.
void LayerItemsHandler::mouseMove(QMouseEvent* event) {
  if (!event || !m_quad) return;
  const QPointF mouse = dragMousePosition(event);
  if (m_moving) {
    m_axisLock = nextAxisLock(m_axisLock, mouse, m_pressPos);
    moveLayer(m_quad->layerId(), positionAt(mouse), CacheTypeInterim);
  }
  if (m_scaling) scaleLayer(m_quad->layerId(), scaleAt(mouse), m_pressScale, CacheTypeInterim);
  if (m_rotating) rotateLayer(m_quad->layerId(), angleAt(mouse), CacheTypeInterim);
}

// Recomputes the values at the release point, so the final write does not depend on the last move
// event.
void LayerItemsHandler::mouseRelease(QMouseEvent* event) {
  if (!event || !m_quad) return;
  const QPointF mouse = dragMousePosition(event);
  if (m_moving) {
    moveLayer(m_quad->layerId(), positionAt(mouse), CacheTypeFinal);
    // The lock is dropped only after the final position has used it.
    m_axisLock = AxisFree;
    m_moving = false;
  }
  // The frame is tested again after each write, because observers run inside it and may have
  // removed the items.
  if (m_scaling && m_quad) {
    scaleLayer(m_quad->layerId(), scaleAt(mouse), m_pressScale, CacheTypeFinal);
    if (m_quad) m_quad->setScaleHandleSelected(false);
    m_scaling = false;
  }
  if (m_rotating && m_quad) {
    rotateLayer(m_quad->layerId(), angleAt(mouse), CacheTypeFinal);
    if (m_rotateHandle) m_rotateHandle->setSelected(false);
    m_rotating = false;
  }
}

QPointF LayerItemsHandler::positionAt(const QPointF& mouse) const {
  const QPointF at = lockedMouse(m_axisLock, mouse, m_pressPos);
  const auto project = model() ? model()->project() : nullptr;
  if (!project || !m_quad) return m_pressTranslate;
  const app::Canvas& canvas = project->canvas();
  const QSize size = layerImageSize(m_quad->layerId());
  // A translation of 1.0 stands for half the canvas plus half the scaled layer. With a canvas 1000
  // wide and a layer 600 wide at scale 0.5 that is 500 + 150 = 650; at zoom 0.5, a drag of 65 view
  // pixels adds 65 / 325 = 0.2.
  const int unitX = int(canvas.width() * 0.5 + size.width() * 0.5 * std::abs(m_pressScale.x()));
  const int unitY = int(canvas.height() * 0.5 + size.height() * 0.5 * std::abs(m_pressScale.y()));
  const double zoom = canvas.scale();
  // A layer and canvas of no size, or no zoom, give no unit to move by.
  if (unitX <= 0 || unitY <= 0 || zoom <= 0.0) return m_pressTranslate;
  return QPointF((at.x() - m_pressPos.x()) / (unitX * zoom) + m_pressTranslate.x(),
                 (at.y() - m_pressPos.y()) / (unitY * zoom) + m_pressTranslate.y());
}

// The centre is read from the frame at each step, in the same view pixels as the mouse.
double LayerItemsHandler::angleAt(const QPointF& mouse) const {
  return dragAngle(m_pressPos, mouse, m_quad ? m_quad->sceneCentre() : QPointF(), m_pressRotation);
}

double LayerItemsHandler::scaleAt(const QPointF& mouse) const {
  // Dragging down enlarges: from 1.2, 30 px down gives 1.5, and 200 px up gives -0.8, which is
  // raised to 0.1. Only the x scale is read, and its sign is dropped here for scaleLayer to
  // restore.
  const double s = (mouse.y() - m_pressPos.y()) / kScaleDragPixels + std::abs(m_pressScale.x());
  return std::clamp(s, kMinimumScale, kMaximumScale);
}

void LayerItemsHandler::moveLayer(const QUuid& layerId, const QPointF& position, int cacheType) {
  writeLayer(layerId, cacheType, [&position](app::TransformationTransformItem& item) {
    item.setTranslateX(position.x());
    item.setTranslateY(position.y());
  });
}

// Both axes get the same size and keep their own sign: scale 1.5 with reference -1.2, 1.2 writes
// -1.5, 1.5.
void LayerItemsHandler::scaleLayer(const QUuid& layerId, double scale, const QPointF& reference, int cacheType) {
  writeLayer(layerId, cacheType, [&](app::TransformationTransformItem& item) {
    item.setScaleX(scale * signOf(reference.x()));
    item.setScaleY(scale * signOf(reference.y()));
  });
}

void LayerItemsHandler::rotateLayer(const QUuid& layerId, double angle, int cacheType) {
  writeLayer(layerId, cacheType, [angle](app::TransformationTransformItem& item) { item.setRotation(angle); });
}

// The single path by which layer values change. A failed lookup writes nothing and notifies
// nobody.
void LayerItemsHandler::writeLayer(const QUuid& layerId, int cacheType,
                                   const std::function<void(app::TransformationTransformItem&)>& write) {
  int kind = 0;
  std::shared_ptr<app::TransformationTransformItem> item;
  if (findTransformItem(layerId, kind, item) != 0) return;
  // Written before the first notification, so observers that read the item see the new values.
  write(*item);

  // Keep the model alive through the posts: an observer may replace the
  // document's project while handling them.
  const std::shared_ptr<MattoraModel> hub = model();
  // Taken before the posts, so that all of them carry the same document id even if an observer
  // changes the document.
  const QUuid documentId = hub->document()->id();
  const QVariant render = QVariant::fromValue(RenderLayerData(kind, 2, cacheType));
  hub->notify(Notification(DataTypeDocument, layerId, DataFieldLayerTransform, QVariant(), NotificationModel::kFinal));
  hub->notify(Notification(DataTypeDocument, documentId, DataFieldLayerRenderChanged, render,
                           NotificationModel::kFinal));
  hub->notify(Notification(DataTypeDocument, documentId, DataFieldLayerRenderUpdated, render,
                           NotificationModel::kFinal));
  // Sent for the foreground only, whatever the cache type, so interim steps of a drag send it too.
  if (kind == LayerTypeForeground) hub->notifyAlphaMasksInvalid(QUuid());
  // Other kinds of layer end with the render notifications above.
  if (kind == LayerTypeBackground || kind == LayerTypeForeground) {
    hub->notifyOverlayFitChanged(cacheType, true);
    hub->notifyAllLayersFitChanged(cacheType, true);
  }
}

}  // namespace mtr::ui::common
