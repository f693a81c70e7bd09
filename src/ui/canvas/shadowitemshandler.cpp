/*
 * Ties the shadow quad on the canvas to the shadow-cast filter of the current foreground. Adding
 * the items shows the quad stored in the filter, or a preset for the filter's shape if none is
 * stored. Corners are kept in the photo's pixels, and the quad's transform alone places them on
 * the canvas, so a change of placement needs only updateShadowItems(). Drags change just the
 * items; the release writes the corners to the filter and, after an accepted press, asks for a new
 * render.
 */
#include "ui/canvas/shadowitemshandler.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMouseEvent>

#include <cmath>

#include "app/items/cropkeyitem.h"
#include "app/items/shadowcastfilteritem.h"
#include "app/project/project.h"
#include "ui/canvas/canvasview.h"
#include "ui/canvas/foregroundplacement.h"
#include "ui/canvas/graphicsitemdeleter.h"
#include "ui/canvas/shadowgraphicsitems.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/renderlayerdata.h"

namespace mtr::ui::common {

namespace {

constexpr int kShadowFiltersToolset = 4;

// The values are matched against the filter's shape number in applyShapePreset, which leaves the
// quad as it is for other numbers.
enum Shape { ShadowRight = 0, ShadowLeft = 1, DropShadow = 2, ShadowForward = 3 };

// Four corners at the origin mean that no quad is stored; one coordinate other than zero is enough
// to count as stored.
bool isNull(const app::ShadowCastFilterItem::Corners& quad) {
  for (const QPointF& p : quad) {
    if (p.x() != 0.0 || p.y() != 0.0) return false;
  }
  return true;
}

}  // namespace

struct ShadowItemsHandler::ShadowItemsHandlerImpl {
  ShadowQuadGraphicsItem* quad = nullptr;
  // Set by an accepted press and used up by the release, so that a release without one asks for no
  // render.
  bool pressed = false;
};

ShadowItemsHandler::ShadowItemsHandler(const std::weak_ptr<MattoraModel>& model, QGraphicsView* view)
    : CanvasItemHandler(model, view), d(std::make_unique<ShadowItemsHandlerImpl>()) {}

ShadowItemsHandler::~ShadowItemsHandler() = default;

ShadowQuadGraphicsItem* ShadowItemsHandler::shadowQuad() const { return d->quad; }

void ShadowItemsHandler::addShadowItems() {
  // Repeated calls would otherwise leave the earlier quad in the scene.
  removeShadowItems();
  if (!model()) return;
  const ForegroundPlacement fg = currentForegroundPlacement(model()->project());
  if (!fg.layer) return;
  const auto filter = shadowCastFilterOf(fg.settings);
  if (!filter) return;
  d->quad = new ShadowQuadGraphicsItem();
  if (view() && view()->scene()) view()->scene()->addItem(d->quad);
  const auto stored = filter->shadowQuad();
  if (isNull(stored)) {
    // This also writes the preset to the filter, whereas a stored quad is only shown.
    applyShapePreset(filter->shape());
  } else {
    d->quad->setCorners(stored);
    updateShadowItems();
  }
}

void ShadowItemsHandler::removeShadowItems() {
  if (!d->quad) return;
  if (d->quad->scene()) d->quad->scene()->removeItem(d->quad);
  new GraphicsItemDeleter<ShadowQuadGraphicsItem>(d->quad);
}

void ShadowItemsHandler::setShadowItemsVisible(bool visible) {
  if (!d->quad) return;
  // Enabled goes along with visible because the grips report an empty bounding rectangle while
  // disabled. Both states pass from the quad to its children.
  d->quad->setEnabled(visible);
  d->quad->setVisible(visible);
}

void ShadowItemsHandler::updateShadowItems() {
  if (!d->quad || !model() || !model()->project()) return;
  const auto project = model()->project();
  const ForegroundPlacement fg = currentForegroundPlacement(project);
  d->quad->setTransform(fg.transform);
  // The check for zero guards the division; a canvas scale of 0.5 gives an inverse scale of 2.
  if (fg.placed && project->canvas().scale() != 0.0f) d->quad->setInverseScale(1.0f / project->canvas().scale());
}

void ShadowItemsHandler::applyShapePreset(int shape) {
  if (!d->quad || !model()) return;
  const ForegroundPlacement fg = currentForegroundPlacement(model()->project());
  if (!fg.layer || fg.size.width() < 0 || fg.size.height() < 0) return;
  const auto crop = cropKeyItemOf(fg.settings);
  if (!crop) return;
  const double W = fg.size.width();
  const double H = fg.size.height();
  double L = 0, R = 0, T = 0, B = 0;
  // The crop margins are fractions of the photo's size: 0.1 of a width of 1000 gives 100 pixels. A
  // disabled crop leaves them at 0.
  if (crop->isEnabled()) {
    L = std::trunc(crop->left() * W);
    R = std::trunc(crop->right() * W);
    T = std::trunc(crop->top() * H);
    B = std::trunc(crop->bottom() * H);
  }
  // For a 1000 x 800 photo with 100 cropped off left and right, vw is 800, my 400 and bottom 800.
  // The cases below use these numbers.
  const double vw = W - R - L;
  const double my = (T + H - B) * 0.5;
  const double bottom = H - B;
  ShadowQuadGraphicsItem::Corners c;
  switch (shape) {
  case ShadowRight:
    // The bottom edge stays on the cropped photo's foot and the top slants out to the right: (900,
    // 400), (1300, 400), (900, 800), (100, 800).
    c = {QPointF(W - R, my), QPointF(W - R + vw * 0.5, my), QPointF(W - R, bottom), QPointF(L, bottom)};
    break;
  case ShadowLeft:
    // The mirror image, with its top edge from (-300, 400) to (100, 400).
    c = {QPointF(L - vw * 0.5, my), QPointF(L, my), QPointF(W - R, bottom), QPointF(L, bottom)};
    break;
  case DropShadow: {
    const double dx = (W - L + R) * 0.1;
    const double dy = (H - T + B) * 0.1;
    // The whole cropped rectangle, shifted by (dx, dy) with its size kept.
    c = {QPointF(L + dx, T + dy), QPointF(W - R + dx, T + dy), QPointF(W - R + dx, bottom + dy),
         QPointF(L + dx, bottom + dy)};
    break;
  }
  case ShadowForward:
    // The top corners lie below the photo, at (-100, 1200) and (1100, 1200), so the shadow falls
    // forward and widens.
    c = {QPointF(L - vw * 0.25, my + H), QPointF(W - R + vw * 0.25, my + H), QPointF(W - R, bottom),
         QPointF(L, bottom)};
    break;
  default: return;
  }
  // A corner at the photo's origin reads as "not placed yet" in the stored
  // quad; such a preset is not applied.
  for (const QPointF& p : c) {
    if (p.x() == 0.0 && p.y() == 0.0) return;
  }
  d->quad->setCorners(c);
  updateShadowItems();
  writeShadowQuad();
}

void ShadowItemsHandler::writeShadowQuad() {
  if (!d->quad || !model()) return;
  const auto filter = shadowCastFilterOf(currentForegroundPlacement(model()->project()).settings);
  if (!filter) return;
  const auto c = d->quad->corners();
  filter->setShadowQuad(c[0], c[1], c[2], c[3]);
}

void ShadowItemsHandler::setSpaceHeld(bool held) {
  if (d->quad) d->quad->setSpaceHeld(held);
}

bool ShadowItemsHandler::mousePress(QGraphicsItem*, QMouseEvent* event) {
  const auto* canvas = dynamic_cast<CanvasView*>(view());
  // The press is left to panning: pressed stays unset and the quad loses its selection.
  if ((canvas && canvas->isSpaceHeld()) || (event && event->button() == Qt::MiddleButton)) {
    if (d->quad) d->quad->setSelected(false);
    return false;
  }
  d->pressed = true;
  return true;
}

void ShadowItemsHandler::mouseRelease() {
  if (!d->quad || !model() || !model()->project()) return;
  const auto project = model()->project();
  if (project->currentToolset() != kShadowFiltersToolset || project->currentLayerType() != LayerTypeForeground) return;
  writeShadowQuad();
  if (d->pressed) {
    d->pressed = false;
    model()->notifyCompositeRenderChanged(CacheTypeFinal);
  }
}

}  // namespace mtr::ui::common
