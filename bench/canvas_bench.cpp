// The canvas on a 24-megapixel studio photo over a 24-megapixel background
// in a 1920 x 1080 view: one interim step of a drag of the foreground (its
// placement stale, a render request at the preview level, the background
// pass that renders and draws), the release render at full resolution, and
// a repaint without a render. Needs a QApplication: run it on its own
// (--benchmark_filter=Canvas) when another benchmark made a plain GUI
// application first.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>

#include <Magick++.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/files/imagefiles.h"
#include "app/project/canvas.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/imagelayer.h"
#include "app/project/imagelayerlist.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "app/render/renderprocessor.h"
#include "benchsupport.h"
#include "greenscreen.h"
#include "ui/canvas/canvasscene.h"
#include "ui/canvas/canvasview.h"
#include "ui/canvas/layergraphicsitems.h"
#include "ui/canvas/layeritemshandler.h"
#include "ui/model/projectmetatypes.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"
#include "widgetapplication.h"

namespace orv::bench {
namespace {

using namespace mtr;

constexpr int kPhotoWidth = 6000;
constexpr int kPhotoHeight = 4000;
constexpr int kViewWidth = 1920;
constexpr int kViewHeight = 1080;

QString writeCanvasPhoto(const QTemporaryDir& dir, const char* name, Magick::Image image) {
  const QString path = dir.filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
  if (app::writeImageFile(path, image) != app::kIoSuccess) std::abort();
  return path;
}

struct CanvasFixture {
  QTemporaryDir dir;
  std::shared_ptr<ui::common::MtrDocument> document = std::make_shared<ui::common::MtrDocument>();
  std::shared_ptr<ui::common::MattoraModel> model;
  std::shared_ptr<app::ForegroundImageLayer> fg;
  std::unique_ptr<ui::common::CanvasView> view;
  ui::common::CanvasScene* scene = nullptr;
  QImage target{kViewWidth, kViewHeight, QImage::Format_ARGB32_Premultiplied};

  CanvasFixture() {
    app::initializeMagick();
    GreenScreen& studio = greenScreen(kPhotoWidth, kPhotoHeight);
    const QString fgPath = writeCanvasPhoto(dir, "studio", Magick::Image(kPhotoWidth, kPhotoHeight, "BGRA",
                                                                    Magick::CharPixel, studio.photo.data()));
    std::vector<image::uchar> beach(std::size_t(kPhotoWidth) * kPhotoHeight * 4);
    for (std::size_t i = 0; i < beach.size(); i += 4) {
      beach[i] = 190;
      beach[i + 1] = 140;
      beach[i + 2] = 70;
      beach[i + 3] = 255;
    }
    const QString bgPath = writeCanvasPhoto(dir, "beach", Magick::Image(kPhotoWidth, kPhotoHeight, "BGRA",
                                                                   Magick::CharPixel, beach.data()));
    int result = -1;
    auto project = std::make_shared<app::Project>(&result);
    if (result != 0) std::abort();
    app::Canvas& canvas = project->canvas();
    canvas.setCanvasDimensionType(3);
    canvas.setSize(kPhotoWidth, kPhotoHeight);
    canvas.setActualSize(kPhotoWidth, kPhotoHeight);
    project->setDownsampleFactor(3);
    const auto layers = project->layerManager();
    fg = std::make_shared<app::ForegroundImageLayer>(QStringLiteral("studio"), fgPath);
    fg->setSize(QSize(kPhotoWidth, kPhotoHeight));
    if (layers->addForegroundLayer(fg) != 0) std::abort();
    layers->setCurrentForegroundId(fg->id());
    auto bg = std::make_shared<app::ImageLayer>(app::kBackgroundLayer, QStringLiteral("beach"), bgPath);
    bg->setSize(QSize(kPhotoWidth, kPhotoHeight));
    if (layers->addImageLayer(bg) != 0) std::abort();
    layers->imageLayerList()->setGlobalBackgroundId(bg->id());
    layers->imageLayerList()->setGlobalBackgroundEnabled(true);
    document->setProject(project);
    document->setRenderProcessor(
        std::make_shared<app::RenderProcessor>(project, 1, QRect(0, 0, kViewWidth, kViewHeight), QString()));
    for (const std::shared_ptr<app::ImageLayer>& layer : {std::shared_ptr<app::ImageLayer>(fg), bg}) {
      Magick::Image decoded;
      if (app::loadPhoto(layer->path(), decoded) != app::kIoSuccess) std::abort();
      if (document->renderProcessor()->loadLayerImage(layer, decoded) != 0) std::abort();
    }

    model = std::make_shared<ui::common::MattoraModel>(document);
    view = std::make_unique<ui::common::CanvasView>(model);
    scene = new ui::common::CanvasScene(document, view.get());
    view->setScene(scene);
    using namespace ui::common;
    view->setModel(model, {DataTypeApplication, DataTypeDocument, DataTypeForegroundLayer, DataTypeBackgroundLayer});
    scene->setModel(model, {DataTypeApplication, DataTypeDocument, DataTypeForegroundLayer, DataTypeBackgroundLayer},
                    NotificationModel::kThrottled);
    view->resize(kViewWidth, kViewHeight);
    view->show();
    // The fit runs once the size has held still.
    while (!scene->isReady()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // The photo's first keys, at full size and at the preview level, are
    // made on the canvas's worker; the steps measured key in the paint, as
    // an edit of the photo on show does.
    paintSettled();
    model->notifyLayerRenderChanged(RenderLayerData(LayerTypeForeground, 2, CacheTypeInterim));
    model->notifyLayerRenderUpdated(RenderLayerData(LayerTypeForeground, 2, CacheTypeInterim));
    paintSettled();
  }

  void paint() {
    QPainter painter(&target);
    scene->render(&painter, QRectF(target.rect()), scene->sceneRect());
  }

  // Paints until the canvas shows what was asked for: a key made on the
  // worker is drawn by the paint after its arrival.
  void paintSettled() {
    paint();
    while (scene->pendingRequest() != 1) {
      if (scene->isKeying()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
      } else {
        paint();
      }
    }
  }

  void step(int cacheType) {
    using namespace ui::common;
    model->notifyLayerRenderChanged(RenderLayerData(LayerTypeForeground, 2, cacheType));
    model->notifyLayerRenderUpdated(RenderLayerData(LayerTypeForeground, 2, cacheType));
    paint();
  }
};

CanvasFixture* canvasFixture(benchmark::State& state) {
  if (!ensureWidgetApplication()) {
    state.SkipWithError("needs a QApplication; run the canvas benchmarks on their own");
    return nullptr;
  }
  // Kept for the run and never destroyed: its widgets must not outlive the
  // application among the static destructors.
  static CanvasFixture* instance = new CanvasFixture;
  return instance;
}

void BM_CanvasDragStep(benchmark::State& state) {
  CanvasFixture* f = canvasFixture(state);
  if (!f) return;
  for (auto _ : state) f->step(ui::common::CacheTypeInterim);
}
BENCHMARK(BM_CanvasDragStep)->Apply(realTime);

void BM_CanvasReleaseRender(benchmark::State& state) {
  CanvasFixture* f = canvasFixture(state);
  if (!f) return;
  for (auto _ : state) f->step(ui::common::CacheTypeFinal);
}
BENCHMARK(BM_CanvasReleaseRender)->Apply(realTime)->Iterations(3);

void BM_CanvasRepaint(benchmark::State& state) {
  CanvasFixture* f = canvasFixture(state);
  if (!f) return;
  for (auto _ : state) f->paint();
}
BENCHMARK(BM_CanvasRepaint)->Apply(realTime);

// One step of dragging the photo's frame on the Position toolset: the
// handler writes the placement and posts, the frame follows, the photo
// re-renders at the preview level and the view is drawn.
void BM_CanvasLayerItemDragStep(benchmark::State& state) {
  CanvasFixture* f = canvasFixture(state);
  if (!f) return;
  using namespace ui::common;
  f->document->project()->setCurrentToolset(app::ToolsetPosition);
  f->document->project()->setCurrentLayerType(LayerTypeForeground);
  f->view->updateToolItems();
  LayerItemsHandler* handler = f->view->layerItemsHandler();
  if (!handler->quadItem()) {
    state.SkipWithError("no layer frame on the Position toolset");
    return;
  }
  const QPointF start(kViewWidth / 2.0, kViewHeight / 2.0);
  QMouseEvent press(QEvent::MouseButtonPress, start, start, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  handler->mousePress(handler->quadItem(), &press);
  int offset = 0;
  for (auto _ : state) {
    offset = (offset + 7) % 200;
    const QPointF at = start + QPointF(offset, offset / 2);
    QMouseEvent move(QEvent::MouseMove, at, at, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    handler->mouseMove(&move);
    f->paint();
  }
  QMouseEvent release(QEvent::MouseButtonRelease, start, start, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  handler->mouseRelease(&release);
  f->document->project()->setCurrentToolset(app::ToolsetKey);
  f->view->updateToolItems();
}
BENCHMARK(BM_CanvasLayerItemDragStep)->Apply(realTime);

}  // namespace
}  // namespace orv::bench
