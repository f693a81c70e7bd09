// An effect panel's edit to the painted canvas: the auto chroma key's Gain
// dragged (one interim value, the preview level) and released (the final
// value, full resolution), over the real canvas scene with a 6000 x 4000
// studio photo.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QGraphicsView>
#include <QPainter>
#include <QTemporaryDir>

#include <Magick++.h>

#include <memory>

#include "app/files/imagefiles.h"
#include "app/items/autochromakeyitem.h"
#include "app/items/keylist.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/foregroundimagelayersettings.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "app/render/renderprocessor.h"
#include "greenscreen.h"
#include "widgetapplication.h"
#include "ui/canvas/canvasscene.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"
#include "ui/panels/effects/autochromakeywidget.h"
#include "ui/widgets/doublespinslider.h"

namespace {

using namespace mtr;
using namespace mtr::ui::common;

constexpr int kPanelViewWidth = 1500;
constexpr int kPanelViewHeight = 1000;

// The Edit screen's road for one photo: document, model, scene in a shown
// view, and the key panel over the photo's auto chroma key.
struct LiveCanvas {
  explicit LiveCanvas(int width, int height) {
    orv::bench::ensureWidgetApplication();
    int result = -1;
    project = std::make_shared<app::Project>(&result);
    project->canvas().setSize(width, height);
    auto& photo = orv::bench::greenScreen(width, height);
    Magick::Image image(unsigned(width), unsigned(height), "BGRA", Magick::CharPixel, photo.photo.data());
    foreground = std::make_shared<app::ForegroundImageLayer>(QStringLiteral("studio"), QStringLiteral("studio.png"));
    foreground->setSize(QSize(width, height));
    project->layerManager()->addForegroundLayer(foreground);
    project->layerManager()->setCurrentForegroundId(foreground->id());
    processor = std::make_shared<app::RenderProcessor>(project, 1, QRect(0, 0, kPanelViewWidth, kPanelViewHeight), QString());
    processor->loadLayerImage(foreground, image);
    document = std::make_shared<MtrDocument>();
    document->setProject(project);
    document->setRenderProcessor(processor);
    model = std::make_shared<MattoraModel>(document);
    model->setClock([this] { return now; });
    scene = std::make_unique<CanvasScene>(document);
    scene->setSceneRect(0, 0, kPanelViewWidth, kPanelViewHeight);
    scene->setModel(model, {DataTypeDocument}, NotificationModel::kThrottled);
    view = std::make_unique<QGraphicsView>(scene.get());
    view->resize(kPanelViewWidth, kPanelViewHeight);
    view->show();
    while (!scene->isReady()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    for (const auto& item : foreground->settings()->keyList())
      if (auto key = std::dynamic_pointer_cast<app::AutoChromaKeyItem>(item)) key->setEnabled(true), keyItem = key;
    panel = std::make_unique<AutoChromaKeyWidget>(model, keyItem, nullptr);
    gain = qobject_cast<DoubleSpinSlider*>(panel->control(3));
    paint();
  }

  void paint() {
    QPainter painter(&target);
    scene->render(&painter);
  }

  // The next throttle interval: each interim value then reaches the scene.
  void step(double value, CacheType cacheType) {
    now += NotificationModel::kThrottleIntervalMs;
    if (cacheType == CacheTypeFinal) emit gain->SignalInvalidateCache(CacheTypeInterim);
    emit gain->SignalSliderUpdate(value, cacheType);
  }

  qint64 now = 1000;
  std::shared_ptr<app::Project> project;
  std::shared_ptr<app::ForegroundImageLayer> foreground;
  std::shared_ptr<app::RenderProcessor> processor;
  std::shared_ptr<MtrDocument> document;
  std::shared_ptr<MattoraModel> model;
  std::unique_ptr<CanvasScene> scene;
  std::unique_ptr<QGraphicsView> view;
  std::shared_ptr<app::AutoChromaKeyItem> keyItem;
  std::unique_ptr<AutoChromaKeyWidget> panel;
  DoubleSpinSlider* gain = nullptr;
  QImage target{kPanelViewWidth, kPanelViewHeight, QImage::Format_ARGB32_Premultiplied};
};

// Gain steps through 100..200 until the canvas is painted, each step an
// interim (drag) or final (release) value.
void gainStepsToRepaint(benchmark::State& state, CacheType cacheType) {
  LiveCanvas canvas(int(state.range(0)), int(state.range(1)));
  double value = 100;
  for (auto _ : state) {
    value = value >= 200 ? 100 : value + 1;
    canvas.step(value, cacheType);
    canvas.paint();
  }
}

void BM_GainDragToRepaint(benchmark::State& state) { gainStepsToRepaint(state, CacheTypeInterim); }
BENCHMARK(BM_GainDragToRepaint)->Args({6000, 4000})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GainReleaseToRepaint(benchmark::State& state) { gainStepsToRepaint(state, CacheTypeFinal); }
BENCHMARK(BM_GainReleaseToRepaint)->Args({6000, 4000})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
