// Importing a 24-megapixel framing overlay on the Overlay toolset until the
// canvas shows it: decoding, the slot's thumbnail, the hand-over to the
// render pipeline, the fit to the canvas and the re-rendered composite in a
// 1920 x 1080 view. Beside it the bare decode of the same file, the floor
// that any import pays. Needs a QApplication: run it on its own
// (--benchmark_filter=Overlay) when another benchmark made a plain GUI
// application first.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <Magick++.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "app/files/imagefiles.h"
#include "app/project/canvas.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "app/render/renderprocessor.h"
#include "benchsupport.h"
#include "widgetapplication.h"
#include "ui/canvas/canvasscene.h"
#include "ui/canvas/canvasview.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"
#include "ui/model/projectmetatypes.h"
#include "ui/panels/mtrdashboard.h"
#include "ui/panels/overlaycontrols.h"
#include "ui/panels/singleimport.h"

namespace orv::bench {
namespace {

using namespace mtr;

constexpr int kFrameWidth = 6000;
constexpr int kFrameHeight = 4000;
constexpr int kBorder = 300;

// A white frame with a transparent window: what a photographer lays over
// a composite.
QString writeFrame(const QTemporaryDir& dir) {
  std::vector<image::uchar> pixels(std::size_t(kFrameWidth) * kFrameHeight * 4, 255);
  for (int y = kBorder; y < kFrameHeight - kBorder; ++y)
    for (int x = kBorder; x < kFrameWidth - kBorder; ++x) pixels[(std::size_t(y) * kFrameWidth + x) * 4 + 3] = 0;
  const QString path = dir.filePath(QStringLiteral("frame.png"));
  Magick::Image frame(kFrameWidth, kFrameHeight, "BGRA", Magick::CharPixel, pixels.data());
  if (app::writeImageFile(path, frame) != app::kIoSuccess) std::abort();
  return path;
}

struct OverlayFixture {
  QTemporaryDir dir;
  QString framePath;
  std::shared_ptr<ui::common::MtrDocument> document = std::make_shared<ui::common::MtrDocument>();
  std::unique_ptr<ui::common::MtrDashboard> dashboard;
  std::unique_ptr<ui::common::CanvasView> view;
  ui::common::CanvasScene* scene = nullptr;
  ui::common::SingleImport* slot = nullptr;
  QWidget section;
  QImage target{1920, 1080, QImage::Format_ARGB32_Premultiplied};

  OverlayFixture() {
    using namespace ui::common;
    app::initializeMagick();
    framePath = writeFrame(dir);
    int result = -1;
    auto project = std::make_shared<app::Project>(&result);
    if (result != 0) std::abort();
    project->canvas().setCanvasDimensionType(3);
    project->canvas().setSize(kFrameWidth, kFrameHeight);
    project->canvas().setActualSize(kFrameWidth, kFrameHeight);
    project->setCurrentToolset(app::ToolsetOverlay);
    document->setProject(project);
    document->setRenderProcessor(std::make_shared<app::RenderProcessor>(project, 1, target.rect(), QString()));
    dashboard = std::make_unique<MtrDashboard>(document);
    const auto model = dashboard->model();
    view = std::make_unique<CanvasView>(model);
    scene = new CanvasScene(document, view.get());
    view->setScene(scene);
    view->setModel(model, {DataTypeApplication, DataTypeDocument, DataTypeOverlayLayer});
    scene->setModel(model, {DataTypeApplication, DataTypeDocument, DataTypeOverlayLayer}, NotificationModel::kThrottled);
    auto* panel = dynamic_cast<OverlayControls*>(dashboard->controls(app::ToolsetOverlay, &section));
    if (!panel) std::abort();
    slot = panel->imageSlot();
    view->resize(target.size());
    view->show();
    while (!scene->isReady()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }

  void importAndShow() {
    slot->loadImageFile(framePath, QUuid(), true);
    QCoreApplication::processEvents();
    QPainter painter(&target);
    scene->render(&painter, QRectF(target.rect()), scene->sceneRect());
  }
};

OverlayFixture* overlayFixture(benchmark::State& state) {
  if (!ensureWidgetApplication()) {
    state.SkipWithError("needs a QApplication; run the overlay benchmarks on their own");
    return nullptr;
  }
  // Kept for the run and never destroyed: its widgets must not outlive the
  // application among the static destructors.
  static OverlayFixture* instance = new OverlayFixture;
  return instance;
}

void BM_OverlayImportToCanvas(benchmark::State& state) {
  OverlayFixture* f = overlayFixture(state);
  if (!f) return;
  for (auto _ : state) f->importAndShow();
}
BENCHMARK(BM_OverlayImportToCanvas)->Apply(realTime)->Iterations(3);

void BM_OverlayDecodeOnly(benchmark::State& state) {
  OverlayFixture* f = overlayFixture(state);
  if (!f) return;
  for (auto _ : state) {
    Magick::Image decoded;
    if (app::loadPhoto(f->framePath, decoded) != app::kIoSuccess) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(decoded);
  }
}
BENCHMARK(BM_OverlayDecodeOnly)->Apply(realTime)->Iterations(3);

}  // namespace
}  // namespace orv::bench
