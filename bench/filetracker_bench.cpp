// The changed-files check the main window runs when the application loses
// and regains the focus: recording the identity of every layer's file and
// comparing them, over a project of 500 foreground photos of 6000 x 4000
// JPEGs in a shoot folder. Each photo is a file of its own (the path, stat
// and digest work is real); their content is a flat frame, so the folder
// stays small: 500 camera files would take gigabytes.

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <Magick++.h>

#include <cstdlib>
#include <memory>

#include "app/files/imagefiles.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "ui/base/fileidentity.h"

namespace {

using namespace mtr::app;
using mtr::ui::common::FileStateTracker;

constexpr int kTrackedPhotos = 500;

struct ShootFixture {
  QTemporaryDir dir;
  std::shared_ptr<Project> project;

  ShootFixture() {
    initializeMagick();
    int result = -1;
    project = std::make_shared<Project>(&result);
    if (result != 0 || !dir.isValid()) std::abort();
    Magick::Image frame(Magick::Geometry(6000, 4000), Magick::Color("gray50"));
    frame.magick("JPEG");
    frame.quality(90);
    Magick::Blob jpeg;
    frame.write(&jpeg);
    QDir().mkpath(dir.filePath(QStringLiteral("shoot")));
    for (int i = 0; i < kTrackedPhotos; ++i) {
      const QString path = dir.filePath(QStringLiteral("shoot/IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
      QFile file(path);
      if (!file.open(QIODevice::WriteOnly)) std::abort();
      file.write(static_cast<const char*>(jpeg.data()), qint64(jpeg.length()));
      file.close();
      auto photo = std::make_shared<ForegroundImageLayer>(QStringLiteral("IMG_%1").arg(i), path);
      photo->setSize(QSize(6000, 4000));
      project->layerManager()->addForegroundLayer(photo);
    }
  }
};

ShootFixture& shoot() {
  static ShootFixture fixture;
  return fixture;
}

// Deactivation then activation with nothing changed, from an empty table:
// every identity is computed once and compared once.
void BM_FileTrackerRecordCompare(benchmark::State& state) {
  ShootFixture& fixture = shoot();
  for (auto _ : state) {
    FileStateTracker tracker;
    tracker.record(*fixture.project);
    benchmark::DoNotOptimize(tracker.compare(*fixture.project));
  }
  state.counters["layers"] = kTrackedPhotos;
}
BENCHMARK(BM_FileTrackerRecordCompare)->Unit(benchmark::kMillisecond)->UseRealTime();

// The activation alone, which the user waits for when coming back.
void BM_FileTrackerCompare(benchmark::State& state) {
  ShootFixture& fixture = shoot();
  FileStateTracker tracker;
  tracker.record(*fixture.project);
  for (auto _ : state) benchmark::DoNotOptimize(tracker.compare(*fixture.project));
}
BENCHMARK(BM_FileTrackerCompare)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
