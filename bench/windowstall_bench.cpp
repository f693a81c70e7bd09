// Whether the program's window freezes while photos arrive in its hot folder
// or leave it, timed as the user sees the window: from outside its GUI
// thread, until the screen has settled.
//
// Each run starts the program afresh in a process of its own (this program
// run again with --window-stall-child), as its main() starts it, on a real
// X window of 1920 x 1080: the Edit screen, the Batch Export toolset built
// and the Import toolset open, the hot folder switched on and chosen on the
// Import page, and where the scenario asks, the automatic export started
// with its button on the Batch Export page into a folder of its own (JPEG,
// as set in the program's Export settings). A thread of that process plays
// the camera's tether program: it renames photos, written beforehand beside
// the hot folder, into it, or takes the folder away. Camera photos are the
// studio portrait at 6000 x 4000 with grain and EXIF; small photos 64 x 48.
//
// The probe, what counts as a stall and when the screen has settled are
// told in windowstallprobe.h.
//
// Counters: longest_stall_ms; stalled_over_100ms_ms, the time spent in the
// stalls longer than 100 ms, and stalls_over_100ms, how many. The time
// reported runs from the first rename (or the click) until the screen
// settled. Each run's stalls over 100 ms are also listed on the error output,
// with when they began.
//
// BM_WindowStallCameraPhotosAtOnce: as many camera photos renamed in at
// once into an empty list; the first becomes current and is keyed on the
// canvas.
// BM_WindowStallCameraTrickle: 2,000 small photos listed and exported
// automatically, then camera photos renamed in one every 0.5 s, each
// exported in turn.
// BM_WindowStallEvening: an event on a laptop. A camera-size sky imported on
// the Background page and chosen, the automatic export started on an empty
// list as the program's settings leave it (PNG, the photo's metadata kept),
// then camera photos renamed in one every 1.5 s, as a tethered camera
// delivers them, each keyed over the sky and exported in turn; `format` 0
// leaves the format as it is, 4 (JPEG) or 2 (TIFF) chooses it on the Batch
// Export page first, as the photographer does. Besides the stalls
// it reports how far the export fell behind (most_behind, the photos
// arrived and not yet written at any arrival), last_out_s (from the last
// arrival to the last photo written), vm_hwm_MB (the process's peak resident
// memory, start-up included) and rss_after_MB (what it holds 8 s after the
// screen settled, once the idle memory has gone back). Every photo must be
// written once and whole: a run with another number of files, or a file
// that does not end as its format ends, fails.
// BM_WindowStallSmallPhotosAtOnce: 2,000 small photos renamed in at once,
// the automatic export off (0) or on (1).
// BM_WindowStallHotFolderDeleted: 2,000 rows listed, then the hot folder
// moved to the trash (0) as a file manager deletes it, or removed file by
// file (1). The window is probed for 8 s from the move at least: the pixel
// memory the renders kept goes back once it has lain idle 3 s, looked at
// every 3 s, and the heap's free pages with it.
// BM_WindowStallAutoExportOff: 2,000 rows listed and exported, then the
// automatic export stopped with the Stop button of its progress dialog.
// BM_WindowStallHotFolderChosen: the hot folder switched on with no folder,
// then a folder that already holds 2,000 photos chosen with the "..."
// button, the folder chooser answered at once; the first `camera` of them
// (by name, the first listed) are camera photos, the rest small. Ends once
// every row has its thumbnail and the first photo is on the canvas.
// BM_WindowStallProjectOpen, a saved project opened from launch, is in
// windowstall_projectopen_bench.cpp.
//
// A run takes one to three minutes, most of it the setting up (the rows
// listed and exported beforehand arrive the same way, renamed in); CI builds
// these benchmarks but does not run them. They need an X server whose screen
// holds 1920 x 1080 (without a display they are skipped). Run one scenario
// at a time, three runs for the median and the worst ("_max"), as one line:
//   xvfb-run -a -s "-screen 0 1920x1200x24" build/bench/mattora_bench
//     --benchmark_filter=BM_WindowStallCameraTrickle --benchmark_repetitions=3
// On a shared machine, pinning the run (taskset -c 0-3 before the program)
// keeps other work off its processors; the figures still depend on the load.

#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QMenu>
#include <QUuid>

#include <xcb/xcb.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/project/foregroundimagelayerlist.h"
#include "app/project/imagelayer.h"
#include "app/project/imagelayerlist.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "app/render/renderprocessor.h"
#include "benchsupport.h"
#include "hotfoldersupport.h"
#include "processmemory.h"
#include "ui/base/resourcebundles.h"
#include "ui/base/settings.h"
#include "ui/canvas/canvasscene.h"
#include "ui/media/imagelayertreewidgets.h"
#include "ui/media/mediaactionsmenu.h"
#include "ui/media/multipleimport.h"
#include "ui/media/mediatreewidget.h"
#include "ui/model/mtrdocument.h"
#include "ui/model/projectmetatypes.h"
#include "ui/output/exportprogressdialog.h"
#include "ui/output/multipleexport.h"
#include "ui/panels/mtrdashboard.h"
#include "ui/shell/mainappwindow.h"
#include "ui/shell/mtrapplication.h"
#include "ui/shell/programrun.h"
#include "ui/shell/screens.h"
#include "ui/shell/toolsetwidget.h"
#include "ui/shell/viewer.h"
#include "ui/shell/webviewwidget.h"
#include "ui/widgets/button.h"
#include "ui/widgets/choicecontrols.h"
#include "widgetapplication.h"
#include "windowstallprobe.h"

namespace orv::bench {
namespace windowstall {
namespace {

// Writes `count` small photos named shotNNNNN.jpg into `folder`.
bool writeSmallPhotos(const QString& folder, int count) {
  for (int i = 0; i < count; ++i) {
    const QString name = QStringLiteral("shot%1.jpg").arg(i, 5, 10, QChar('0'));
    if (!hotfolder::writeBytes(QDir(folder).filePath(name), hotfolder::smallJpeg(i))) return false;
  }
  return true;
}

QStringList photosIn(const QString& folder) {
  return QDir(folder).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
}

}  // namespace
}  // namespace windowstall

int windowStallChild(int scenario, int photos, int rows, const char* cameraFolder) {
  using namespace windowstall;
  using namespace mtr::ui::common;
  using mtr::ui::MainAppWindow;
  if (qEnvironmentVariableIsEmpty("DISPLAY")) return fail("no X display");
  if (scenario == kProjectPrepare || scenario == kProjectOpen) {
    return projectOpenChild(scenario, rows, QString::fromLocal8Bit(cameraFolder));
  }
  const bool camera = scenario == kCameraAtOnce || scenario == kCameraTrickle || scenario == kEvening;
  const bool autoExport = scenario == kCameraTrickle || scenario == kSmallAtOnceExported ||
                          scenario == kAutoExportOff || scenario == kEvening;

  // The folders: the hot folder, the photos waiting beside it to be renamed
  // in, the export folder, and the program's settings and caches.
  QTemporaryDir folder;
  QTemporaryDir home;
  if (!folder.isValid() || !home.isValid()) return fail("no temporary folder");
  const QDir root(folder.path());
  const QString hot = root.filePath(QStringLiteral("hot"));
  const QString small = root.filePath(QStringLiteral("small"));
  const QString out = root.filePath(QStringLiteral("out"));
  const QString trash = root.filePath(QStringLiteral("trash"));
  if (!QDir().mkpath(hot) || !QDir().mkpath(small) || !QDir().mkpath(out) || !QDir().mkpath(trash)) {
    return fail("cannot make the folders");
  }
  // The rows listed before the scenario arrive as the scenario's photos do,
  // renamed in; so do small photos arriving in the scenario.
  const bool smallArriving = scenario == kSmallAtOnce || scenario == kSmallAtOnceExported;
  const bool chosen = scenario == kFolderChosen;
  const int listed = smallArriving || chosen || scenario == kCameraAtOnce || scenario == kEvening ? 0 : rows;
  if (!writeSmallPhotos(small, smallArriving ? photos : listed)) return fail("cannot write the small photos");
  const QString staging = camera ? QString::fromLocal8Bit(cameraFolder) : small;
  const QStringList arriving = camera || smallArriving ? photosIn(staging) : QStringList();
  if ((camera || smallArriving) && arriving.size() < photos) return fail("the photos to arrive are missing");
  // The folder to be chosen holds its photos before the program starts: the
  // camera photos staged for it (the first by name), then small ones.
  if (chosen) {
    const QStringList shots = photosIn(QString::fromLocal8Bit(cameraFolder));
    if (shots.size() < rows || rows > photos) return fail("the camera photos to choose are missing");
    for (int i = 0; i < rows; ++i) {
      if (!QFile::rename(QDir(QString::fromLocal8Bit(cameraFolder)).filePath(shots[i]), QDir(hot).filePath(shots[i])))
        return fail("cannot move the camera photos into the folder");
    }
    if (!writeSmallPhotos(hot, photos - rows)) return fail("cannot write the small photos");
    sync();
  }

  // The program as its main() starts it, settings and caches in a home of
  // this run's own, exporting JPEG as the user set it; the evening keeps
  // the program's own export settings.
  qputenv("QT_QPA_PLATFORM", "xcb");
  orv::bench::prepareProgramProcess(home.path().toLocal8Bit());
  if (scenario != kEvening) Settings::setExportFormat(4);
  static int argc = 1;
  static char name[] = "mattora";
  static char* argv[] = {name, nullptr};
  mtr::ui::ProgramRun run(argc, argv);
  MainAppWindow* window = run.window();
  if (!run.isRunning() || !window) return fail("the program did not start");
  const std::shared_ptr<MtrDocument> document = run.application().document();
  const std::shared_ptr<MtrDashboard> dashboard = run.application().dashboard();
  std::string why;
  StallPrompter* prompter = showEditScreen(*window, why);
  if (!prompter) return fail(why);
  const auto openToolset = [&](int toolset) {
    QTest::mouseClick(window->editScreen()->toolsetWidget()->button(toolset), Qt::LeftButton);
    QCoreApplication::processEvents();
  };
  openToolset(mtr::app::ToolsetBatchExport);
  openToolset(mtr::app::ToolsetImport);
  MultipleImport* page = nullptr;
  MultipleImport* backgroundPage = nullptr;
  for (auto* candidate : window->findChildren<MultipleImport*>()) {
    if (candidate->dataType() == DataTypeForegroundLayer) page = candidate;
    if (candidate->dataType() == DataTypeBackgroundLayer) backgroundPage = candidate;
  }
  auto* exportPage = window->findChild<MultipleExport*>();
  CanvasScene* scene = window->editScreen()->viewer()->scene();
  if (!page || !page->hotFolderSwitch() || !page->browseButton() || !exportPage || !scene) {
    return fail("no Import or Batch Export page");
  }
  const auto layers = document->project()->layerManager();
  const auto list = layers->foregroundLayerList();
  ListProgress progress;
  progress.setModel(dashboard->model(), {DataTypeForegroundLayer}, 0);
  ExportTimes exportTimes;
  exportTimes.setModel(dashboard->model(), {DataTypeForegroundLayer}, 0);
  PaintWatch paints(window);

  // The evening's backdrop: a camera-size sky imported on the Background
  // page and chosen, as the photographer sets it up before the guests come;
  // every photo is laid over it.
  if (scenario == kEvening) {
    const QString sky = QDir(staging).filePath(QString::fromLatin1(kEveningBackground));
    if (!backgroundPage) return fail("no Background page");
    prompter->files = {sky};
    backgroundPage->actions()->SlotAddMediaAction();
    prompter->files.clear();
    QUuid background;
    for (const auto& layer : layers->imageLayerList()->layers()) {
      if (layer->type() == mtr::app::kBackgroundLayer && QFileInfo(layer->path()) == QFileInfo(sky)) {
        background = layer->id();
      }
    }
    if (background.isNull()) return fail("the background was not imported");
    BackgroundThumbnail thumbnail(background);
    thumbnail.setModel(dashboard->model(), {DataTypeBackgroundLayer}, 0);
    if (!hotfolder::serveUntil([&] { return thumbnail.arrived; }, kScenarioLimitMs)) {
      return fail("the background has no thumbnail");
    }
    thumbnail.setModel(nullptr);
    backgroundPage->tree()->makeCurrent(background);
    const bool shown = hotfolder::serveUntil(
        [&] {
          return !backgroundPage->tree()->isDecoding() && document->renderProcessor()->isLayerLoaded(background) &&
                 scene->isReady();
        },
        kScenarioLimitMs);
    if (!shown || layers->imageLayerList()->globalBackgroundId() != background) {
      return fail("the background was not chosen");
    }
  }

  // The hot folder, switched on and chosen on the Import page; the rows it
  // holds listed with their thumbnails, and the first photo shown.
  // Where the folder is the scenario's to choose, the switch alone.
  page->hotFolderSwitch()->click();
  prompter->folder = hot;
  if (!chosen) page->browseButton()->click();
  if (!list->isUsingHotFolder() || list->hotFolderDirectory() != (chosen ? QString() : hot))
    return fail("the hot folder is not on");
  const auto shownCurrent = [&] {
    const QUuid current = layers->currentForegroundId();
    return !page->tree()->isDecoding() && !current.isNull() && document->renderProcessor()->isLayerLoaded(current) &&
           scene->isReady();
  };
  if (listed > 0) {
    for (const QString& name : photosIn(small)) QFile::rename(QDir(small).filePath(name), QDir(hot).filePath(name));
    const bool arrived = hotfolder::serveUntil(
        [&] { return progress.thumbnails.size() >= listed && int(list->layers().size()) == listed && shownCurrent(); },
        kScenarioLimitMs);
    if (!arrived) return fail("the listed photos did not arrive");
  }

  // The automatic export, started with its button on the Batch Export page
  // into its own folder; the listed photos exported before the scenario.
  if (autoExport) {
    openToolset(mtr::app::ToolsetBatchExport);
    // The evening's `rows` is the format to choose, 0 for the program's own.
    if (scenario == kEvening && rows != 0) {
      QToolButton* format = nullptr;
      for (auto* candidate : window->findChildren<QToolButton*>(QStringLiteral("format"))) {
        if (candidate->isVisible()) format = candidate;
      }
      QAction* choice = nullptr;
      if (format && format->menu()) {
        for (QAction* action : format->menu()->actions()) {
          if (action->data().toInt() == rows) choice = action;
        }
      }
      if (!choice) return fail("no such format on the Batch Export page");
      emit format->menu()->triggered(choice);
      QCoreApplication::processEvents();
    }
    QAbstractButton* start = buttonWithText(exportPage, QObject::tr("Auto Export"));
    if (!start || !start->isVisible()) return fail("no Auto Export button");
    prompter->folder = out;
    start->click();
    if (!exportPage->runningThread() || !list->isAutoExporting()) return fail("the automatic export did not start");
    openToolset(mtr::app::ToolsetImport);
    if (listed > 0 && !hotfolder::serveUntil([&] { return progress.exported.size() >= listed; }, kScenarioLimitMs)) {
      return fail("the listed photos were not exported");
    }
  }
  if (settle([] { return true; }, paints, 60000) < 0) return fail("the window did not come to rest");

  // What ends each scenario's work.
  std::function<bool()> done;
  const int total = listed + (camera || smallArriving ? photos : 0);
  switch (scenario) {
  case kCameraAtOnce:
  case kSmallAtOnce:
    done = [&] { return progress.thumbnails.size() >= total && shownCurrent(); };
    break;
  case kCameraTrickle:
  case kEvening:
  case kSmallAtOnceExported:
    done = [&] { return progress.thumbnails.size() >= total && progress.exported.size() >= total; };
    break;
  case kFolderTrashed:
  case kFolderRemoved: done = [&] { return list->isEmpty(); }; break;
  case kFolderChosen:
    done = [&] {
      return progress.thumbnails.size() >= photos && int(list->layers().size()) == photos && shownCurrent();
    };
    break;
  case kAutoExportOff:
    done = [&] {
      return !exportPage->runningThread() && (!exportPage->progressDialog() || !exportPage->progressDialog()->isVisible());
    };
    break;
  default: return fail("no such scenario");
  }

  PingProbe probe;
  std::string error;
  if (!probe.start(xcb_window_t(window->winId()), &error)) return fail(error);
  // A moment of pings at rest, to see that the window answers at all.
  hotfolder::serveUntil([] { return false; }, 300);

  // The work, from another thread as another program does it, or the user's
  // click.
  const qint64 begin = nowNs();
  std::atomic<bool> quit{false};
  std::thread tether;
  // When each photo arrived; read once the tether has gone.
  std::vector<qint64> arrivals(std::size_t(std::max(photos, 0)), 0);
  switch (scenario) {
  case kCameraAtOnce:
  case kSmallAtOnce:
  case kSmallAtOnceExported:
    tether = std::thread([&] {
      for (int i = 0; i < photos; ++i) QFile::rename(QDir(staging).filePath(arriving[i]), QDir(hot).filePath(arriving[i]));
    });
    break;
  case kCameraTrickle:
  case kEvening:
    tether = std::thread([&] {
      const qint64 interval = scenario == kEvening ? kEveningIntervalMs : kTrickleIntervalMs;
      for (int i = 0; i < photos && !quit; ++i) {
        const qint64 due = begin + qint64(i) * interval * 1000000;
        while (nowNs() < due && !quit) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        QFile::rename(QDir(staging).filePath(arriving[i]), QDir(hot).filePath(arriving[i]));
        arrivals[std::size_t(i)] = nowNs();
      }
    });
    break;
  case kFolderTrashed:
    tether = std::thread([&] { QDir().rename(hot, QDir(trash).filePath(QStringLiteral("hot"))); });
    break;
  case kFolderRemoved: tether = std::thread([&] { QDir(hot).removeRecursively(); }); break;
  case kFolderChosen: page->browseButton()->click(); break;
  case kAutoExportOff: {
    QAbstractButton* stop = buttonWithText(exportPage->progressDialog(), QObject::tr("Stop"));
    if (!stop) return fail("no Stop button");
    stop->click();
    break;
  }
  default: break;
  }
  const bool folderGoes = scenario == kFolderTrashed || scenario == kFolderRemoved;
  const qint64 settled = settle(done, paints, kScenarioLimitMs, folderGoes ? kIdleReturnMs : 0);
  quit = true;
  if (tether.joinable()) tether.join();
  const qint64 end = nowNs();
  probe.stop();
  progress.setModel(nullptr);
  exportTimes.setModel(nullptr);
  if (settled < 0) {
    std::fprintf(stderr, "the last paint was %s's\n", paints.lastPainter());
    return fail("the scenario did not end within the limit");
  }
  const StallFigures figures = stallsOf(probe.pings(), begin, end);
  if (figures.answered == 0) return fail("the window answered no ping");
  for (const QString& message : prompter->messages) std::fprintf(stderr, "message: %s\n", qPrintable(message));
  std::printf("%.1f %.1f %d %.3f\n", figures.longestMs, figures.overMs, figures.over, double(settled - begin) / 1e9);
  for (const auto& [at, ms] : figures.stalls) std::printf("stall %.0f %.0f\n", at, ms);
  if (scenario == kEvening) {
    // The most photos waiting to be written, looked at as each arrives.
    int mostBehind = 0;
    for (std::size_t i = 0; i < arrivals.size(); ++i) {
      const auto written = std::count_if(exportTimes.times.begin(), exportTimes.times.end(),
                                         [&](qint64 t) { return t <= arrivals[i]; });
      mostBehind = std::max(mostBehind, int(i + 1) - int(written));
    }
    const qint64 lastArrival = arrivals.empty() ? begin : arrivals.back();
    const qint64 lastOut = exportTimes.times.empty() ? lastArrival : exportTimes.times.back();
    const QStringList written = QDir(out).entryList(QDir::Files);
    const int files = int(written.size());
    if (files != photos || int(exportTimes.times.size()) != photos) {
      return fail("the export wrote " + std::to_string(files) + " files and reported " +
                  std::to_string(exportTimes.times.size()) + " for " + std::to_string(photos) + " photos");
    }
    // Whole: each ends as its format ends.
    for (const QString& name : written) {
      QFile file(QDir(out).filePath(name));
      if (!file.open(QIODevice::ReadOnly) || file.size() < 12) return fail("a written file cannot be read");
      file.seek(file.size() - 12);
      const QByteArray end = file.read(12);
      const bool whole = name.endsWith(QLatin1String(".png")) ? end.mid(4, 4) == "IEND" : end.endsWith("\xff\xd9");
      if (name.endsWith(QLatin1String(".tif")) || name.endsWith(QLatin1String(".tiff"))) {
        // A TIFF ends where its last directory says; its header is the
        // one mark it always has, and the file came to its name whole.
        file.seek(0);
        const QByteArray head = file.read(4);
        if (head != QByteArray("II*\0", 4) && head != QByteArray("MM\0*", 4)) {
          return fail("the written file " + name.toStdString() + " is not a TIFF");
        }
        continue;
      }
      if (!whole) return fail("the written file " + name.toStdString() + " is not whole");
    }
    // For a comparison of the files of two builds: those of the first few
    // photos, one of each shot, kept where the run is told to keep them.
    const QString keep = qEnvironmentVariable("MATTORA_BENCH_KEEP_EXPORTS");
    if (!keep.isEmpty() && QDir().mkpath(keep)) {
      for (int i = 0; i < std::min(files, kCameraShots); ++i) {
        QFile::remove(QDir(keep).filePath(written[i]));
        QFile::copy(QDir(out).filePath(written[i]), QDir(keep).filePath(written[i]));
      }
    }
    // The idle pixel memory and the heap's free pages go back 3 to 6 s after
    // the last render.
    hotfolder::serveUntil([] { return false; }, kIdleReturnMs);
    std::printf("export %d %.3f %.1f %.1f\n", mostBehind, double(lastOut - lastArrival) / 1e9,
                double(statusKilobytes("VmHWM")) / 1024.0, double(statusKilobytes("VmRSS")) / 1024.0);
  }
  std::fflush(stdout);
  // The run's objects would go on their own while GraphicsMagick is still
  // there; only the files need go.
  folder.remove();
  home.remove();
  std::_Exit(0);
}

namespace windowstall {
namespace {

// ----------------------------------------------------------------------------
// The benchmarks

// `count` camera photos in `folder`, copied from the shots and on the disk
// before the program starts, so that their writing does not load it.
bool stageCameraPhotos(const QString& folder, int count) {
  const QString shots = cameraShots();
  if (shots.isEmpty()) return false;
  if (!QFile::copy(QDir(shots).filePath(QStringLiteral("sky.jpg")),
                   QDir(folder).filePath(QString::fromLatin1(kEveningBackground)))) {
    return false;
  }
  for (int i = 0; i < count; ++i) {
    const QString shot = QDir(shots).filePath(QStringLiteral("shot%1.jpg").arg(i % kCameraShots, 2, 10, QChar('0')));
    const QString copy = QDir(folder).filePath(QStringLiteral("camera%1.jpg").arg(i, 4, 10, QChar('0')));
    if (!QFile::copy(shot, copy)) return false;
  }
  sync();
  return true;
}

void runScenario(benchmark::State& state, Scenario scenario, int photos, int rows) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) {
    state.SkipWithError("needs an X display of 1920 x 1080 or more: run under xvfb-run -s \"-screen 0 1920x1200x24\"");
    return;
  }
  char self[4096] = {};
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) {
    state.SkipWithError("cannot find this program");
    return;
  }
  const bool camera = scenario == kCameraAtOnce || scenario == kCameraTrickle || scenario == kEvening;
  // A folder chosen holds `rows` camera photos among its photos.
  const int staged = camera ? photos : scenario == kFolderChosen ? rows : 0;
  StallFigures figures;
  for (auto _ : state) {
    double settleSeconds = 0.0;
    QTemporaryDir folder;
    if (!folder.isValid() || (staged > 0 && !stageCameraPhotos(folder.path(), staged))) {
      state.SkipWithError("cannot write the camera photos");
      return;
    }
    // What the program says on its diagnostic output stays beside the run.
    const QString log = folder.filePath(QStringLiteral("program.log"));
    const std::string command = "'" + std::string(self, std::size_t(length)) + "' --window-stall-child " +
                                std::to_string(int(scenario)) + " " + std::to_string(photos) + " " +
                                std::to_string(rows) + " '" + folder.path().toStdString() + "' 2>'" +
                                log.toStdString() + "'";
    FILE* child = popen(command.c_str(), "r");
    char line[512] = {};
    const bool read = child != nullptr && std::fgets(line, sizeof line, child) != nullptr;
    // How long the window froze and when, one line a run, for whoever looks
    // into it.
    std::string stalls;
    char stall[128] = {};
    while (child != nullptr && std::fgets(stall, sizeof stall, child) != nullptr) {
      double at = 0.0;
      double ms = 0.0;
      int behind = 0;
      double lastOut = 0.0;
      double peak = 0.0;
      double after = 0.0;
      if (std::sscanf(stall, "export %d %lf %lf %lf", &behind, &lastOut, &peak, &after) == 4) {
        state.counters["most_behind"] = behind;
        state.counters["last_out_s"] = lastOut;
        state.counters["vm_hwm_MB"] = peak;
        state.counters["rss_after_MB"] = after;
      }
      if (std::sscanf(stall, "stall %lf %lf", &at, &ms) == 2) {
        char entry[64] = {};
        std::snprintf(entry, sizeof entry, " %.0f@%.2f", ms, at / 1000.0);
        stalls += entry;
      }
    }
    if (!stalls.empty()) std::fprintf(stderr, "stalls over 100 ms (ms@s):%s\n", stalls.c_str());
    const int status = child != nullptr ? pclose(child) : -1;
    if (!read || status != 0 ||
        std::sscanf(line, "%lf %lf %d %lf", &figures.longestMs, &figures.overMs, &figures.over, &settleSeconds) != 4) {
      std::string why = read ? std::string(line) : std::string("the program's run failed");
      if (!why.empty() && why.back() == '\n') why.pop_back();
      state.SkipWithError(why.c_str());
      return;
    }
    state.SetIterationTime(settleSeconds);
  }
  state.counters["longest_stall_ms"] = figures.longestMs;
  state.counters["stalled_over_100ms_ms"] = figures.overMs;
  state.counters["stalls_over_100ms"] = figures.over;
}
void BM_WindowStallCameraPhotosAtOnce(benchmark::State& state) {
  runScenario(state, kCameraAtOnce, int(state.range(0)), 0);
}
BENCHMARK(BM_WindowStallCameraPhotosAtOnce)->ArgName("photos")->Arg(100)->Apply(stallRun);

void BM_WindowStallCameraTrickle(benchmark::State& state) {
  runScenario(state, kCameraTrickle, int(state.range(0)), int(state.range(1)));
}
BENCHMARK(BM_WindowStallCameraTrickle)->ArgNames({"photos", "rows"})->Args({16, 2000})->Apply(stallRun);

void BM_WindowStallEvening(benchmark::State& state) {
  runScenario(state, kEvening, int(state.range(0)), int(state.range(1)));
}
BENCHMARK(BM_WindowStallEvening)
    ->ArgNames({"photos", "format"})
    ->Args({60, 0})
    ->Args({300, 0})
    ->Args({60, 4})
    ->Args({60, 2})
    ->Apply(stallRun);

void BM_WindowStallSmallPhotosAtOnce(benchmark::State& state) {
  runScenario(state, state.range(1) != 0 ? kSmallAtOnceExported : kSmallAtOnce, int(state.range(0)), 0);
}
BENCHMARK(BM_WindowStallSmallPhotosAtOnce)
    ->ArgNames({"photos", "autoExport"})
    ->Args({2000, 0})
    ->Args({2000, 1})
    ->Apply(stallRun);

void BM_WindowStallHotFolderDeleted(benchmark::State& state) {
  runScenario(state, state.range(1) != 0 ? kFolderRemoved : kFolderTrashed, 0, int(state.range(0)));
}
BENCHMARK(BM_WindowStallHotFolderDeleted)->ArgNames({"rows", "fileByFile"})->Args({2000, 0})->Args({2000, 1})->Apply(stallRun);

void BM_WindowStallAutoExportOff(benchmark::State& state) { runScenario(state, kAutoExportOff, 0, int(state.range(0))); }
BENCHMARK(BM_WindowStallAutoExportOff)->ArgName("rows")->Arg(2000)->Apply(stallRun);

void BM_WindowStallHotFolderChosen(benchmark::State& state) {
  runScenario(state, kFolderChosen, int(state.range(0)), int(state.range(1)));
}
BENCHMARK(BM_WindowStallHotFolderChosen)
    ->ArgNames({"photos", "camera"})
    ->Args({2000, 0})
    ->Args({2000, 16})
    ->Apply(stallRun);

}  // namespace
}  // namespace windowstall
}  // namespace orv::bench
