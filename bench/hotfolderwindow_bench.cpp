// An event's photos arriving in the hot folder with the main window shown
// as the program shows it: the Edit screen at 1280 x 800, the Batch Export
// toolset built (its list holds a row for every photo too) and the Import
// toolset open on top, its list on screen, the application's style sheet
// set.
//
// BM_HotFolderArrivalInWindow: small photos (64 x 48 JPEGs) renamed into the
// folder at once, as many as the argument. Counters: ms_per_photo_at_100,
// _at_1000 and _at_10000, the time per arrival over the last stretch before
// that many photos had their thumbnails (from half of 100, from 900 and from
// 9,000), which stays flat when a row's cost does not grow with the list;
// KB_per_row, the resident memory the photos added, per photo;
// longest_stall_ms, the longest gap between two beats of a 5 ms timer on the
// GUI thread once the renames are done (they stand for another program's
// work, and at 10,000 take 0.2-0.3 s of this thread before it serves any
// event); arrive_s, from the renames to the last thumbnail. 10,000
// photos take minutes; run it on its own:
//   mattora_bench --benchmark_filter=BM_HotFolderArrivalInWindow
//
// BM_HotFolderRemovalInWindow: as many photos of the hot folder in both
// lists, then taken away at once: way 0 the hot folder deleted, way 1 the
// hot folder switched off. Counters: longest_stall_ms over the removal and
// what follows it (rows deleted, the list laid out), remove_s until the
// lists are empty and the window idle again.
//
// BM_HotFolderRenameToRow: one photo at a time renamed whole into the folder,
// as a tether program or a copy through a temporary name leaves it, the next
// once the last one's thumbnail came. Argument 0: a small photo (64 x 48);
// 1: a camera's (6000 x 4000 JPEG with grain and EXIF). Counters: median_ms
// and max_ms from the rename to the photo's row, over the rounds.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <malloc.h>

#include <algorithm>
#include <memory>
#include <vector>

#include <unistd.h>

#include "app/files/imagefiles.h"
#include "app/project/foregroundimagelayerlist.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "cameraphoto.h"
#include "hotfoldersupport.h"
#include "processmemory.h"
#include "ui/base/prompter.h"
#include "ui/base/resourcebundles.h"
#include "widgetapplication.h"
#include "ui/base/shortcutscontroller.h"
#include "ui/base/theme.h"
#include "ui/media/multipleimport.h"
#include "ui/model/mtrdocument.h"
#include "ui/model/projectmetatypes.h"
#include "ui/panels/importcontrols.h"
#include "ui/panels/mtrdashboard.h"
#include "ui/shell/hostedpages.h"
#include "ui/shell/mainappwindow.h"
#include "ui/shell/ribbonbar.h"
#include "ui/shell/screens.h"
#include "ui/shell/sections.h"
#include "ui/shell/startup.h"
#include "ui/shell/toolboxdockwidget.h"
#include "ui/shell/toolsetwidget.h"
#include "ui/widgets/button.h"
#include "ui/widgets/choicecontrols.h"

namespace {

using namespace mtr;
using namespace mtr::ui::common;
using namespace orv::bench::hotfolder;
using mtr::ui::MainAppWindow;

// When each photo's thumbnail came, in the order they came.
class ArrivalClock : public ModelObserverAdaptor<MattoraModel> {
public:
  void notified(const Notification& n) override {
    if (n.type != DataTypeForegroundLayer || n.field != DataFieldThumbnailLoaded) return;
    if (seen.contains(n.id)) return;
    seen.insert(n.id);
    times.push_back(clock.elapsed());
  }
  QElapsedTimer clock;
  QSet<QUuid> seen;
  std::vector<qint64> times;
};

QWidget* openToolset(MainAppWindow& window, int toolset) {
  QTest::mouseClick(window.editScreen()->toolsetWidget()->button(toolset), Qt::LeftButton);
  QCoreApplication::processEvents();
  return window.toolbox()->section(toolset)->panel();
}

// Milliseconds per arrival between the `from`-th and the `to`-th thumbnail.
double msPerPhoto(const std::vector<qint64>& times, int from, int to) {
  if (to > int(times.size()) || from < 1 || to <= from) return -1.0;
  return double(times[to - 1] - times[from - 1]) / (to - from);
}

// The main window as the program shows it, the hot folder on at `hot`.
struct HotFolderWindow {
  std::unique_ptr<Prompter> previous;
  std::shared_ptr<MtrDocument> document;
  std::shared_ptr<MtrDashboard> dashboard;
  std::unique_ptr<MainAppWindow> window;
  MultipleImport* page = nullptr;
  std::shared_ptr<app::ForegroundImageLayerList> list;

  // Empty (with the reason in `error`) when the window or its hot folder
  // could not be had.
  bool open(const QString& hot, std::string* error) {
    previous = setPrompter(std::make_unique<FolderPrompter>(hot));
    qApp->setStyleSheet(readTextFileCached(QStringLiteral(":/Files/MainWindow.css")));
    document = std::make_shared<MtrDocument>();
    document->setShortcutsController(std::make_shared<ShortcutsController>());
    if (createStartupProject(*document, app::kOpenProjectFile, QString()) != 0) {
      *error = "cannot make the project";
      return false;
    }
    dashboard = std::make_shared<MtrDashboard>(document);
    dashboard->setHostedPages(std::make_shared<HostedPages>());
    window = std::make_unique<MainAppWindow>(document, dashboard, QString());
    document->setMainWindow(window.get());
    window->setWindowState(Qt::WindowNoState);
    window->resize(1280, 800);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get())) {
      *error = "the window was not shown";
      return false;
    }
    QTest::mouseClick(window->ribbon()->screenButton(ScreenEdit), Qt::LeftButton);
    openToolset(*window, app::ToolsetBatchExport);
    auto* controls = qobject_cast<ImportControls*>(openToolset(*window, app::ToolsetImport));
    page = controls ? qobject_cast<MultipleImport*>(controls->foregroundPage()) : nullptr;
    if (!page || !page->hotFolderSwitch() || !page->browseButton()) {
      *error = "no Import page";
      return false;
    }
    page->hotFolderSwitch()->click();
    page->browseButton()->click();
    list = document->project()->layerManager()->foregroundLayerList();
    if (!list->isUsingHotFolder() || list->hotFolderDirectory() != hot) {
      *error = "the hot folder is not on";
      return false;
    }
    return true;
  }

  ~HotFolderWindow() {
    if (window) window->hide();
    window.reset();
    dashboard.reset();
    document.reset();
    qApp->setStyleSheet(QString());
    if (previous) setPrompter(std::move(previous));
  }
};

// A temporary folder holding the hot folder and a staging folder beside
// it, where photos are written before they are renamed in.
struct EventFolders {
  QTemporaryDir folder;
  QString hot = QDir(folder.path()).filePath("hot");
  QString staging = QDir(folder.path()).filePath("staging");
  bool made() const { return folder.isValid() && QDir().mkpath(hot) && QDir().mkpath(staging); }
};

// Writes `count` small photos into `folder`.
bool writePhotos(const QString& folder, int count) {
  for (int i = 0; i < count; ++i) {
    if (!writeBytes(QDir(folder).filePath(QStringLiteral("shot%1.jpg").arg(i, 5, 10, QChar('0'))), smallJpeg(i)))
      return false;
  }
  return true;
}

// Argument: the number of photos.
void BM_HotFolderArrivalInWindow(benchmark::State& state) {
  if (!orv::bench::ensureWindowApplication()) {
    state.SkipWithError("needs an application of its own; run it on its own");
    return;
  }
  const int count = int(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    EventFolders folders;
    if (!folders.made()) {
      state.SkipWithError("cannot make the folders");
      return;
    }
    const QString& hot = folders.hot;
    const QString& staging = folders.staging;
    if (!writePhotos(staging, count)) {
      state.SkipWithError("cannot write the photos");
      return;
    }
    auto shown = std::make_unique<HotFolderWindow>();
    std::string error;
    if (!shown->open(hot, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    const auto list = shown->list;
    ArrivalClock arrivals;
    arrivals.setModel(shown->dashboard->model(), {DataTypeForegroundLayer}, 0);
    serveUntil([] { return false; }, 500);
    malloc_trim(0);
    const long before = orv::bench::statusKilobytes("VmRSS");
    state.ResumeTiming();

    arrivals.clock.start();
    for (int i = 0; i < count; ++i) {
      const QString name = QStringLiteral("shot%1.jpg").arg(i, 5, 10, QChar('0'));
      QFile::rename(QDir(staging).filePath(name), QDir(hot).filePath(name));
    }
    // The renames are the tether program's work, done here on the GUI
    // thread before it serves any of their news: the beat starts once they
    // are done, and its first gap is the window taking in the whole burst.
    Heartbeat beat;
    const bool arrived = serveUntil([&] { return int(arrivals.times.size()) >= count; }, 3600000);
    const double seconds = arrivals.clock.elapsed() / 1000.0;
    const qint64 stall = beat.longestMs();
    const long after = orv::bench::statusKilobytes("VmRSS");
    state.PauseTiming();
    if (!arrived || int(list->layers().size()) != count) {
      state.SkipWithError("not every photo arrived");
      return;
    }
    state.counters["arrive_s"] = seconds;
    state.counters["longest_stall_ms"] = double(stall);
    state.counters["KB_per_row"] = double(after - before) / count;
    for (int mark : {100, 1000, 10000}) {
      if (mark > count) continue;
      const int from = mark <= 100 ? mark / 2 : mark - mark / 10;
      state.counters["ms_per_photo_at_" + std::to_string(mark)] = msPerPhoto(arrivals.times, from, mark);
    }
    arrivals.setModel(nullptr);
    shown.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_HotFolderArrivalInWindow)
    ->ArgName("photos")
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

namespace {

// Arguments: the number of photos, the way they go (0 the folder deleted, 1
// the hot folder switched off).
void BM_HotFolderRemovalInWindow(benchmark::State& state) {
  if (!orv::bench::ensureWindowApplication()) {
    state.SkipWithError("needs an application of its own; run it on its own");
    return;
  }
  const int count = int(state.range(0));
  const bool folderDeleted = state.range(1) == 0;
  for (auto _ : state) {
    state.PauseTiming();
    EventFolders folders;
    if (!folders.made()) {
      state.SkipWithError("cannot make the folders");
      return;
    }
    const QString& hot = folders.hot;
    if (!writePhotos(hot, count)) {
      state.SkipWithError("cannot write the photos");
      return;
    }
    auto shown = std::make_unique<HotFolderWindow>();
    std::string error;
    if (!shown->open(hot, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    const auto list = shown->list;
    ThumbnailRecords thumbnails;
    thumbnails.setModel(shown->dashboard->model(), {DataTypeForegroundLayer}, 0);
    if (!serveUntil([&] { return int(thumbnails.ids.size()) >= count; }, 3600000) ||
        int(list->layers().size()) != count) {
      state.SkipWithError("not every photo arrived");
      return;
    }
    thumbnails.setModel(nullptr);
    serveUntil([] { return false; }, 500);
    state.ResumeTiming();

    QElapsedTimer clock;
    clock.start();
    Heartbeat beat;
    if (folderDeleted) {
      QDir(hot).removeRecursively();
    } else {
      shown->page->hotFolderSwitch()->click();
    }
    const bool emptied = serveUntil([&] { return list->isEmpty(); }, 600000);
    // What the removal left for later (rows deleted, the column fitted) is
    // part of it.
    serveUntil([] { return false; }, 300);
    const double seconds = (clock.elapsed() - 300) / 1000.0;
    const qint64 stall = beat.longestMs();
    state.PauseTiming();
    if (!emptied) {
      state.SkipWithError("the photos stayed");
      return;
    }
    state.counters["remove_s"] = seconds;
    state.counters["longest_stall_ms"] = double(stall);
    shown.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_HotFolderRemovalInWindow)
    ->ArgNames({"photos", "way"})
    ->Args({2000, 0})
    ->Args({2000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

namespace {

// When each photo got its row, and when its thumbnail came.
class RowClock : public ModelObserverAdaptor<MattoraModel> {
public:
  void inserted(const Notification& n) override {
    if (n.type == DataTypeForegroundLayer) rows.insert(n.id, clock.elapsed());
  }
  void notified(const Notification& n) override {
    if (n.type == DataTypeForegroundLayer && n.field == DataFieldThumbnailLoaded) thumbnails.insert(n.id);
  }
  QElapsedTimer clock;
  QHash<QUuid, qint64> rows;
  QSet<QUuid> thumbnails;
};

// The photo a camera leaves, made once.
const QByteArray& cameraPhotoBytes() {
  static const QByteArray bytes = [] {
    QTemporaryDir folder;
    const QString path = folder.filePath("camera.jpg");
    QFile file(path);
    if (!orv::bench::writeStudioPhoto(path, 6000, 4000) || !file.open(QIODevice::ReadOnly)) return QByteArray();
    return file.readAll();
  }();
  return bytes;
}

// Argument: 0 small photos, 1 camera photos.
void BM_HotFolderRenameToRow(benchmark::State& state) {
  if (!orv::bench::ensureWindowApplication()) {
    state.SkipWithError("needs an application of its own; run it on its own");
    return;
  }
  constexpr int kRounds = 15;
  const QByteArray bytes = state.range(0) == 0 ? smallJpeg(1) : cameraPhotoBytes();
  if (bytes.isEmpty()) {
    state.SkipWithError("cannot make the photo");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    EventFolders folders;
    if (!folders.made()) {
      state.SkipWithError("cannot make the folders");
      return;
    }
    const QString& hot = folders.hot;
    const QString& staging = folders.staging;
    for (int i = 0; i < kRounds; ++i) {
      if (!writeBytes(QDir(staging).filePath(QStringLiteral("shot%1.jpg").arg(i)), bytes)) {
        state.SkipWithError("cannot write the photos");
        return;
      }
    }
    auto shown = std::make_unique<HotFolderWindow>();
    std::string error;
    if (!shown->open(hot, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    RowClock clock;
    clock.setModel(shown->dashboard->model(), {DataTypeForegroundLayer}, 0);
    // The photos were written a while before they are renamed in, as a
    // tether program's are.
    serveUntil([] { return false; }, 1500);
    clock.clock.start();
    state.ResumeTiming();

    std::vector<double> latencies;
    for (int i = 0; i < kRounds; ++i) {
      const QString name = QStringLiteral("shot%1.jpg").arg(i);
      const int before = clock.rows.size();
      const qint64 renamed = clock.clock.elapsed();
      if (!QFile::rename(QDir(staging).filePath(name), QDir(hot).filePath(name))) {
        state.SkipWithError("cannot rename the photo");
        return;
      }
      if (!serveUntil([&] { return clock.rows.size() > before; }, 60000)) {
        state.SkipWithError("the photo never arrived");
        return;
      }
      const QUuid id = clock.rows.key(std::max_element(clock.rows.cbegin(), clock.rows.cend()).value());
      latencies.push_back(double(clock.rows.value(id) - renamed));
      // The next one once this one is shown in full, as a photographer
      // shoots.
      serveUntil([&] { return clock.thumbnails.contains(id); }, 60000);
    }

    state.PauseTiming();
    clock.setModel(nullptr);
    shown.reset();
    std::sort(latencies.begin(), latencies.end());
    state.counters["median_ms"] = latencies[latencies.size() / 2];
    state.counters["max_ms"] = latencies.back();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_HotFolderRenameToRow)
    ->ArgName("camera")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
