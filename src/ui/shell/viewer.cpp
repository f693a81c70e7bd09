/*
 * Builds the canvas view and its scene over the dashboard's model, then turns window-system
 * notifications into calls on the view. Changes to the model's own records reach the view and the
 * scene through their setModel subscriptions, while notified handles only the window's records.
 * Either owner pointer may be null: without a dashboard there is no model, so neither child
 * subscribes and no render change is announced.
 */
#include "ui/shell/viewer.h"

#include <QBoxLayout>

#include "ui/model/renderlayerdata.h"
#include "ui/canvas/canvasscene.h"
#include "ui/canvas/canvasview.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"
#include "ui/model/projectmetatypes.h"
#include "ui/panels/mtrdashboard.h"

namespace mtr::ui {

using namespace common;

namespace {
// Observer flag: the scene joins the throttled list.
constexpr int kThrottledObserver = 1;
}  // namespace

struct Viewer::ViewerImpl {
  int mode = app::ProjectModeFile;
  std::shared_ptr<MattoraModel> model;
  CanvasView* view = nullptr;
  CanvasScene* scene = nullptr;
};

Viewer::Viewer(const WindowOwner& owner, QWidget* parent) : QWidget(parent), d(std::make_unique<ViewerImpl>()) {
  d->model = owner.dashboard ? owner.dashboard->model() : nullptr;
  const std::shared_ptr<MtrDocument> document = owner.windowSystem ? owner.windowSystem->document() : nullptr;
  d->view = new CanvasView(d->model, this);
  d->scene = new CanvasScene(document, this);
  if (d->model) {
    // The view follows every change at once; the scene renders, so it may
    // skip records that arrive faster than it can draw.
    d->view->setModel(d->model, {DataTypeApplication, DataTypeDocument, DataTypeForegroundLayer,
                                 DataTypeBackgroundLayer, DataTypeOverlayLayer, DataTypeImageLayer, DataTypeMask,
                                 DataTypeTextItem});
    d->scene->setModel(d->model,
                       {DataTypeApplication, DataTypeDocument, DataTypeForegroundLayer, DataTypeBackgroundLayer,
                        DataTypeOverlayLayer, DataTypeImageLayer},
                       kThrottledObserver);
  }
  d->view->setScene(d->scene);
  setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(d->view);
}

// QWidget deletes the view and the scene only after d is gone, so both are detached here, while
// the model is still held.
Viewer::~Viewer() {
  d->view->setModel(nullptr);
  d->scene->setModel(nullptr);
}

CanvasView* Viewer::view() const { return d->view; }

CanvasScene* Viewer::scene() const { return d->scene; }

void Viewer::notified(const Notification& n) {
  if (n.type != DataTypeWindowSystem) return;
  switch (n.field) {
    case DataFieldToolset:
      d->view->updateToolItems();
      break;
    case DataFieldToolsetPosition:
      // The fit comes first, so the tool items are updated with the new scale already in place.
      d->view->scaleToFit();
      d->view->updateToolItems();
      if (d->model) d->model->notifyCompositeRenderChanged(CacheTypeFinal);
      break;
    case DataFieldViewerControlsPosition:
      d->view->layoutControls();
      d->view->updateToolItems();
      if (d->model) d->model->notifyCompositeRenderChanged(CacheTypeFinal);
      break;
    case DataFieldProjectMode: {
      const int mode = n.value.value<app::MtrProjectMode>();
      // The starting mode is ProjectModeFile, so a first notification carrying that same mode does
      // not reach the view.
      if (mode != d->mode) {
        d->mode = mode;
        d->view->setApplicationMode(mode);
      }
      break;
    }
    default:
      break;
  }
}

// The layout's zero margins let the view cover the whole widget, so nothing is drawn here.
void Viewer::paintEvent(QPaintEvent*) {}

}  // namespace mtr::ui
