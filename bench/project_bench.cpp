// Saving and loading a project with 500 foreground photos, 50 of them with
// unique settings, and the unsaved-changes test on it. The goal for each is
// well under 100 ms on one core (the document model is single-threaded):
// the shell runs them on the GUI thread when the user saves, opens or closes.

#include <benchmark/benchmark.h>

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

#include "app/items/saturationfilteritem.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/foregroundimagelayerlist.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"

namespace {

using namespace mtr::app;

constexpr int kProjectPhotos = 500;
constexpr int kUniquePhotos = 50;

// The folder is declared before the project, so it exists when the project is built and is removed
// only after the project is gone. Any failure during set-up aborts the program, so no benchmark
// runs on a half-built project.
struct ProjectFixture {
  QTemporaryDir dir;
  std::unique_ptr<Project> project;
  QString path;

  ProjectFixture() {
    // Starts at a failure value, so the check below passes only if the constructor stores 0.
    int result = -1;
    project = std::make_unique<Project>(&result);
    if (result != 0 || !dir.isValid()) std::abort();
    const auto manager = project->layerManager();
    for (int i = 0; i < 3; ++i)
      manager->addImageLayer(std::make_shared<ImageLayer>(kBackgroundLayer, QStringLiteral("Background %1").arg(i),
                                                          dir.filePath(QStringLiteral("backgrounds/b%1.jpg").arg(i))));
    for (int i = 0; i < kProjectPhotos; ++i) {
      // Only the paths are made here: no picture is written at them. The name is padded to four
      // digits and the path is not, so photo 7 is IMG_0007 at shoot/IMG_7.jpg.
      auto photo = std::make_shared<ForegroundImageLayer>(QStringLiteral("IMG_%1").arg(i, 4, 10, QLatin1Char('0')),
                                                          dir.filePath(QStringLiteral("shoot/IMG_%1.jpg").arg(i)));
      photo->setSize(QSize(6000, 4000));
      photo->setDpiX(300);
      photo->setDpiY(300);
      manager->addForegroundLayer(photo);
      // 500 / 50 = 10, so photos 0, 10, ... 490 are chosen. The count is exact only while
      // kUniquePhotos divides kProjectPhotos.
      if (i % (kProjectPhotos / kUniquePhotos) == 0) {
        photo->setUnique(true);
        // A unique photo whose settings really differ from the shared ones.
        for (const auto& item : photo->settings()->filterList())
          if (auto saturation = std::dynamic_pointer_cast<SaturationFilterItem>(item)) {
            saturation->setEnabled(true);
            // Photo 0 gets 1.0, photo 10 gets 1.01 and photo 490 gets 1.49, so no two unique
            // photos share a value.
            saturation->setSaturation(1.0 + i / 1000.0);
          }
      }
    }
    path = dir.filePath(QStringLiteral("wedding.mtr6pro"));
    if (project->save(path, QStringLiteral("6.0.0024"), true, QStringLiteral("6.0")) != 0) std::abort();
  }
};

// Built on the first call and shared by the three benchmarks, which each fetch it before their
// timed loop so that its set-up is not measured.
ProjectFixture& projectFixture() {
  static ProjectFixture instance;
  return instance;
}

void BM_ProjectSave(benchmark::State& state) {
  ProjectFixture& f = projectFixture();
  const bool relative = state.range(0) != 0;
  // A file of its own, so the one at f.path, which the other two benchmarks read, stays as the
  // fixture wrote it.
  const QString target = f.dir.filePath(QStringLiteral("saved.mtr6pro"));
  for (auto _ : state)
    if (f.project->save(target, QStringLiteral("6.0.0024"), relative, QStringLiteral("6.0")) != 0)
      state.SkipWithError("save failed");
}
BENCHMARK(BM_ProjectSave)->ArgName("relativePaths")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ProjectLoad(benchmark::State& state) {
  ProjectFixture& f = projectFixture();
  for (auto _ : state) {
    int result = -1;
    // A new project for each iteration, destroyed at the end of the loop body, so the time
    // includes tearing it down.
    Project project(0, f.path, &result);
    if (result != 0) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(project.layerManager());
  }
}
BENCHMARK(BM_ProjectLoad)->Unit(benchmark::kMillisecond);

void BM_ProjectMatchesSavedFile(benchmark::State& state) {
  ProjectFixture& f = projectFixture();
  for (auto _ : state)
    if (!f.project->matchesSavedFile(f.path)) state.SkipWithError("the saved project differs");
}
BENCHMARK(BM_ProjectMatchesSavedFile)->Unit(benchmark::kMillisecond);

}  // namespace
