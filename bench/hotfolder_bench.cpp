// The hot folder at scale, with the Import and Batch Export toolsets built as
// the toolbox builds them (both import lists, the batch export page and its
// list, all registered with one model).
//
// BM_HotFolderArrival: small photos (64 x 48 JPEGs) appear in the folder at
// once (renamed in from a folder beside it), 1,000 and then 500 of them,
// with the application's style sheet set as the program sets it. Counters:
// arrive_s, from the renames to the last photo's thumbnail;
// longest_stall_ms, the longest gap between two beats of a 5 ms timer on the
// GUI thread; per_photo_KB, the resident memory the imported photos added,
// per photo (each has a row in the Import and in the Batch Export list);
// peak_MB, the process's high-water mark from the renames on, the toolsets
// included; first_half_s and second_half_s, the time for each half of the
// photos.
//
// BM_HotFolderAutoExport: camera-sized photos (6000 x 4000 JPEGs) written
// into the folder one every 0.2 s, in two pieces each, with the automatic
// export running over one background. Counters: photos_per_min, from the
// first write to the last exported file; longest_stall_ms as above; peak_MB,
// the process's high-water mark during the run; exported, twice and lost,
// file by file. The argument is the number of photos: 100, or 1000 for the
// full run, which takes long; run one of them on its own:
//   mattora_bench --benchmark_filter='BM_HotFolderAutoExport/photos:100/'  (or photos:1000/)
//
// BM_AutoExportDocumentCopy (at the end): the copy of the document the
// automatic export renders from, with 10, 100 and 1000 photos.
//
// All need a QApplication: run them on their own (for instance
// --benchmark_filter=BM_HotFolderArrival) when the render benchmarks, which
// make a plain GUI application, run in the same process.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <Magick++.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "app/files/imagefiles.h"
#include "app/project/documentresources.h"
#include "app/project/exportsettings.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/foregroundimagelayerlist.h"
#include "app/project/imagelayer.h"
#include "app/project/imagelayerlist.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "app/render/renderprocessor.h"
#include "greenscreen.h"
#include "hotfoldersupport.h"
#include "processmemory.h"
#include "ui/base/prompter.h"
#include "ui/base/resourcebundles.h"
#include "ui/base/theme.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"
#include "ui/model/notificationvocabulary.h"
#include "ui/output/multipleexport.h"
#include "ui/panels/exportcontrols.h"
#include "ui/panels/importcontrols.h"
#include "ui/shell/hostedpages.h"
#include "ui/shell/startup.h"
#include "widgetapplication.h"

namespace {

using namespace mtr;
using namespace mtr::ui::common;
using orv::bench::ensureWidgetApplication;
using namespace orv::bench::hotfolder;

// The document, its model and the two toolsets, as the program has them.
struct Studio {
  Studio() {
    app::initDocumentResources();
    // The interface's pictures and the application's style sheet, as the
    // program has them: every widget of a row is styled through the sheet.
    registerResourceBundles();
    qApp->setStyleSheet(readTextFileCached(QStringLiteral(":/Files/MainWindow.css")));
    // A blank project as the program starts one: its renderer, its
    // thumbnail cache folder.
    ok = createStartupProject(*document, app::kOpenProjectFile, QString()) == 0 && folder.isValid() && QDir(folder.path()).mkpath("hot") && QDir(folder.path()).mkpath("out") &&
         QDir(folder.path()).mkpath("staging");
    if (!ok) return;
    hot = folder.filePath("hot");
    out = folder.filePath("out");
    staging = folder.filePath("staging");
    model = std::make_shared<MattoraModel>(document);
    auto pages = std::make_shared<HostedPages>();
    imports = std::make_unique<ImportControls>(model, pages, nullptr);
    imports->setModel(model, {DataTypeApplication}, 0);
    exports = std::make_unique<ExportControls>(model, pages, nullptr);
    exports->setModel(model, {DataTypeApplication}, 0);
    imports->resize(330, 900);
    exports->resize(330, 900);
    imports->show();
    exports->show();
    thumbnails.setModel(model, {DataTypeForegroundLayer}, 0);
    previous = setPrompter(std::make_unique<FolderPrompter>(out));
  }
  ~Studio() {
    thumbnails.setModel(nullptr);
    exports.reset();
    imports.reset();
    setPrompter(std::move(previous));
    qApp->setStyleSheet(QString());
  }

  std::shared_ptr<app::ForegroundImageLayerList> foregrounds() const {
    return document->project()->layerManager()->foregroundLayerList();
  }

  void useHotFolder() {
    foregrounds()->setUsingHotFolder(true);
    model->notify(Notification(DataTypeForegroundLayer, document->id(), DataFieldHotFolderEnabled, true, 1));
    foregrounds()->setHotFolderDirectory(hot);
    model->notify(Notification(DataTypeForegroundLayer, document->id(), DataFieldHotFolderDirectory, hot, 1));
  }

  QTemporaryDir folder;
  QString hot, out, staging;
  bool ok = false;
  std::shared_ptr<MtrDocument> document = std::make_shared<MtrDocument>();
  std::shared_ptr<MattoraModel> model;
  std::unique_ptr<ImportControls> imports;
  std::unique_ptr<ExportControls> exports;
  ThumbnailRecords thumbnails;
  std::unique_ptr<Prompter> previous;
};

// Argument: the number of photos.
void BM_HotFolderArrival(benchmark::State& state) {
  if (!ensureWidgetApplication()) {
    state.SkipWithError("needs a QApplication; run the hot-folder benchmarks on their own");
    return;
  }
  const int count = int(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    Studio studio;
    if (!studio.ok) {
      state.SkipWithError("cannot make the project");
      return;
    }
    studio.useHotFolder();
    for (int i = 0; i < count; ++i) {
      if (!writeBytes(QDir(studio.staging).filePath(QStringLiteral("shot%1.jpg").arg(i, 4, 10, QChar('0'))),
                      smallJpeg(i))) {
        state.SkipWithError("cannot write the photos");
        return;
      }
    }
    serveUntil([] { return false; }, 200);
    // What an earlier run freed goes back to the system first, so that its
    // reuse does not hide what this run adds.
    malloc_trim(0);
    const long before = orv::bench::statusKilobytes("VmRSS");
    orv::bench::resetPeakResident();
    state.ResumeTiming();

    QElapsedTimer clock;
    clock.start();
    Heartbeat beat;
    for (int i = 0; i < count; ++i) {
      const QString name = QStringLiteral("shot%1.jpg").arg(i, 4, 10, QChar('0'));
      QFile::rename(QDir(studio.staging).filePath(name), QDir(studio.hot).filePath(name));
    }
    qint64 halfway = 0;
    const bool arrived = serveUntil(
        [&] {
          if (halfway == 0 && studio.thumbnails.ids.size() >= count / 2) halfway = clock.elapsed();
          return studio.thumbnails.ids.size() >= count;
        },
        600000);
    const double seconds = clock.elapsed() / 1000.0;
    const qint64 stall = beat.longestMs();
    const long after = orv::bench::statusKilobytes("VmRSS");
    const long peak = orv::bench::statusKilobytes("VmHWM");
    state.PauseTiming();
    if (!arrived || int(studio.foregrounds()->layers().size()) != count) {
      state.SkipWithError("not every photo arrived");
      return;
    }
    state.counters["arrive_s"] = seconds;
    // The two halves take as long as each other when the cost per photo
    // does not grow with the list.
    state.counters["first_half_s"] = halfway / 1000.0;
    state.counters["second_half_s"] = seconds - halfway / 1000.0;
    state.counters["longest_stall_ms"] = double(stall);
    state.counters["per_photo_KB"] = double(after - before) / count;
    state.counters["peak_MB"] = peak / 1024.0;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_HotFolderArrival)
    ->ArgName("photos")
    ->Arg(1000)
    ->Arg(500)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

QByteArray cameraJpeg() {
  orv::bench::GreenScreen& shot = orv::bench::greenScreen(6000, 4000);
  Magick::Image image(6000, 4000, "BGRA", Magick::CharPixel, shot.photo.data());
  image.magick("JPEG");
  image.quality(90);
  Magick::Blob blob;
  image.write(&blob);
  return QByteArray(static_cast<const char*>(blob.data()), int(blob.length()));
}

// Argument: the number of photos.
void BM_HotFolderAutoExport(benchmark::State& state) {
  if (!ensureWidgetApplication()) {
    state.SkipWithError("needs a QApplication; run the hot-folder benchmarks on their own");
    return;
  }
  const int count = int(state.range(0));
  const QByteArray photo = cameraJpeg();
  for (auto _ : state) {
    state.PauseTiming();
    Studio studio;
    if (!studio.ok) {
      state.SkipWithError("cannot make the project");
      return;
    }
    // One background, the global one, under every photo.
    const QString backdrop = studio.folder.filePath("backdrop.jpg");
    {
      QImage sky(6000, 4000, QImage::Format_RGB32);
      sky.fill(QColor(90, 140, 220));
      sky.save(backdrop, "JPEG", 90);
    }
    auto layers = studio.document->project()->layerManager();
    auto background = std::make_shared<app::ImageLayer>(app::kBackgroundLayer, QStringLiteral("backdrop"), backdrop);
    layers->addImageLayer(background);
    layers->imageLayerList()->setGlobalBackgroundId(background->id());
    studio.model->notifyInserted(
        Notification(DataTypeBackgroundLayer, background->id(), DataFieldObject, QVariant::fromValue(background), 1));
    studio.document->project()->exportSettings().setFormat(4);
    studio.useHotFolder();
    auto* page = qobject_cast<MultipleExport*>(studio.exports->exportPage());
    page->SlotStartAutoExport();
    if (!page->runningThread()) {
      state.SkipWithError("the automatic export did not start");
      return;
    }
    serveUntil([] { return false; }, 200);
    orv::bench::resetPeakResident();
    state.ResumeTiming();

    QElapsedTimer clock;
    clock.start();
    Heartbeat beat;
    const QDir out(studio.out);
    const auto exportedCount = [&] { return int(out.entryList({"*.jpg"}, QDir::Files).size()); };
    // A camera tether, on a thread of its own, writes each photo in two
    // pieces, a photo every 0.2 s.
    std::thread writer([&] {
      for (int i = 0; i < count; ++i) {
        QFile file(QDir(studio.hot).filePath(QStringLiteral("shot%1.jpg").arg(i, 4, 10, QChar('0'))));
        file.open(QIODevice::WriteOnly);
        file.write(photo.left(photo.size() / 2));
        file.flush();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        file.write(photo.mid(photo.size() / 2));
        file.close();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    });
    int exportedFiles = 0;
    qint64 lastLook = -1000;
    const auto allMarked = [&] {
      int marked = 0;
      for (const auto& layer : studio.foregrounds()->layers()) marked += layer->isExported() ? 1 : 0;
      return marked;
    };
    serveUntil(
        [&] {
          if (clock.elapsed() - lastLook < 500) return false;
          lastLook = clock.elapsed();
          exportedFiles = exportedCount();
          return exportedFiles >= count && allMarked() >= count;
        },
        3600000);
    writer.join();
    const double minutes = clock.elapsed() / 60000.0;
    const qint64 stall = beat.longestMs();
    const double peak = orv::bench::statusKilobytes("VmHWM") / 1024.0;
    state.PauseTiming();
    page->SlotCancelBatchExport();
    serveUntil([&] { return !page->runningThread(); }, 60000);

    // File by file: each photo imported once and exported once.
    QHash<QString, int> imported;
    for (const auto& layer : studio.foregrounds()->layers()) ++imported[QFileInfo(layer->path()).completeBaseName()];
    int lost = 0, twice = 0;
    for (int i = 0; i < count; ++i) {
      const QString name = QStringLiteral("shot%1").arg(i, 4, 10, QChar('0'));
      if (imported.value(name) != 1) ++(imported.value(name) == 0 ? lost : twice);
      if (!out.exists(name + ".jpg")) ++lost;
    }
    twice += std::max(0, int(out.entryList(QDir::Files).size()) - count);
    state.counters["photos_per_min"] = count / minutes;
    state.counters["longest_stall_ms"] = double(stall);
    state.counters["peak_MB"] = peak;
    state.counters["exported"] = exportedCount();
    state.counters["lost"] = lost;
    state.counters["twice"] = twice;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_HotFolderAutoExport)
    ->ArgName("photos")
    ->Arg(100)
    ->Arg(1000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

namespace {

// The copy of the document every photo's automatic-export job is given when
// it is queued (RenderProcessor::detachedCopy, on the GUI thread), with that
// many photos in the list: the project is written to a file and read back.
void BM_AutoExportDocumentCopy(benchmark::State& state) {
  if (!ensureWidgetApplication()) {
    state.SkipWithError("needs a QApplication; run the hot-folder benchmarks on their own");
    return;
  }
  app::initDocumentResources();
  QTemporaryDir folder;
  MtrDocument document;
  if (createStartupProject(document, app::kOpenProjectFile, QString()) != 0 || !folder.isValid()) {
    state.SkipWithError("cannot make the project");
    return;
  }
  const QString path = folder.filePath("shot.jpg");
  writeBytes(path, smallJpeg(0));
  const auto layers = document.project()->layerManager();
  for (int i = 0; i < state.range(0); ++i) {
    layers->addForegroundLayer(std::make_shared<app::ForegroundImageLayer>(QStringLiteral("shot%1").arg(i), path));
  }
  for (auto _ : state) {
    int result = 0;
    auto copy = document.renderProcessor()->detachedCopy(&result);
    benchmark::DoNotOptimize(copy);
    if (!copy) state.SkipWithError("the copy failed");
  }
}
BENCHMARK(BM_AutoExportDocumentCopy)->ArgName("photos")->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
