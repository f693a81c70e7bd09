/*
 * Turns mouse, wheel and key input into changes of the project's canvas or calls on the tool
 * handlers, and turns model notifications back into updates of the items those handlers keep in
 * the scene. A gesture changes the canvas first, moves the items, and then posts render
 * notifications: interim quality while it runs, final quality when it ends. Switching tool or
 * layer tears down the tool items and builds those of the current toolset, while a pan or zoom
 * only repositions them. Decoded photos also arrive as a notification and are loaded into the
 * render processor here, one by one, before a single round of render requests.
 */
#include "ui/canvas/canvasview.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>
#include <QWheelEvent>
#include <QtDebug>

#include <cmath>
#include <cstdlib>
#include <initializer_list>

#include "app/color/colorprofilemanager.h"
#include "app/color/colortransform.h"
#include "app/color/iccprofile.h"
#include "app/files/imagefiles.h"
#include "app/items/filterlist.h"
#include "app/items/fittransformitem.h"
#include "app/items/masklist.h"
#include "app/items/textlist.h"
#include "app/items/transformlist.h"
#include "app/project/canvas.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/foregroundimagelayerlist.h"
#include "app/project/foregroundimagelayersettings.h"
#include "app/project/imagelayer.h"
#include "app/project/imagelayerlist.h"
#include "app/project/imagelayersettings.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "app/render/renderprocessor.h"
#include "ui/base/settings.h"
#include "ui/base/theme.h"
#include "ui/base/typingfield.h"
#include "ui/canvas/canvascolorwidget.h"
#include "ui/canvas/canvascontrolrow.h"
#include "ui/canvas/canvasscene.h"
#include "ui/canvas/canvasdownsamplewidget.h"
#include "ui/canvas/canvasnavigation.h"
#include "ui/canvas/canvaszoomwidget.h"
#include "ui/canvas/cropitemhandler.h"
#include "ui/canvas/crosshairhandler.h"
#include "ui/canvas/graphicsitemtype.h"
#include "ui/canvas/layeritemshandler.h"
#include "ui/canvas/maskitemshandler.h"
#include "ui/canvas/redeyehandler.h"
#include "ui/canvas/shadowitemshandler.h"
#include "ui/canvas/textitemshandler.h"
#include "ui/widgets/kitpainting.h"
#include "ui/model/canvastypes.h"
#include "ui/model/mtrdocument.h"
#include "ui/model/signalslotcontroller.h"

namespace mtr::ui::common {

namespace {

// The quiet time after the last whole notch that ends a wheel burst and brings the final render.
constexpr int kWheelBurstMs = 500;
constexpr int kWheelNotch = 120;       // one notch of a classic wheel
constexpr double kNotchPerPercent = 24.0;  // 120 / 24 = 5 % a notch
constexpr int kZoomSnapPercent = 5;
// The room the canvas keeps for the toolset panel and the window's edges.
constexpr int kScrollBarRoom = 19;
constexpr int kEdgeGap = 10;

constexpr int kFitNone = 3;
constexpr int kFitItemType = 1;
constexpr int kShadowCastFilterType = 13;
constexpr int kApplicationModePlugin = 2;

// DataFields without a name in the shared vocabulary.
constexpr int kFieldCrossHair = 1320;
constexpr int kFieldRedEyeManual = 1326;
constexpr int kFieldNavigationData = 1527;

// Compared directly with the number the project reports as its current toolset, so the values
// cannot be renumbered here alone.
enum Toolset { Key = 2, Masks = 3, Filters = 4, Position = 5, Layers = 6, Overlay = 8, Text = 9 };

// A layer's placement is edited on the canvas only while its fit is "none".
bool fitAllowsItems(const app::ImageLayerSettingsPtr& settings) {
  // Missing settings, a missing fit item and an item of another class all count as "none" and
  // allow editing; only a fit item holding another value than kFitNone forbids it.
  if (!settings) return true;
  std::shared_ptr<app::AbstractTransformItem> item;
  if (settings->transformList().item(kFitItemType, item) != 0 || !item) return true;
  const auto fit = std::dynamic_pointer_cast<app::FitTransformItem>(item);
  return !fit || fit->fit() == kFitNone;
}

}  // namespace

// Sees every key event of the program, for the Space key that turns every
// press into a hand press; never consumes one. A space typed into a text
// field is a character there, not the hand.
class CanvasView::KeyEventHandler : public QObject {
public:
  explicit KeyEventHandler(CanvasView* view) : m_view(view) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
      const auto* key = static_cast<QKeyEvent*>(event);
      // A key held down repeats its events; taking the repeats would switch the hand on and off
      // while Space stays down.
      if (key->key() == Qt::Key_Space && !key->isAutoRepeat()) {
        const bool held = event->type() == QEvent::KeyPress;
        // A release passes even when a text field has the focus: Space may have been pressed over
        // the canvas before the focus moved, and the hand would otherwise stay on.
        if (!held || !focusedTypingField()) m_view->setSpaceHeld(held);
      }
    }
    return QObject::eventFilter(watched, event);
  }

private:
  // Not owned. The view owns this filter and takes it off the application before it goes, so the
  // pointer outlives every event seen here.
  CanvasView* m_view;
};

// The state of the view. The plain widget pointers belong to Qt's parent-child tree, with the view
// as parent; the handlers are owned here and released by the view's destructor. The model is held
// weakly, so each use has to lock it and cope with null.
struct CanvasView::CanvasViewImpl {
  std::unique_ptr<KeyEventHandler> keyHandler;
  // Set by the press that may become a pan; panCursorShown follows only once the drag has gone far
  // enough. The release uses the second flag to tell a real pan from a click.
  bool panning = false;
  bool panCursorShown = false;
  // Where the press was, in view pixels; startX and startY are the canvas position at that moment,
  // in canvas units.
  QPointF pressPosition;
  int startX = 0;
  int startY = 0;
  bool spaceHeld = false;
  CanvasColorWidget* colorWidget = nullptr;
  CanvasDownsampleWidget* downsampleWidget = nullptr;
  CanvasZoomWidget* zoomWidget = nullptr;
  CanvasNavigation* navigation = nullptr;
  std::shared_ptr<LayerItemsHandler> layerHandler;
  std::shared_ptr<TextItemsHandler> textHandler;
  std::shared_ptr<CropItemHandler> cropHandler;
  std::shared_ptr<ShadowItemsHandler> shadowHandler;
  std::shared_ptr<MaskItemsHandler> maskHandler;
  std::shared_ptr<CrossHairHandler> crossHairHandler;
  std::shared_ptr<RedEyeHandler> redEyeHandler;
  QTimer* wheelTimer = nullptr;
  // Smooth wheels and touchpads send fractions of a notch; they add up here
  // until a whole notch is reached.
  int wheelRemainder = 0;
  std::weak_ptr<MattoraModel> model;

  std::shared_ptr<MattoraModel> lockedModel() const { return model.lock(); }
  std::shared_ptr<app::Project> project() const {
    const auto m = model.lock();
    return m ? m->project() : nullptr;
  }
};

// Builds the floating widgets and the tool handlers first and installs the key filter near the
// end, because the filter calls setSpaceHeld, which needs the shadow handler to exist.
CanvasView::CanvasView(std::shared_ptr<MattoraModel> model, QWidget* parent)
    : QGraphicsView(parent), d(std::make_unique<CanvasViewImpl>()) {
  registerCanvasMetaTypes();
  d->model = model;
  d->keyHandler = std::make_unique<KeyEventHandler>(this);
  d->colorWidget = new CanvasColorWidget(model, this);
  d->downsampleWidget = new CanvasDownsampleWidget(model, this);
  d->zoomWidget = new CanvasZoomWidget(model, this);
  d->layerHandler = std::make_shared<LayerItemsHandler>(model, this);
  d->textHandler = std::make_shared<TextItemsHandler>(model, this);
  d->cropHandler = std::make_shared<CropItemHandler>(model, this);
  d->shadowHandler = std::make_shared<ShadowItemsHandler>(model, this);
  d->maskHandler = std::make_shared<MaskItemsHandler>(model, this);
  d->crossHairHandler = std::make_shared<CrossHairHandler>(model, this);
  d->redEyeHandler = std::make_shared<RedEyeHandler>(model, this);
  d->wheelTimer = new QTimer(this);
  // Single shot and restarted by each wheel step, so it fires once per burst, not once per step.
  d->wheelTimer->setSingleShot(true);
  d->wheelTimer->setInterval(kWheelBurstMs);
  connect(d->wheelTimer, &QTimer::timeout, this, &CanvasView::SlotWheelEventTimout);
  d->navigation = new CanvasNavigation(model, this);

  setFrameShape(QFrame::NoFrame);
  setFrameShadow(QFrame::Plain);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
  // Qt no longer saves and restores the painter around the background pass and each item, so
  // whatever paints in this scene must leave the painter fit for the next one.
  setOptimizationFlags(QGraphicsView::DontSavePainterState);
  // Scene coordinates are view pixels: the scene rectangle starts at the
  // view's top left corner.
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // With an anchor Qt would scroll the view to hold a point in place, and scene coordinates would
  // no longer equal view pixels.
  setTransformationAnchor(QGraphicsView::NoAnchor);
  setResizeAnchor(QGraphicsView::NoAnchor);

  // The controls are siblings of the viewport, not items of the scene; raising them keeps them
  // above it, and a later one lies over an earlier one where they overlap.
  d->colorWidget->raise();
  d->downsampleWidget->raise();
  d->zoomWidget->raise();
  d->navigation->raise();

  setObjectName(QStringLiteral("CanvasView"));
  viewport()->setObjectName(QStringLiteral("MtrViewport"));
  // Installed on the application object, so Space is noticed whichever widget has the focus. The
  // destructor must undo this.
  QCoreApplication::instance()->installEventFilter(d->keyHandler.get());
  setAttribute(Qt::WA_MouseTracking);
  setMouseTracking(true);
}

CanvasView::~CanvasView() {
  // The filter goes first, since it calls into the view. The application object may already be
  // gone when the view is destroyed late, hence the test.
  if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(d->keyHandler.get());
  // The handlers were given a pointer to this view, so they are released here, in reverse order of
  // creation, while the view and its child widgets are still whole; Qt deletes the children only
  // after this body has run.
  d->redEyeHandler.reset();
  d->crossHairHandler.reset();
  d->maskHandler.reset();
  d->shadowHandler.reset();
  d->cropHandler.reset();
  d->textHandler.reset();
  d->layerHandler.reset();
}

// These getters lend pointers without giving up ownership; a handler's pointer is dead once the
// view's destructor has run.
LayerItemsHandler* CanvasView::layerItemsHandler() const { return d->layerHandler.get(); }
TextItemsHandler* CanvasView::textItemsHandler() const { return d->textHandler.get(); }
CropItemHandler* CanvasView::cropItemHandler() const { return d->cropHandler.get(); }
ShadowItemsHandler* CanvasView::shadowItemsHandler() const { return d->shadowHandler.get(); }
MaskItemsHandler* CanvasView::maskItemsHandler() const { return d->maskHandler.get(); }
CrossHairHandler* CanvasView::crossHairHandler() const { return d->crossHairHandler.get(); }
RedEyeHandler* CanvasView::redEyeHandler() const { return d->redEyeHandler.get(); }
CanvasColorWidget* CanvasView::colorWidget() const { return d->colorWidget; }
CanvasDownsampleWidget* CanvasView::downsampleWidget() const { return d->downsampleWidget; }
CanvasZoomWidget* CanvasView::zoomWidget() const { return d->zoomWidget; }
CanvasNavigation* CanvasView::navigation() const { return d->navigation; }

bool CanvasView::isSpaceHeld() const { return d->spaceHeld; }
bool CanvasView::isPanning() const { return d->panning; }

// The shadow handler is told as well, because it does not ask the view; a new way to change
// spaceHeld has to go through here to keep the two equal.
void CanvasView::setSpaceHeld(bool held) {
  d->spaceHeld = held;
  d->shadowHandler->setSpaceHeld(held);
}

void CanvasView::setApplicationMode(int mode) {
  d->navigation->setShortcutsEnabled(mode != kApplicationModePlugin);
  d->navigation->setVisible(mode != kApplicationModePlugin);
}

void CanvasView::layoutControls() {
  layoutCanvasControls(size(), Settings::viewerControlsPosition(), d->colorWidget, d->downsampleWidget,
                       d->zoomWidget, d->navigation);
}

// The part of the view covered by its controls, in view coordinates, as each control is a direct
// child.
QRegion CanvasView::controlsArea() const {
  QRegion area;
  for (const QWidget* control : std::initializer_list<const QWidget*>{d->colorWidget, d->downsampleWidget,
                                                                      d->zoomWidget, d->navigation}) {
    // isVisibleTo answers for the control's own state, so the area is right even while the view
    // itself is not on screen yet.
    if (control && control->isVisibleTo(this)) area += control->geometry();
  }
  return area;
}

// Puts the canvas origin at the middle of the room left beside the toolset panel and between the
// margins. With a view 1000 wide and a panel of 300, W is 1000 - 300 - 19 = 681: x becomes
// int(340.5 + 300 + 10) = 650 with the panel on the left, and int(340.5 + 10) = 350 with it on the
// right.
void CanvasView::updateViewOrigin() {
  const auto project = d->project();
  if (!project) return;
  project->setViewportWidth(width());
  project->setViewportHeight(height());
  const int W = width() - toolsetPanelWidth() - kScrollBarRoom;
  const int H = height() - canvasBottomMargin() - canvasTopMargin() - kScrollBarRoom;
  const int x = Settings::toolsetPosition() == 0 ? int(W * 0.5 + toolsetPanelWidth() + kEdgeGap)
                                                  : int(W * 0.5 + kEdgeGap);
  const int y = int(H * 0.5 + canvasTopMargin() + kEdgeGap);
  project->canvas().setViewOrigin(x, y);
}

// The project gets the current view size and origin before the scene is asked to fit the canvas,
// so the fit does not start from those of an earlier size. Without a CanvasScene only the origin
// is updated.
void CanvasView::scaleToFit() {
  updateViewOrigin();
  if (auto* canvasScene = qobject_cast<CanvasScene*>(scene())) canvasScene->scaleToFit();
}

void CanvasView::resizeEvent(QResizeEvent* event) {
  if (scene()) {
    // The scene rectangle follows the view's size exactly, which keeps scene coordinates equal to
    // view pixels. The zoom is not fitted again by this function itself.
    scene()->setSceneRect(0, 0, width(), height());
    updateViewOrigin();
  }
  layoutControls();
  QGraphicsView::resizeEvent(event);
}

// Posts a document notification without a value; it does nothing while there is no model or no
// document.
void CanvasView::postDocument(int field) {
  const auto m = d->lockedModel();
  if (!m || !m->document()) return;
  m->notify(Notification(DataTypeDocument, m->document()->id(), DataField(field), QVariant(), 1));
}

// ---- mouse -----------------------------------------------------------------

CanvasView::PressRoute CanvasView::pressRoute(int itemType) {
  switch (itemType) {
  // The caller passes 0 when there is no item under the pointer.
  case 0: return PressNowhere;
  case CanvasOutlineItemType:
  case TextLayerItemType:
  // The outline, texts outside their edit frame and the crop item have no handler to ask on a
  // press, so a press on them starts a pan at once.
  case CropItemType: return PressPan;
  case MaskShapeItemType:
  case MaskHandleItemType: return PressMask;
  case ShadowEdgeItemType:
  case ShadowHandleItemType:
  case ShadowQuadItemType: return PressShadow;
  case LayerQuadItemType:
  case LayerScaleItemType:
  case LayerRotateItemType: return PressLayer;
  case TextQuadItemType:
  case TextScaleItemType:
  case TextRotateItemType: return PressText;
  default: return PressBase;  // the mask's control points and foreign items
  }
}

// Only records where the pan begins; nothing moves until mouseMoveEvent sees the drag pass the
// start distance. The canvas position is kept so that each move is computed from the start and
// rounding to whole units does not add up.
void CanvasView::startPan(QMouseEvent* event) {
  const auto project = d->project();
  d->panning = true;
  d->pressPosition = event->position();
  if (project) {
    d->startX = project->canvas().positionX();
    d->startY = project->canvas().positionY();
  }
}

void CanvasView::mousePressEvent(QMouseEvent* event) {
  const Qt::MouseButton b = event->button();
  const Qt::MouseButtons held = event->buttons();
  // buttons() already includes the button just pressed, so only the other two are tested. A second
  // button during a drag goes to the base class alone and cannot replace the start point of the
  // pan under way.
  const bool otherHeld = (b == Qt::LeftButton && (held & (Qt::MiddleButton | Qt::RightButton))) ||
                         (b == Qt::RightButton && (held & (Qt::LeftButton | Qt::MiddleButton))) ||
                         (b == Qt::MiddleButton && (held & (Qt::LeftButton | Qt::RightButton)));
  if (otherHeld || d->crossHairHandler->isActive()) {
    QGraphicsView::mousePressEvent(event);
    return;
  }
  // Remembered in a local because spaceHeld may change while the press is handled, and the
  // keyboard grab and its release have to stay paired.
  const bool grab = !d->spaceHeld;
  if (grab) grabKeyboard();
  routePress(event);
  if (grab) releaseKeyboard();
}

// Decides who gets a press. The red-eye tool comes first, then the mask tool for presses that are
// not a hand press, then the handler of the topmost item; a press the chosen handler does not take
// becomes a pan. The drag mode has to be settled before the base class sees the event, as that is
// where Qt starts a rubber band.
void CanvasView::routePress(QMouseEvent* event) {
  const auto project = d->project();
  // -1 matches no toolset, so without a project the press is routed by its item alone.
  const int toolset = project ? project->currentToolset() : -1;
  const Qt::MouseButton b = event->button();
  // Clears the rubber band mode an earlier press in the mask tool may have left on.
  setDragMode(QGraphicsView::NoDrag);
  const bool hand = b == Qt::RightButton || b == Qt::MiddleButton || d->spaceHeld;
  const QPoint pos = event->position().toPoint();

  if (toolset == Masks) {
    const int mode = d->maskHandler->maskMode();
    // In select mode a press draws a selection band, unless it is a hand press, which the test
    // below turns back to no drag.
    if (dragMode() == QGraphicsView::NoDrag && mode == app::MaskModeSelect) setDragMode(RubberBandDrag);
    else if (dragMode() == QGraphicsView::RubberBandDrag && mode == app::MaskModeCreate) setDragMode(NoDrag);
    if (hand && dragMode() == QGraphicsView::RubberBandDrag) setDragMode(NoDrag);
  }
  // While red-eye marking is active, items are not asked at all: a hand press pans, and any other
  // is left to the base class.
  if (d->redEyeHandler->isActive()) {
    if (hand) startPan(event);
    QGraphicsView::mousePressEvent(event);
    return;
  }
  if (toolset == Masks && !hand) {
    // items() lists the topmost first. Items of other tools are stepped over, and the first one
    // the mask tool can use gets the press and ends the search, whether the handler takes it or
    // not.
    for (QGraphicsItem* item : items(pos)) {
      const int kind = item->type();
      if (kind == CanvasOutlineItemType || kind == TextLayerItemType || kind == MaskShapeItemType ||
          kind == MaskHandleItemType || kind == MaskControllerItemType) {
        const bool taken = d->maskHandler->mousePress(item, event);
        // Control with the left button in create mode gives a selection band without leaving that
        // mode. It is set after the handler has seen the press and before the base class call
        // below, which starts the band.
        if (taken && b == Qt::LeftButton && d->maskHandler->maskMode() == app::MaskModeCreate &&
            (event->modifiers() & Qt::ControlModifier)) {
          setDragMode(RubberBandDrag);
        }
        break;
      }
    }
    // A plain press in the mask tool never falls through to a pan, even when no item was found.
    QGraphicsView::mousePressEvent(event);
    return;
  }

  // Hand presses in the mask tool arrive here too. A handler is asked about them like any other
  // press, and the pan starts only if it answers false.
  QGraphicsItem* item = itemAt(pos);
  bool taken = true;
  switch (pressRoute(item ? item->type() : 0)) {
  // Leaves without calling the base class, so a press beside every item does not clear the scene's
  // selection.
  case PressNowhere: return;
  case PressPan: taken = false; break;
  case PressMask: taken = d->maskHandler->mousePress(item, event); break;
  case PressShadow: taken = d->shadowHandler->mousePress(item, event); break;
  case PressLayer: taken = d->layerHandler->mousePress(item, event); break;
  case PressText: taken = d->textHandler->mousePress(item, event); break;
  case PressBase: break;
  }
  if (!taken) startPan(event);
  QGraphicsView::mousePressEvent(event);
}

// The items live in view pixels, so each pan or zoom of the canvas has to reposition all of them.
void CanvasView::updateAllItems() {
  d->layerHandler->updateLayerItems();
  d->maskHandler->updateMaskItems();
  d->textHandler->updateAllTextItems();
  d->cropHandler->updateCropItem();
  d->shadowHandler->updateShadowItems();
}

void CanvasView::mouseMoveEvent(QMouseEvent* event) {
  // An active cross-hair takes the move for itself: no pan and no item drag goes on beneath it,
  // and the base class hears of it only when the handler says so.
  if (d->crossHairHandler->isActive()) {
    if (d->crossHairHandler->mouseMove(event)) QGraphicsView::mouseMoveEvent(event);
    return;
  }
  if (d->panning) {
    const QPointF delta = event->position() - d->pressPosition;
    // A press that trembles by a few pixels stays a click; the canvas moves only beyond the
    // system's drag distance.
    if (delta.manhattanLength() > QApplication::startDragDistance()) {
      if (!d->panCursorShown) {
        d->panCursorShown = true;
        setOrChangeOverrideCursorShape(Qt::OpenHandCursor);
      }
      const auto project = d->project();
      const auto m = d->lockedModel();
      if (project && m) {
        app::Canvas& canvas = project->canvas();
        const float s = canvas.scale();
        // The drag is in view pixels and the position in canvas units, so the distance is divided
        // by the scale: 100 pixels at a scale of 0.5 move the canvas by 200.
        canvas.setPosition(int(delta.x() / s + d->startX), int(delta.y() / s + d->startY));
        updateAllItems();
        // The masks are marked stale and the composite is asked for in interim quality only, which
        // keeps the pan fluid; the release asks for the final one.
        m->notifyAlphaMasksInvalid(QUuid());
        m->notifyCompositeRenderChanged(CacheTypeInterim);
      }
    }
  }
  d->layerHandler->mouseMove(event);
  d->textHandler->mouseMove(event);
  QGraphicsView::mouseMoveEvent(event);
}

// The cross-hair, a finished pan and the red-eye tool are asked in this order, and the first that
// claims the release keeps it from the tool handlers. Each path still calls the base class, which
// has to see the release to end what it began at the press.
void CanvasView::mouseReleaseEvent(QMouseEvent* event) {
  // Qt ignores this when no override cursor is set, so it can run for every release.
  QApplication::restoreOverrideCursor();
  d->panning = false;
  if (d->crossHairHandler->mouseRelease(event)) {
    QGraphicsView::mouseReleaseEvent(event);
    return;
  }
  // True only after a drag that really moved the canvas. A press that was ready to pan but never
  // moved goes on to the handlers as a click.
  if (d->panCursorShown) {
    d->panCursorShown = false;
    if (const auto m = d->lockedModel()) {
      m->notifyForegroundRenderChanged(CacheTypeInterim);
      m->notifyCompositeRenderChanged(CacheTypeFinal);
    }
    QGraphicsView::mouseReleaseEvent(event);
    return;
  }
  if (d->redEyeHandler->mouseRelease(event)) {
    QGraphicsView::mouseReleaseEvent(event);
    return;
  }
  // The view does not record which handler took the press, so all four are told of the release.
  d->shadowHandler->mouseRelease();
  d->maskHandler->mouseRelease(event);
  d->layerHandler->mouseRelease(event);
  d->textHandler->mouseRelease(event);
  QGraphicsView::mouseReleaseEvent(event);
}

// ---- wheel -----------------------------------------------------------------

float CanvasView::wheelZoomPercent(float scale, int delta) {
  // The next zoom in percent for one wheel step, kept on multiples of 5. From 37, a step up snaps
  // down to 35 and adds 5 to give 40; a step down snaps up to 40 and subtracts 5 to give 35. From
  // 35 the results are 40 and 30.
  float p = scale * 100.0f;
  const float nearest = std::round(p);
  // A scale meant as 35 % can come out of float arithmetic a hair below 35, and the floor would
  // then make it 30, so a value practically whole is made whole first.
  if (qFuzzyCompare(p, nearest)) p = nearest;
  const float snap = float(kZoomSnapPercent);
  if (delta > 0) {
    p = p - std::fabs(p - snap * std::floor(p / snap));
  } else {
    p = p + std::fabs(p - snap * std::ceil(p / snap));
  }
  float z = float(delta / kNotchPerPercent + p);
  // The limits are applied after the snap, so a limit that is no multiple of 5 can still be
  // reached exactly.
  z = std::min(z, maximumZoom() * 100.0f);
  z = std::max(z, minimumZoom() * 100.0f);
  return z;
}

void CanvasView::wheelEvent(QWheelEvent* event) {
  // Adds up signed fractions: three events of 50 give 50, 100 and 150, of which one notch is used
  // and 30 stays for the next event.
  d->wheelRemainder += event->angleDelta().y();
  const auto project = d->project();
  if (!project || std::abs(d->wheelRemainder) < kWheelNotch) {
    // An incomplete notch is still consumed, so it is not passed on to a parent widget.
    event->accept();
    return;
  }
  // Whole notches only: a step from a fraction would snap back to the same
  // multiple of 5 % every time and never move.
  while (std::abs(d->wheelRemainder) >= kWheelNotch) {
    const int step = d->wheelRemainder > 0 ? kWheelNotch : -kWheelNotch;
    d->wheelRemainder -= step;
    app::Canvas& canvas = project->canvas();
    canvas.setScale(wheelZoomPercent(canvas.scale(), step) / 100.0f);
  }
  project->setZoomMode(1);
  // An idle timer means this is the first step of a burst. The same field is posted at both ends
  // of a burst, here and from the timeout; the test must come before start(), which makes the
  // timer active.
  if (!d->wheelTimer->isActive()) postDocument(DataFieldWheelZoomFinished);
  d->wheelTimer->start();
  // Posted for each event that completes a notch; the branch for this field in notified refreshes
  // the zoom control and moves the items to the new scale.
  postDocument(DataFieldCanvasZoom);
  QGraphicsView::wheelEvent(event);
}

void CanvasView::SlotWheelEventTimout() {
  // A fraction left over from this burst must not count toward the next one, which may turn the
  // other way.
  d->wheelRemainder = 0;
  postDocument(DataFieldWheelZoomFinished);
  if (const auto m = d->lockedModel()) {
    // The masks and the foreground are made anew for the final scale only now, so the steps of a
    // burst do not each pay for them.
    m->notifyAlphaMasksInvalid(QUuid());
    m->notifyForegroundRenderChanged(CacheTypeInterim);
    m->notifyCompositeRenderChanged(CacheTypeFinal);
  }
}

// The canvas takes keys (Delete for a mask's points, Escape for the
// cross-hair): where the keyboard has brought the focus to it, a frame
// along its edges says so.
void CanvasView::paintEvent(QPaintEvent* event) {
  // The scene is painted first, so the frame ends up on top of it.
  QGraphicsView::paintEvent(event);
  if (!showsKeyboardFocus(this)) return;
  QPainter painter(viewport());
  drawFocusFrame(painter, viewport()->rect().adjusted(0, 0, -1, -1));
}

// The frame depends on the focus alone, which changes nothing in the scene, so both focus events
// have to ask for the repaint themselves.
void CanvasView::focusInEvent(QFocusEvent* event) {
  QGraphicsView::focusInEvent(event);
  viewport()->update();
}

void CanvasView::focusOutEvent(QFocusEvent* event) {
  QGraphicsView::focusOutEvent(event);
  viewport()->update();
}

// The keys handled here are still passed to the base class afterwards, so a focused item in the
// scene receives them as well.
void CanvasView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && d->crossHairHandler->isActive()) {
    d->crossHairHandler->removeCrossHair();
  } else if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
    const auto project = d->project();
    if (project && project->currentToolset() == Masks) d->maskHandler->deleteSelectedHandles();
  }
  QGraphicsView::keyPressEvent(event);
}

// ---- tool items and notifications --------------------------------------------

void CanvasView::updateToolItems() {
  // Starts from nothing: the items of every tool are removed, and those of the current toolset are
  // added below. The texts are rebuilt instead, as they stay on the canvas in all toolsets. This
  // makes the function safe to repeat after a change of tool, layer or photo.
  d->layerHandler->removeLayerItems();
  d->maskHandler->removeMaskItems();
  d->cropHandler->removeCropItem();
  d->shadowHandler->removeShadowItems();
  d->textHandler->rebuildTextItems();
  d->crossHairHandler->removeCrossHair();

  const auto project = d->project();
  if (!project) return;
  const auto layers = project->layerManager();
  const auto settings = layers->currentForegroundSettings();
  const int toolset = project->currentToolset();
  // The selected text is passed on in each toolset, but marked as selected only in the text
  // toolset.
  if (settings) d->textHandler->selectTextItem(settings->textList().currentSelectedTextIndex(), toolset == Text);

  // Filled in by the toolsets that place a layer; a null id at the end means there are no layer
  // handles to add.
  std::shared_ptr<app::ImageLayer> layer;
  QUuid id;
  bool visible = false;
  const auto list = layers->imageLayerList();
  switch (toolset) {
  case Key:
    d->cropHandler->addCropItem();
    break;
  case Masks:
    if (settings) {
      const QUuid mask = settings->maskList().currentSelectedMaskIndex();
      // Without a selected mask there are no items to show, but the mask mode below is still set,
      // so that a new mask can be drawn.
      if (!mask.isNull()) {
        d->maskHandler->addMaskItems(mask);
        d->maskHandler->updateMaskItems();
      }
      d->maskHandler->setMaskMode(settings->maskList().currentMaskMode());
    }
    break;
  case Filters:
    if (project->currentLayerType() != LayerTypeBackground && !layers->currentForegroundId().isNull() && settings) {
      std::shared_ptr<app::AbstractFilterItem> shadow;
      // item() answers 0 when it has filled in `shadow`.
      if (settings->filterList().item(kShadowCastFilterType, shadow) == 0 && shadow) {
        d->shadowHandler->addShadowItems();
        // The items are added even when the filter is off and are merely hidden, so switching the
        // filter needs only a change of visibility.
        d->shadowHandler->setShadowItemsVisible(shadow->isEnabled());
      }
    }
    break;
  case Position:
    // The background and the foreground are placed by the same handles; which of them is meant
    // depends on the project's current layer type.
    if (project->currentLayerType() == LayerTypeBackground) {
      layer = layers->currentBackgroundLayer();
      if (!layer) return;
      id = layer->id();
      visible = list->isGlobalBackgroundEnabled();
    } else {
      if (layers->currentForegroundId().isNull()) return;
      layer = layers->foregroundLayer(layers->currentForegroundId());
      id = list->foregroundId();
      visible = layers->foregroundLayerList()->isEnabled();
    }
    break;
  case Layers:
    id = list->currentSelectedLayer();
    if (id.isNull()) return;
    layer = layers->imageLayer(id);
    // A fit other than "none" or a disabled layer hides the handles but does not keep them from
    // being added, so a later change of the fit can show them without a rebuild.
    visible = layer && layer->isEnabled() && fitAllowsItems(layers->layerSettings(id));
    break;
  case Overlay:
    layer = layers->overlayLayer();
    if (!layer) return;
    id = layer->id();
    visible = layer->isEnabled() && fitAllowsItems(layers->currentLayerSettings(LayerTypeOverlay));
    break;
  default:
    break;
  }
  // Layers whose image does not validate get no handles. Visibility is set after the items are
  // added, as it acts on items that exist.
  if (!id.isNull() && layer && layer->validateImage() == 0) {
    d->layerHandler->addLayerItems(id);
    d->layerHandler->setLayerItemsVisible(visible);
    d->layerHandler->updateLayerItems();
  }
}

// Covers masks and texts only; the handles of layers come through the layer image notification or
// a full rebuild of the tool items.
void CanvasView::inserted(const Notification& n) {
  if (n.type == DataTypeMask) d->maskHandler->addMaskItems(n.id);
  else if (n.type == DataTypeTextItem) d->textHandler->addTextItem(n.id);
}

// Runs while the layer is still in the project, because the lookups by id below need it. An id
// that is not found is passed over.
void CanvasView::aboutToRemove(const Notification& n) {
  const auto m = d->lockedModel();
  const auto project = d->project();
  if (!m || !project || !m->document()) return;
  app::RenderProcessor* processor = m->document()->renderProcessor().get();
  if (!processor) return;
  const auto layers = project->layerManager();
  // Every removed layer's own buffers go, whether or not it is the one on
  // show: a photo removed from the list must not keep its memory.
  switch (n.type) {
  case DataTypeForegroundLayer:
    if (!layers->foregroundLayer(n.id)) break;
    // The keyed, shadow and spill images belong to the photo on show; another
    // photo gives back only what is its own (source, transform, result),
    // which is what the per-layer removal of a background drops.
    processor->removeLayer(n.id, n.id == layers->currentForegroundId() ? LayerTypeForeground : LayerTypeBackground);
    break;
  case DataTypeBackgroundLayer:
    if (layers->imageLayer(n.id)) processor->removeLayer(n.id, LayerTypeBackground);
    break;
  case DataTypeOverlayLayer:
    if (layers->imageLayer(n.id)) processor->removeLayer(n.id, LayerTypeOverlay);
    break;
  case DataTypeImageLayer:
    if (layers->imageLayer(n.id)) processor->removeLayer(n.id, LayerTypeImage);
    break;
  default:
    break;
  }
}

// Only texts are handled here; a removed mask arrives in notified under its own field.
void CanvasView::removed(const Notification& n) {
  if (n.type == DataTypeTextItem) d->textHandler->removeTextItem(n.id);
}

void CanvasView::removeFinished(const Notification& n) {
  if (n.type == DataTypeForegroundLayer) {
    d->navigation->refresh();
    // Announced before the list lets go of the photo: when no other photo
    // was made current meanwhile, the texts must not keep its name.
    d->textHandler->rebuildTextItems(n.id);
  } else if (n.type == DataTypeBackgroundLayer) {
    d->navigation->refresh();
  }
}

void CanvasView::switchMatteView(int colorType) {
  const auto m = d->lockedModel();
  if (!m || !m->document()) return;
  if (app::RenderProcessor* processor = m->document()->renderProcessor().get()) {
    processor->setForegroundAlphaView(colorType == app::CanvasColorForegroundAlpha);
  }
  // The texts are items drawn over the picture, so they would cover the matte if they stayed
  // visible in the alpha view.
  d->textHandler->setTextItemsVisible(colorType != app::CanvasColorForegroundAlpha);
  postMatteRequests();
}

// Makes everything that depends on how the matte is shown: the composite and masks are marked
// stale, then the foreground and the final composite are asked for. Shared by the alpha view and
// the colour pick mode, which set different flags on the processor beforehand.
void CanvasView::postMatteRequests() {
  const auto m = d->lockedModel();
  if (!m) return;
  m->notifyCompositeInvalid();
  m->notifyAlphaMasksInvalid(QUuid());
  m->notifyForegroundRenderChanged(CacheTypeInterim);
  m->notifyCompositeRenderChanged(CacheTypeFinal);
}

// Takes a list of decoded photos and loads each into its layer: kind 0 is a background, kind 1 a
// foreground. For each photo it picks one of three sources, namely a kept source that still fits,
// plain pixels, or a full picture, and a failure skips that photo only. The fits, renders and tool
// items are refreshed once, after the whole batch.
void CanvasView::loadDecodedPhotos(const QVariant& value) {
  const auto m = d->lockedModel();
  const auto project = d->project();
  if (!m || !project || !m->document()) return;
  const std::shared_ptr<MtrDocument>& document = m->document();
  app::RenderProcessor* processor = document->renderProcessor().get();
  const auto layers = project->layerManager();
  const auto profiles = document->colorProfileManager();
  for (const QVariant& entry : value.toList()) {
    app::BatchImageData data = notificationValue<app::BatchImageData>(entry);
    // Entries with another result are passed over in silence, and their layers keep what they had.
    if (data.result != 1000) continue;
    if (data.kind != 0 && data.kind != 1) {
      // One entry of a kind this program does not know must not cost the
      // user the other photos of the batch.
      qDebug() << "Skipping a decoded photo of unknown kind" << data.kind << data.path;
      continue;
    }
    // How a foreground's source is made now: a kept source made otherwise
    // is not this one, and one built now is kept under it.
    const QByteArray variant =
        processor && data.kind == 1 ? app::foregroundSourceVariant(profiles.get(), *processor) : QByteArray();
    // An empty variant, as for a background or without a processor, never counts as a match, even
    // against an equally empty one in the data.
    const bool reuse = !data.kept.isEmpty() && !variant.isEmpty() && data.sourceVariant == variant;
    // When the decode here succeeds, data.image is filled and the entry goes on as a freshly
    // decoded photo.
    if (!data.kept.isEmpty() && !reuse &&
        app::loadPhoto(data.path, data.image, profiles && profiles->isEnabled()) != app::kIoSuccess) {
      // The colour settings changed since the request found the source;
      // the file is decoded here instead, or the photo stays as it was.
      continue;
    }
    const bool managed = profiles && profiles->isEnabled();
    // A photo decoded to its pixels alone gets the picture its decode would
    // have made beside them when it needs one after all: the colour settings
    // changed since the request and now convert it, or the pipeline takes
    // another pixel format.
    if (!reuse && !data.image.isValid() && data.pixels.image &&
        (!processor || processor->pixelFormat() != data.pixels.image->format() ||
         (managed && app::profilesMayConvert(data.embeddedProfile.length() != 0 ? data.embeddedProfile
                                                                                 : app::sRgbProfileBlob(),
                                             profiles->workspaceProfile())))) {
      // Building the picture can throw, for example for want of memory; the exception is caught
      // inside the loop so that the rest of the batch still loads.
      try {
        data.image = app::pictureOfPixels(*data.pixels.image, data.embeddedProfile);
      } catch (const std::exception& e) {
        qDebug() << "No picture for" << data.path << e.what();
        continue;
      }
    }
    // Decided after the step above: if there is still no picture, none was needed and the
    // processor can take the pixels as they are.
    const bool pixelsOnly = !reuse && !data.image.isValid();
    // The decode's own pixels are those of the photo before a conversion;
    // a photo already in the workspace (sRGB's, or without a profile of its
    // own, in the built-in workspace) keeps them.
    if (!reuse && !pixelsOnly && managed &&
        app::transformMagickImage(data.image, profiles->workspaceProfile(), profiles->renderIntent())) {
      data.pixels = app::PhotoPixels();
    }
    // Answers 0 on success. It uses the processor without a test, so both callers check the
    // pointer first.
    const auto load = [&](const std::shared_ptr<app::ImageLayer>& layer) {
      return pixelsOnly ? processor->loadLayerPixels(layer, data.pixels, data.embeddedProfile)
                        : processor->loadLayerImage(layer, data.image, &data.pixels);
    };
    if (data.kind == 0) {
      // Of which version of its file, as for a photo: a picture drawn with
      // it is kept only while the file is that version.
      if (processor && load(layers->imageLayer(data.layerId)) == 0) {
        processor->noteSourceFile(data.layerId, data.stamp.file);
      }
      // Sent whether or not the load succeeded.
      m->notifyLayerRenderChanged(RenderLayerData(LayerTypeBackground, 2, CacheTypeInterim));
    } else {
      const auto foreground = layers->foregroundLayer(data.layerId);
      // Which version of the file the pixels are of (the stamp was taken
      // before the decode): the output reads a file written since from the
      // file instead.
      if (processor && reuse) {
        // A reused source is not put back into the store below; only newly made ones are.
        if (processor->loadForegroundSource(foreground, data.kept) == 0) {
          processor->noteSourceFile(data.layerId, data.stamp.file);
        }
      } else if (processor && load(foreground) == 0) {
        processor->noteSourceFile(data.layerId, data.stamp.file);
        // The settings may have changed between the request and now. The photo is then loaded all
        // the same, but its source is not kept, since its variant no longer describes it.
        if (data.sourceVariant == variant) {
          // Kept for a switch back to this photo, under the file as it was
          // before its decode.
          app::KeptPhotoSource kept;
          // Read back from the processor, so this has to follow a successful load.
          kept.source = processor->layerSource(data.layerId);
          kept.detectedBackdrop = foreground->detectedBackdrop();
          kept.detectedKeyColor = foreground->detectedKeyColor();
          app::RecentPhotoSources::instance().keep(data.stamp, variant, kept);
        }
      }
      if (document->signalSlotController()) emit document->signalSlotController()->SignalUpdateAutoKeyGenerated();
      m->notifyLayerRenderChanged(RenderLayerData(LayerTypeForeground, 2, CacheTypeInterim));
    }
  }
  // The new images may differ in size from the old ones, so the fits are renewed before the
  // renders are asked for.
  m->notifyOverlayFitChanged(CacheTypeFinal, false);
  m->notifyAllLayersFitChanged(CacheTypeFinal, false);
  m->notifyForegroundRenderChanged(CacheTypeInterim);
  m->notifyAlphaMasksInvalid(QUuid());
  m->notifyCompositeRenderChanged(CacheTypeFinal);
  if (document->signalSlotController()) emit document->signalSlotController()->SignalEnableExportButtons(true);
  // Comes last because handles are added only for layers whose image validates, which the loads
  // above may just have made true.
  updateToolItems();
}

// Works in two stages. The first switch deals with application, layer, mask and text notifications
// and returns; only document notifications break out of it and reach the second switch, so a field
// there is never mistaken for the same field of another type.
void CanvasView::notified(const Notification& n) {
  // An int, because some of the fields handled here are local constants and not names of
  // DataField.
  const int field = int(n.field);
  switch (n.type) {
  case DataTypeApplication:
    switch (field) {
    case DataFieldCurrentLayerType: updateToolItems(); break;
    case DataFieldProjectOpened:
      d->colorWidget->refresh();
      d->downsampleWidget->refresh();
      d->zoomWidget->refresh();
      d->navigation->refresh();
      updateToolItems();
      break;
    // Removes the texts too and builds nothing in return, unlike updateToolItems, which would put
    // the texts back.
    case DataFieldClearViews:
      d->layerHandler->removeLayerItems();
      d->maskHandler->removeMaskItems();
      d->cropHandler->removeCropItem();
      d->shadowHandler->removeShadowItems();
      d->textHandler->removeAllTextItems();
      break;
    case DataFieldMonitorProfile:
      if (const auto m = d->lockedModel()) {
        // Another display profile changes how colours are shown but not the masks, so those are
        // not marked stale.
        m->notifyForegroundRenderChanged(CacheTypeInterim);
        m->notifyCompositeRenderChanged(CacheTypeFinal);
      }
      break;
    default: break;
    }
    return;
  case DataTypeForegroundLayer:
  case DataTypeBackgroundLayer: {
    const auto project = d->project();
    switch (field) {
    case DataFieldUniqueSettings:
      if (n.type != DataTypeForegroundLayer) break;
      // Falls through so that a change to the photo's own settings also refreshes the navigation,
      // but there only when it concerns the current photo.
      updateToolItems();
      [[fallthrough]];
    case DataFieldBatched:
      if (n.type == DataTypeForegroundLayer && project &&
          n.id == project->layerManager()->currentForegroundId()) {
        d->navigation->refresh();
      }
      break;
    case DataFieldLayerEnabled:
    case DataFieldCurrentLayer:
      d->navigation->refresh();
      // Handles for placing the foreground or background exist only in this toolset, so in others
      // a rebuild would gain nothing.
      if (project && project->currentToolset() == Position) updateToolItems();
      break;
    case kFieldNavigationData:
      d->navigation->setNavigationData(n.type, notificationValue<CanvasNavigationData>(n.value));
      break;
    default: break;
    }
    return;
  }
  case DataTypeOverlayLayer:
    if (field == DataFieldLayerEnabled) {
      const auto project = d->project();
      if (project && project->currentToolset() == Overlay) updateToolItems();
    }
    return;
  case DataTypeMask:
    switch (field) {
    case DataFieldMasksCleared: d->maskHandler->removeMaskItems(); break;
    case DataFieldHandlesStraight: d->maskHandler->makeSelectedHandlesStraight(); break;
    case DataFieldHandlesCurved: d->maskHandler->makeSelectedHandlesCurved(); break;
    case DataFieldHandlesDeleted: d->maskHandler->deleteSelectedHandles(); break;
    case DataFieldMaskMode: d->maskHandler->setMaskMode(notificationValue<app::MaskMode>(n.value)); break;
    case DataFieldMaskEnabled: d->maskHandler->setMaskItemsVisible(n.value.toBool()); break;
    case DataFieldMaskInverted: d->maskHandler->setInverted(n.value.toBool()); break;
    case DataFieldMaskOpen: d->maskHandler->setClosed(n.value.toBool()); break;
    case DataFieldMaskRemoveAlpha: d->maskHandler->setRemove(n.value.toBool()); break;
    case DataFieldMaskFeather: d->maskHandler->setFeather(n.value.toInt()); break;
    case DataFieldMaskRemoved:
      // Frees the mask's alpha image in the processor; the items on the canvas are left alone.
      if (const auto m = d->lockedModel(); m && m->document() && m->document()->renderProcessor()) {
        m->document()->renderProcessor()->removeAlphaMask(n.id);
      }
      break;
    default: break;
    }
    return;
  case DataTypeTextItem:
    switch (field) {
    case DataFieldTextItemsCleared: d->textHandler->removeAllTextItems(); break;
    case DataFieldTextSelection: d->textHandler->selectTextItem(n.id, n.value.toBool()); break;
    case DataFieldTextEnabled: d->textHandler->setTextItemEnabled(n.id, n.value.toBool()); break;
    case DataFieldTextOrder: d->textHandler->restackTextItems(); break;
    case DataFieldTextAlignment:
      d->textHandler->setAlignment(n.id, n.value.value<Qt::Alignment>());
      break;
    case DataFieldTextColor: d->textHandler->setColor(n.id, n.value.value<QColor>()); break;
    case DataFieldTextFont: d->textHandler->setFont(n.id, n.value.value<QFont>()); break;
    case DataFieldTextOpacity: d->textHandler->setOpacity(n.id, n.value.toDouble()); break;
    case DataFieldTextString: d->textHandler->setText(n.id, n.value.toByteArray()); break;
    // The value is not passed on; the handler is only told which text to update.
    case DataFieldTextAngle: d->textHandler->updateTextItem(n.id); break;
    default: break;
    }
    return;
  case DataTypeDocument:
    break;
  default:
    return;
  }

  switch (field) {
  case DataFieldLayerImage: d->layerHandler->addLayerItems(n.id); break;
  case DataFieldLayerTransform: d->layerHandler->updateLayerItems(); break;
  case DataFieldTextTransform: d->textHandler->updateTextItem(n.id); break;
  case DataFieldCanvasColorView: switchMatteView(notificationValue<app::CanvasColorType>(n.value)); break;
  case DataFieldDownsampleLevel:
    if (const auto m = d->lockedModel(); m && m->document()) {
      if (m->document()->renderProcessor()) {
        // The factor has to be set before the request below, whose render is to use it. Only the
        // composite is asked for.
        m->document()->renderProcessor()->setDownsampleFactor(
            notificationValue<orv::image::OvDownsampleFactor>(n.value));
      }
      m->notifyCompositeRenderChanged(CacheTypeFinal);
    }
    break;
  case DataFieldLoadLayerImage: loadDecodedPhotos(n.value); break;
  case DataFieldCanvasZoom:
    // Reached for any change of zoom posted under this field, the wheel's included, so whoever
    // sets the scale needs only to post it to get the control and the items in step.
    d->zoomWidget->refresh();
    updateAllItems();
    break;
  case DataFieldCropSide: d->cropHandler->showCropSide(notificationValue<ActiveCropSide>(n.value)); break;
  case DataFieldShadowCastShape: d->shadowHandler->applyShapePreset(n.value.toInt()); break;
  case DataFieldFilterSwitched: d->shadowHandler->setShadowItemsVisible(n.value.toBool()); break;
  case kFieldCrossHair: d->crossHairHandler->showCrossHair(n.value.toPointF()); break;
  case DataFieldLayerFit: d->layerHandler->setLayerItemsVisible(n.value.toBool()); break;
  case DataFieldImageLayersRemoved: d->layerHandler->removeLayerItems(); break;
  case DataFieldColorPickMode:
    if (const auto m = d->lockedModel(); m && m->document()) {
      // The processor learns the mode first, then the matte is requested again so that the picture
      // matches it.
      if (m->document()->renderProcessor()) m->document()->renderProcessor()->setPickMode(n.value.toBool());
      postMatteRequests();
    }
    break;
  case DataFieldRedEyeMarkers:
  // Both notifications end in the same clearing of the eyes marked by hand.
  case DataFieldRedEyeMarkersCleared: d->redEyeHandler->clearManualEyes(); break;
  case kFieldRedEyeManual: d->redEyeHandler->setActive(n.value.toBool()); break;
  default: break;
  }
}

}  // namespace mtr::ui::common
