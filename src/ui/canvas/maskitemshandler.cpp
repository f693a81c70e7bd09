/*
 * Keeps an editable copy of a mask on the canvas and copies it back after an edit. addMaskItems
 * loads the mask's points and flags into a MaskShapeGraphicsItem; presses, point operations and
 * setters change that copy first, and writeMask then rebuilds the mask from it. Points stay in the
 * outline's own coordinates, while updateMaskItems sets the transform that places them, so a new
 * zoom or placement leaves them untouched. The current project and its foreground settings are
 * looked up afresh for each operation, since they may be absent.
 */
#include "ui/canvas/maskitemshandler.h"

#include <QDebug>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMouseEvent>

#include "app/items/dualcontrolmaskhandle.h"
#include "app/items/mask.h"
#include "app/items/maskhandle.h"
#include "app/items/masklist.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/foregroundimagelayersettings.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "app/render/layergeometry.h"
#include "ui/canvas/canvasview.h"
#include "ui/canvas/graphicsitemdeleter.h"
#include "ui/canvas/graphicsitemtype.h"
#include "ui/canvas/maskhandlegraphicsitem.h"
#include "ui/canvas/maskshapegraphicsitem.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"
#include "ui/model/notificationvocabulary.h"
#include "ui/model/renderlayerdata.h"
#include "ui/model/signalslotcontroller.h"

namespace mtr::ui::common {

namespace {

constexpr int kMasksToolset = 3;
constexpr int kModeCreate = 0;
constexpr int kModeSelect = 1;

// A non-null result also proves that the project exists, which is why callers test the settings
// alone before using project->canvas().
app::ForegroundImageLayerSettingsPtr currentSettings(const std::shared_ptr<app::Project>& project) {
  if (!project || !project->layerManager()) return nullptr;
  return project->layerManager()->currentForegroundSettings();
}

// The cast yields null for a null view or one that is not a CanvasView, and both count as space
// not held.
bool spaceHeld(QGraphicsView* view) {
  const auto* canvas = dynamic_cast<CanvasView*>(view);
  return canvas && canvas->isSpaceHeld();
}

}  // namespace

struct MaskItemsHandler::MaskItemsHandlerImpl {
  // The scene owns the outline once it is added there; this pointer is how the handler reaches it.
  MaskShapeGraphicsItem* shape = nullptr;
  int maskMode = kModeCreate;
};

MaskItemsHandler::MaskItemsHandler(const std::weak_ptr<MattoraModel>& model, QGraphicsView* view)
    : CanvasItemHandler(model, view), d(std::make_unique<MaskItemsHandlerImpl>()) {}

MaskItemsHandler::~MaskItemsHandler() = default;

MaskShapeGraphicsItem* MaskItemsHandler::maskShape() const { return d->shape; }

// Replaces the outline with one built from the mask with this id. The points go in first, because
// closing and the closable notice depend on them.
void MaskItemsHandler::addMaskItems(const QUuid& id) {
  removeMaskItems();
  if (!model()) return;
  const auto project = model()->project();
  const auto settings = currentSettings(project);
  if (!settings) return;
  app::MaskPtr mask;
  if (settings->maskList().mask(id, mask) != 0 || !mask) {
    // A record naming a mask the current photo does not hold: show nothing
    // rather than an empty outline that would overwrite a mask on release.
    qDebug() << "Mask" << id << "is not a mask of the current photo; no outline shown";
    return;
  }
  d->shape = new MaskShapeGraphicsItem(model());
  if (view() && view()->scene()) view()->scene()->addItem(d->shape);
  for (const app::MaskHandlePtr& handle : *mask) {
    // Both kinds become plain points without control points. A handle that is neither of these nor
    // a DualControlMaskHandle is left out.
    if (handle->type() == app::AbstractMaskHandle::kCorner || handle->type() == app::AbstractMaskHandle::kMonoControl) {
      d->shape->appendHandle(handle->position());
    } else if (const auto* dual = dynamic_cast<const app::DualControlMaskHandle*>(handle.get())) {
      d->shape->appendCurveHandle(dual->position(), dual->rightControlPosition(), dual->leftControlPosition());
    }
  }
  // The mode is stored with the mask list, so showing a mask also restores the view's drag mode.
  setMaskMode(settings->maskList().currentMaskMode());
  mask->setZoom(project->canvas().scale());
  updateMaskItems();
  // The false keeps the first point's stored left control, which shapes the closing segment; a
  // reset here would change the loaded curve.
  if (mask->isClosed()) d->shape->setClosed(true, false);
  d->shape->setFeather(mask->feather());
  d->shape->setInverted(mask->isInverted());
  d->shape->setRemove(mask->isRemove());
  d->shape->setEnabled(mask->isEnabled());
  d->shape->setVisible(mask->isEnabled());
  // A closed mask counts as closable whatever its point count.
  postClosable(d->shape->handles().size() > 2 || mask->isClosed());
}

void MaskItemsHandler::removeMaskItems() {
  if (!d->shape) return;
  if (d->shape->scene()) d->shape->scene()->removeItem(d->shape);
  new GraphicsItemDeleter<MaskShapeGraphicsItem>(d->shape);
}

// Places the outline without touching its points. It starts from the plain canvas transform and
// switches to the layer's transform when the current foreground has a transformation item, so that
// the outline follows the photo.
void MaskItemsHandler::updateMaskItems() {
  if (!d->shape || !model()) return;
  const auto project = model()->project();
  if (!project) return;
  QTransform t = project->canvas().transform();
  const auto layers = project->layerManager();
  const auto settings = currentSettings(project);
  const auto layer = layers && !layers->currentForegroundId().isNull()
                         ? layers->foregroundLayer(layers->currentForegroundId())
                         : nullptr;
  if (layer && settings && app::transformationItemOf(settings->transformList())) {
    const QSize size = layer->size();
    if (size.width() >= 0 && size.height() >= 0) {
      t = app::canvasLayerTransform(project->canvas(), size, settings->transformList(),
                                    orv::image::OvDownsampleFull);
    }
  }
  d->shape->setTransform(t);
}

// Remembers the mode for mousePress and sets the matching drag mode. Any value other than
// kModeSelect turns the rubber band off.
void MaskItemsHandler::setMaskMode(int mode) {
  d->maskMode = mode;
  if (view()) view()->setDragMode(mode == kModeSelect ? QGraphicsView::RubberBandDrag : QGraphicsView::NoDrag);
}

int MaskItemsHandler::maskMode() const { return d->maskMode; }

// Sets the enabled flag along with visibility. writeMask reads that flag back, so hiding the
// outline also disables the mask at the next write.
void MaskItemsHandler::setMaskItemsVisible(bool visible) {
  if (!d->shape) return;
  d->shape->setVisible(visible);
  d->shape->setEnabled(visible);
}

// Like setInverted and setRemove, this changes the outline alone. The mask receives the value with
// the next writeMask, for instance on mouse release.
void MaskItemsHandler::setFeather(int feather) {
  if (d->shape) d->shape->setFeather(feather);
}

void MaskItemsHandler::setInverted(bool inverted) {
  if (d->shape) d->shape->setInverted(inverted);
}

void MaskItemsHandler::setClosed(bool closed) {
  if (!d->shape) return;
  // The true drops the first point's left control, so the closing segment starts without an old
  // bend at that end.
  d->shape->setClosed(closed, true);
  if (model() && model()->document()) {
    emit model()->document()->signalSlotController()->SignalCanvasMaskDragDropClosed(closed);
  }
  writeMask();
}

void MaskItemsHandler::setRemove(bool remove) {
  if (d->shape) d->shape->setRemove(remove);
}

// Rebuilds the currently selected mask from the outline: its handles are cleared and made again in
// outline order, then the flags are copied. It may remove the outline, so callers test d->shape
// again afterwards.
void MaskItemsHandler::writeMask() {
  if (!d->shape || !model()) return;
  const auto project = model()->project();
  const auto settings = currentSettings(project);
  if (!settings) return;
  const QUuid id = settings->maskList().currentSelectedMaskIndex();
  if (id.isNull()) return;
  app::MaskPtr mask;
  if (settings->maskList().mask(id, mask) != 0 || !mask) {
    // The outline no longer belongs to a mask of this photo: writing it
    // anywhere would corrupt another mask, so it goes.
    qDebug() << "Mask" << id << "is not a mask of the current photo; outline dropped unwritten";
    removeMaskItems();
    return;
  }
  // The copy must be taken before the handles are cleared, as it is what the result is compared
  // with below.
  const app::Mask before(*mask);
  mask->clearHandles();
  for (const MaskHandleGraphicsItem* point : d->shape->handles()) {
    if (point->isCurved()) {
      // The left control comes before the right one here, the reverse of appendCurveHandle.
      // Swapping them would exchange the incoming and outgoing bends.
      mask->addHandle(std::make_shared<app::DualControlMaskHandle>(point->pos(), point->leftControlPosition(),
                                                                    point->rightControlPosition()));
    } else {
      mask->addHandle(std::make_shared<app::MaskHandle>(point->pos()));
    }
  }
  mask->setClosed(d->shape->isClosed());
  mask->setFeather(d->shape->feather());
  mask->setZoom(project->canvas().scale());
  mask->setInverted(d->shape->isInverted());
  mask->setRemove(d->shape->isRemove());
  mask->setEnabled(d->shape->isEnabled());
  // A release that changed nothing leaves the masks and the composite valid and costs no new
  // render.
  if (*mask != before) {
    model()->notifyAlphaMasksInvalid(id);
    model()->notifyCompositeInvalid();
  }
}

void MaskItemsHandler::postClosable(bool closable) {
  if (!model() || !model()->document()) return;
  model()->notify(Notification(DataTypeMask, model()->document()->id(), DataFieldMaskOutlineEdited,
                               QVariant(closable), 1));
}

// Callers run writeMask first, so that the render they ask for finds the new points in the mask.
void MaskItemsHandler::postLayerRender() {
  if (!model()) return;
  model()->notifyLayerRenderChanged(RenderLayerData(LayerTypeForeground, 2, 1001));
  model()->notifyLayerRenderUpdated(RenderLayerData(LayerTypeForeground, 2, 1000));
}

// Shared path of the three point operations: edit the outline, write the mask, then ask for
// renders. Unlike writeMask, it sends the notices even when the mask compares equal.
void MaskItemsHandler::applyPointOperation(void (MaskShapeGraphicsItem::*operation)()) {
  if (!d->shape) return;
  (d->shape->*operation)();
  writeMask();
  if (!d->shape || !model()) return;
  const auto settings = currentSettings(model()->project());
  model()->notifyAlphaMasksInvalid(settings ? settings->maskList().currentSelectedMaskIndex() : QUuid());
  model()->notifyCompositeInvalid();
  postLayerRender();
}

void MaskItemsHandler::makeSelectedHandlesStraight() {
  applyPointOperation(&MaskShapeGraphicsItem::makeSelectedHandlesStraight);
}

void MaskItemsHandler::makeSelectedHandlesCurved() { applyPointOperation(&MaskShapeGraphicsItem::makeSelectedHandlesCurved); }

void MaskItemsHandler::deleteSelectedHandles() { applyPointOperation(&MaskShapeGraphicsItem::deleteSelectedHandles); }

// Outside the masks toolset the press changes nothing. Inside it, a left press acts by mode:
// select mode picks the outline, create mode closes it, splits a segment or adds a point.
bool MaskItemsHandler::mousePress(QGraphicsItem* item, QMouseEvent* event) {
  if (!model() || !event) return true;
  const auto project = model()->project();
  if (!project || project->currentToolset() != kMasksToolset) return true;
  if (spaceHeld(view()) || event->button() == Qt::MiddleButton) {
    // With space held or the middle button the press must not edit, so the handle under it is
    // locked against moving and the outline is deselected.
    if (item && item->type() == MaskHandleItemType) static_cast<MaskHandleGraphicsItem*>(item)->setMovable(false);
    if (d->shape) d->shape->setSelected(false);
    return false;
  }
  if (!d->shape) return false;
  if (event->button() != Qt::LeftButton) return true;
  if (d->maskMode == kModeSelect) {
    if (item == d->shape) d->shape->setSelected(true);
    return true;
  }
  if (d->maskMode != kModeCreate) return true;
  // Ctrl lets a rubber band start in create mode without placing a point; d->maskMode stays as it
  // is.
  if (event->modifiers() & Qt::ControlModifier) {
    if (view()) view()->setDragMode(QGraphicsView::RubberBandDrag);
    return true;
  }
  const int kind = item ? item->type() : 0;
  if (kind == MaskHandleItemType) {
    // closeOnHandle ignores a handle that is not the first, so pressing another point neither
    // closes the outline nor adds a point on top of it.
    d->shape->closeOnHandle(static_cast<MaskHandleGraphicsItem*>(item)->id());
    return true;
  }
  // A press on a control point is meant for that control and must not drop a new point under it.
  if (kind == MaskControllerItemType) return true;
  d->shape->addPoint(QPointF(event->position()));
  // Becomes true with the third point.
  postClosable(d->shape && d->shape->canClose());
  if (d->shape && item == d->shape) d->shape->setSelected(true);
  return true;
}

void MaskItemsHandler::mouseRelease(QMouseEvent* event) {
  if (!d->shape || !model()) return;
  const auto project = model()->project();
  if (!project || project->currentToolset() != kMasksToolset) return;
  writeMask();
  // writeMask may have dropped the outline, hence the second test. An open outline is written but
  // asks for no layer render.
  if (d->shape && event && event->button() == Qt::LeftButton && d->shape->isClosed()) postLayerRender();
}

}  // namespace mtr::ui::common
