// What the window's thread spends when an export takes a photo and when an
// automatic export ends, with the photo list of a shoot (20 photos) and of a
// long day's hot folder (2,000):
// - BM_TakePhotoForExport: the copy of the document one photo is taken with
//   (ExportCopy::take), beside BM_TakeWholeDocument, a copy of the whole
//   document through a temporary file (RenderProcessor::detachedCopy) with
//   the colours, as every export job took it before;
// - BM_MakeTakenCopy: the worker's half, the processor made of what was
//   taken;
// - BM_EndAutomaticExport: ~ExportThread on the window's thread once its
//   worker has left after a camera photo, as switching the automatic export
//   off ends it (manual time: that alone is timed). The memory a camera
//   photo's export leaves for the next goes back to the system then.
// The document is the program's start-up project, the photos grainy camera
// JPEGs with EXIF, the one on the canvas decoded into the processor.

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <map>
#include <memory>
#include <vector>

#include "app/color/colorprofilemanager.h"
#include "app/files/imagefiles.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "app/render/renderprocessor.h"
#include "cameraphoto.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"
#include "ui/output/exportcopy.h"
#include "ui/output/exportthread.h"
#include "ui/shell/startup.h"
#include "widgetapplication.h"

namespace {

using mtr::ui::common::ExportCopy;
using mtr::ui::common::ExportJob;
using mtr::ui::common::ExportThread;
using mtr::ui::common::MattoraModel;
using mtr::ui::common::MtrDocument;
namespace app = mtr::app;

// Taking a photo reads none of its pixels: small files serve.
constexpr int kSmallWidth = 1200;
constexpr int kSmallHeight = 800;
constexpr int kCameraWidth = 6000;
constexpr int kCameraHeight = 4000;

// A start-up document whose list holds `rows` photos of the shoot's files,
// the first on the canvas.
struct Shoot {
  QTemporaryDir folder;
  std::shared_ptr<MtrDocument> document = std::make_shared<MtrDocument>();
  std::shared_ptr<MattoraModel> model;
  std::vector<QUuid> photos;
  bool ok = false;

  Shoot(int rows, int width, int height) {
    if (!folder.isValid() || !QDir(folder.path()).mkpath("out")) return;
    if (mtr::ui::common::createStartupProject(*document, app::kOpenProjectFile, QString()) != 0) return;
    // Two files, each listed many times: the list's length is what counts.
    std::vector<QString> files;
    for (int i = 0; i < 2; ++i) {
      files.push_back(folder.filePath(QStringLiteral("shot%1.jpg").arg(i)));
      if (!orv::bench::writeStudioPhoto(files.back(), width, height, std::uint64_t(i) + 1)) return;
    }
    const auto layers = document->project()->layerManager();
    for (int i = 0; i < rows; ++i) {
      auto layer = std::make_shared<app::ForegroundImageLayer>(QStringLiteral("shot%1").arg(i),
                                                               files[std::size_t(i) % files.size()]);
      if (layers->addForegroundLayer(layer) != 0) return;
      photos.push_back(layer->id());
    }
    layers->setCurrentForegroundId(photos.front());
    Magick::Image shown;
    if (app::loadPhoto(files.front(), shown) != app::kIoSuccess) return;
    if (document->renderProcessor()->loadLayerImage(layers->foregroundLayer(photos.front()), shown) != 0) return;
    model = std::make_shared<MattoraModel>(document);
    ok = true;
  }
};

// One per list length and photo size, made once: writing the photos takes
// longer than the benchmarks.
Shoot& shoot(int rows, int width, int height) {
  static std::map<std::pair<int, int>, std::unique_ptr<Shoot>> made;
  std::unique_ptr<Shoot>& one = made[{rows, width}];
  if (!one) one = std::make_unique<Shoot>(rows, width, height);
  return *one;
}

Shoot* readyShoot(benchmark::State& state, int width = kSmallWidth, int height = kSmallHeight) {
  if (!orv::bench::ensureWidgetApplication()) {
    state.SkipWithError("needs a QApplication; run the export-copy benchmarks on their own");
    return nullptr;
  }
  Shoot& s = shoot(int(state.range(0)), width, height);
  if (!s.ok) {
    state.SkipWithError("cannot make the shoot");
    return nullptr;
  }
  return &s;
}

void BM_TakePhotoForExport(benchmark::State& state) {
  Shoot* s = readyShoot(state);
  if (!s) return;
  const auto processor = s->document->renderProcessor();
  const auto colours = s->document->colorProfileManager();
  std::size_t next = 0;
  for (auto _ : state) {
    int result = 0;
    const QUuid photo = s->photos[next++ % s->photos.size()];
    std::shared_ptr<ExportCopy> copy = ExportCopy::take(*processor, colours, {photo}, &result);
    if (!copy) {
      state.SkipWithError("the photo could not be taken");
      break;
    }
    benchmark::DoNotOptimize(copy.get());
  }
}
BENCHMARK(BM_TakePhotoForExport)->ArgName("rows")->Arg(20)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TakeWholeDocument(benchmark::State& state) {
  Shoot* s = readyShoot(state);
  if (!s) return;
  const auto processor = s->document->renderProcessor();
  const auto colours = s->document->colorProfileManager();
  for (auto _ : state) {
    int result = 0;
    std::unique_ptr<app::RenderProcessor> copy = processor->detachedCopy(&result);
    std::shared_ptr<app::ColorProfileManager> taken = colours ? colours->snapshot() : nullptr;
    if (!copy) {
      state.SkipWithError("the document could not be copied");
      break;
    }
    benchmark::DoNotOptimize(copy.get());
    benchmark::DoNotOptimize(taken.get());
  }
}
BENCHMARK(BM_TakeWholeDocument)->ArgName("rows")->Arg(20)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MakeTakenCopy(benchmark::State& state) {
  Shoot* s = readyShoot(state);
  if (!s) return;
  const auto processor = s->document->renderProcessor();
  const auto colours = s->document->colorProfileManager();
  for (auto _ : state) {
    state.PauseTiming();
    int result = 0;
    std::shared_ptr<ExportCopy> copy = ExportCopy::take(*processor, colours, {s->photos.back()}, &result);
    state.ResumeTiming();
    if (!copy || !copy->made(&result)) {
      state.SkipWithError("the copy could not be made");
      break;
    }
    state.PauseTiming();
    copy.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_MakeTakenCopy)->ArgName("rows")->Arg(20)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EndAutomaticExport(benchmark::State& state) {
  Shoot* s = readyShoot(state, kCameraWidth, kCameraHeight);
  if (!s) return;
  const auto layers = s->document->project()->layerManager();
  const QUuid photo = s->photos.back();
  const QString out = s->folder.filePath("out");
  for (auto _ : state) {
    auto thread = std::make_unique<ExportThread>(1, s->model);
    QEventLoop loop;
    bool written = false;
    QObject::connect(thread.get(), &ExportThread::SignalExportCallback, &loop, [&](const QVariant& value) {
      const int type = value.value<ExportThread::CallbackData>().type;
      if (type == ExportThread::JobStarting || !loop.isRunning()) return;
      written = type == ExportThread::TargetWrittenJobDone || type == ExportThread::TargetWrittenWithoutMetadata;
      loop.quit();
    });
    thread->addJob(ExportJob{out, photo, layers->foregroundLayer(photo)->name(), {}});
    thread->startOrWake();
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loop.exec();
    // Switched off: the worker leaves, then the window lets go of the run.
    thread->SlotAbortProcessing();
    thread->wait();
    if (!written) {
      state.SkipWithError("the photo was not exported");
      break;
    }
    QElapsedTimer timer;
    timer.start();
    thread.reset();
    state.SetIterationTime(double(timer.nsecsElapsed()) * 1e-9);
  }
}
BENCHMARK(BM_EndAutomaticExport)
    ->ArgName("rows")
    ->Arg(20)
    ->Arg(2000)
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

}  // namespace
