// The Layers panel's rebuild when another foreground photo becomes current:
// every plain layer is handed to the renderer again, from the cache of
// decoded layers while its file is unchanged, decoded afresh when it changed.
// Five 6000 x 4000 JPEG layers, beside the bare decoding of the same files.

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <Magick++.h>

#include <memory>
#include <vector>

#include "app/files/imagefiles.h"
#include "app/project/imagelayer.h"
#include "app/project/imagelayerlist.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "app/render/renderprocessor.h"
#include "greenscreen.h"
#include "widgetapplication.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"
#include "ui/model/projectmetatypes.h"
#include "ui/panels/mtrdashboard.h"

namespace {

using namespace mtr;
using namespace mtr::ui::common;

constexpr int kPanelLayers = 5;
constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// Five photo-like JPEG files, written once per run.
struct LayerFiles {
  LayerFiles() {
    orv::bench::ensureWidgetApplication();
    auto& photo = orv::bench::greenScreen(kWidth, kHeight);
    Magick::Image image(unsigned(kWidth), unsigned(kHeight), "BGRA", Magick::CharPixel, photo.photo.data());
    image.quality(90);
    for (int i = 0; i < kPanelLayers; ++i) {
      paths << folder.filePath(QStringLiteral("layer%1.jpg").arg(i));
      image.write(paths.last().toStdString());
    }
  }
  QTemporaryDir folder;
  QStringList paths;
};

LayerFiles& layerFiles() {
  static LayerFiles files;
  return files;
}

// Argument 0: the files are as the project loaded them (its first build of
// the list, before the loop, decoded them); 1: every file was rewritten
// since the last switch (a new modification time), so all five decode again.
void BM_LayersRebuildOnForegroundSwitch(benchmark::State& state) {
  const LayerFiles& files = layerFiles();
  const bool changed = state.range(0) != 0;
  int result = -1;
  auto project = std::make_shared<app::Project>(&result);
  project->canvas().setSize(kWidth, kHeight);
  project->setCurrentToolset(app::ToolsetLayers);
  auto layers = project->layerManager();
  QList<QUuid> order = layers->imageLayerList()->compositeOrder();
  for (const QString& path : files.paths) {
    auto layer = std::make_shared<app::ImageLayer>(app::kPlainImageLayer, path, path);
    layers->addImageLayer(layer);
    order << layer->id();
  }
  layers->setCompositeOrder(order);
  auto document = std::make_shared<MtrDocument>();
  document->setProject(project);
  document->setRenderProcessor(std::make_shared<app::RenderProcessor>(project, 1, QRect(0, 0, 1500, 1000), QString()));
  MtrDashboard dashboard(document);
  QWidget section;
  dashboard.controls(app::ToolsetLayers, &section);
  const auto model = dashboard.model();
  model->notify(Notification(DataTypeForegroundLayer, document->id(), DataFieldCurrentLayer));
  qint64 stamp = QDateTime::currentMSecsSinceEpoch();
  for (auto _ : state) {
    if (changed) {
      state.PauseTiming();
      for (const QString& path : files.paths) {
        QFile file(path);
        stamp += 1000;
        if (!file.open(QIODevice::ReadWrite) ||
            !file.setFileTime(QDateTime::fromMSecsSinceEpoch(stamp), QFileDevice::FileModificationTime)) {
          state.SkipWithError("cannot touch a layer file");
          return;
        }
      }
      state.ResumeTiming();
    }
    model->notify(Notification(DataTypeForegroundLayer, document->id(), DataFieldCurrentLayer));
  }
  state.counters["layers"] = kPanelLayers;
}
BENCHMARK(BM_LayersRebuildOnForegroundSwitch)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// The floor a rebuild cannot go below without keeping decoded layers.
void BM_DecodeFiveLayerFiles(benchmark::State& state) {
  const LayerFiles& files = layerFiles();
  for (auto _ : state) {
    for (const QString& path : files.paths) {
      Magick::Image image;
      benchmark::DoNotOptimize(app::loadPhoto(path, image));
    }
  }
}
BENCHMARK(BM_DecodeFiveLayerFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
