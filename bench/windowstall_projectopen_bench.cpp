// Whether the program's window freezes while it opens a saved project: one
// of 2,000 camera photos in its hot folder, their thumbnails cached, opened
// from launch (`mattora project.mtr6pro`). The window is probed, and the
// screen's settling timed, as in the hot folder's scenarios
// (windowstallprobe.h; how to run them in windowstall_bench.cpp).
//
// BM_WindowStallProjectOpen: the hot folder holds `rows` camera photos (hard
// links to the few shots, as their bytes do not matter here). One run of the
// program, in a home of its own, chooses that folder on the Import page,
// lists its photos, caches their thumbnails as the list's worker does (one
// made per shot, a copy for each photo), saves the project and keeps the
// window's place; the user's settings and the thumbnail cache stay. Each
// measured run then starts the program on that project file, as a
// double-click on it does, with the same home, and is probed from the first
// of its windows mapped (the start-up window) on: each ping goes to the
// window of this process mapped last and still shown. A ping left without
// an answer because its window went meanwhile counts as answered with the
// first later ping that was. The work is done once every row of the Import
// list shows its thumbnail and the current photo is on the canvas; then
// the screen settles as in the hot folder's scenarios.
//
// Counters: longest_stall_ms, stalled_over_100ms_ms and stalls_over_100ms
// for the main window, from its first ping; launch_to_answering_ms, from
// the program's start to the main window's first answer;
// startup_window_stall_ms, the start-up window's longest stall; and
// project_read_ms, the project file read alone in the same process
// afterwards, the part of the start-up that needs the project before any
// window can show it. The time reported runs from the start to the settled
// screen. The project is made once per benchmark process (a quarter of a
// minute) and opened by every repetition; a run takes ten to thirty seconds.
// `taskset -c 0,1` before xvfb-run opens it as a two-processor laptop
// would.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <xcb/xcb.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/color/colorprofilemanager.h"
#include "app/files/imagefiles.h"
#include "app/files/thumbnailcreatingdata.h"
#include "app/project/foregroundimagelayerlist.h"
#include "app/project/imagelayer.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "app/render/renderprocessor.h"
#include "hotfoldersupport.h"
#include "ui/base/paths.h"
#include "ui/base/settings.h"
#include "ui/canvas/canvasscene.h"
#include "ui/media/imagelayertreewidgets.h"
#include "ui/media/multipleimport.h"
#include "ui/media/mediatreewidget.h"
#include "ui/media/thumbnailcreatingthread.h"
#include "ui/model/mtrdocument.h"
#include "ui/model/projectmetatypes.h"
#include "ui/shell/mainappwindow.h"
#include "ui/shell/mtrapplication.h"
#include "ui/shell/programrun.h"
#include "ui/shell/screens.h"
#include "ui/shell/toolsetwidget.h"
#include "ui/shell/viewer.h"
#include "ui/widgets/button.h"
#include "ui/widgets/choicecontrols.h"
#include "widgetapplication.h"
#include "windowstallprobe.h"

namespace orv::bench::windowstall {
namespace {

// Pings the top-level window of this process mapped last, as PingProbe
// does one window.
class LaunchProbe : public PingLoop {
public:
  struct Mapping {
    xcb_window_t window = XCB_NONE;
    qint64 at = 0;
  };

  ~LaunchProbe() override { stop(); }

  // Before the program makes its first window: the answers, and the windows
  // mapped and unmapped on the root.
  bool start(std::string* error) {
    return connect(XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY, error, "_NET_WM_PID",
                   &m_pid);
  }

  // Once stopped.
  const std::vector<Mapping>& mappings() const { return m_mappings; }

private:
  bool ownWindow(xcb_window_t window) {
    std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> reply(
        xcb_get_property_reply(m_connection,
                               xcb_get_property(m_connection, 0, window, m_pid, XCB_ATOM_CARDINAL, 0, 1), nullptr),
        &free);
    return reply && xcb_get_property_value_length(reply.get()) == 4 &&
           *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get())) == std::uint32_t(getpid());
  }

  xcb_window_t target() override { return m_shown.empty() ? XCB_NONE : m_shown.back(); }

  void heard(xcb_generic_event_t* event) override {
    switch (event->response_type & 0x7f) {
    case XCB_MAP_NOTIFY: {
      const auto* mapped = reinterpret_cast<const xcb_map_notify_event_t*>(event);
      if (mapped->event != m_root || !ownWindow(mapped->window)) break;
      m_shown.erase(std::remove(m_shown.begin(), m_shown.end(), mapped->window), m_shown.end());
      m_shown.push_back(mapped->window);
      m_mappings.push_back({mapped->window, nowNs()});
      break;
    }
    case XCB_UNMAP_NOTIFY: {
      const auto* unmapped = reinterpret_cast<const xcb_unmap_notify_event_t*>(event);
      m_shown.erase(std::remove(m_shown.begin(), m_shown.end(), unmapped->window), m_shown.end());
      break;
    }
    case XCB_DESTROY_NOTIFY: {
      const auto* destroyed = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
      m_shown.erase(std::remove(m_shown.begin(), m_shown.end(), destroyed->window), m_shown.end());
      break;
    }
    default: break;
    }
  }

  xcb_atom_t m_pid = XCB_NONE;
  // This process's windows on screen, the one mapped last at the end.
  std::vector<xcb_window_t> m_shown;
  std::vector<Mapping> m_mappings;
};

// The pings sent to `window`, each answered when it was or, left without an
// answer, when a later ping to any window was first answered: the GUI thread
// answers in order, and drops a ping whose window it has already let go.
std::vector<PingLoop::Ping> pingsTo(const std::vector<PingLoop::Ping>& pings, xcb_window_t window) {
  std::vector<qint64> served(pings.size(), -1);
  qint64 next = -1;
  for (std::size_t i = pings.size(); i-- > 0;) {
    if (pings[i].answered >= 0) next = next < 0 ? pings[i].answered : std::min(next, pings[i].answered);
    served[i] = next;
  }
  std::vector<PingLoop::Ping> chosen;
  for (std::size_t i = 0; i < pings.size(); ++i) {
    if (pings[i].window == window) chosen.push_back({pings[i].sent, served[i], window});
  }
  return chosen;
}

}  // namespace

int projectOpenChild(int scenario, int rows, const QString& root) {
  using namespace mtr::ui::common;
  using mtr::ui::MainAppWindow;
  const QDir dir(root);
  const QString hot = dir.filePath(QStringLiteral("hot"));
  const QString projectPath = dir.filePath(QStringLiteral("open.mtr6pro"));
  qputenv("QT_QPA_PLATFORM", "xcb");
  orv::bench::prepareProgramProcess(dir.filePath(QStringLiteral("home")).toLocal8Bit());
  static int argc = scenario == kProjectOpen ? 2 : 1;
  static char name[] = "mattora";
  static QByteArray file = projectPath.toLocal8Bit();
  static char* argv[] = {name, scenario == kProjectOpen ? file.data() : nullptr, nullptr};

  LaunchProbe probe;
  std::string error;
  if (scenario == kProjectOpen && !probe.start(&error)) return fail(error);
  mtr::ui::ProgramRun run(argc, argv);
  MainAppWindow* window = run.window();
  if (!run.isRunning() || !window) return fail("the program did not start");
  const std::shared_ptr<MtrDocument> document = run.application().document();
  MultipleImport* page = nullptr;
  for (auto* candidate : window->findChildren<MultipleImport*>()) {
    if (candidate->dataType() == DataTypeForegroundLayer) page = candidate;
  }
  CanvasScene* scene = window->editScreen()->viewer()->scene();
  if (!page || !scene) return fail("no Import page");
  const auto layers = document->project()->layerManager();
  const auto list = layers->foregroundLayerList();
  const auto shownCurrent = [&] {
    const QUuid current = layers->currentForegroundId();
    return !page->tree()->isDecoding() && !current.isNull() && document->renderProcessor()->isLayerLoaded(current) &&
           scene->isReady();
  };

  if (scenario == kProjectPrepare) {
    std::string why;
    StallPrompter* prompter = showEditScreen(*window, why);
    if (!prompter) return fail(why);
    QTest::mouseClick(window->editScreen()->toolsetWidget()->button(mtr::app::ToolsetImport), Qt::LeftButton);
    QCoreApplication::processEvents();
    if (!page->hotFolderSwitch() || !page->browseButton()) return fail("no hot folder on the Import page");
    page->hotFolderSwitch()->click();
    prompter->folder = hot;
    page->browseButton()->click();
    // The thumbnails are cached as the list's worker caches them, made here
    // once per shot: the photos are links to the shots, the same file to the
    // cache, and a worker making thousands of camera thumbnails would take
    // most of an hour on a busy machine.
    const bool listed = hotfolder::serveUntil(
        [&] { return int(list->layers().size()) == rows && shownCurrent(); }, kScenarioLimitMs);
    if (!listed) return fail("the hot folder's photos were not listed");
    const QString cache = cacheFolderPath(document->project()->currentThumbnailFolder());
    const bool colorManaged = document->colorProfileManager() && document->colorProfileManager()->isEnabled();
    std::map<quint64, QString> made;
    for (const auto& layer : list->layers()) {
      if (!layer->thumbnailFilename().isEmpty()) continue;
      struct stat status {};
      if (::stat(QFile::encodeName(layer->path()).constData(), &status) != 0) return fail("a photo is gone");
      const quint64 file = status.st_ino;
      auto shot = made.find(file);
      if (shot == made.end()) {
        mtr::app::ThumbnailCreatingData request(layer->path(), layer->id(), colorManaged, QString(), false);
        ThumbnailCreatingThread::createThumbnail(request, cache);
        if (request.result != mtr::app::kIoSuccess || request.thumbnailPath.isEmpty()) {
          return fail("a thumbnail was not cached");
        }
        shot = made.emplace(file, request.thumbnailPath).first;
      }
      const QString copy = cache + QUuid::createUuid().toString() + QStringLiteral(".png");
      if (!QFile::copy(shot->second, copy)) return fail("a thumbnail was not copied");
      layer->setThumbnailFilename(copy);
    }
    if (document->project()->save(projectPath, QCoreApplication::applicationVersion(), false,
                                  QStringLiteral("6.0")) != 0) {
      return fail("the project was not saved");
    }
    Settings::setMainWindowGeometry(window->saveGeometry());
    std::printf("prepared\n");
    std::fflush(stdout);
    std::_Exit(0);
  }

  PaintWatch paints(window);
  // The rows whose thumbnails came, in the list's order: each is looked at
  // until it has its thumbnail, and not again.
  std::vector<QUuid> waiting;
  std::size_t shown = 0;
  const auto listed = [&] {
    if (waiting.empty()) {
      for (const auto& entry : *list) waiting.push_back(entry.first);
      if (int(waiting.size()) != rows) waiting.clear();
    }
    for (; shown < waiting.size(); ++shown) {
      const auto* row = page->tree()->rowForId(waiting[shown]);
      if (!row || row->isLoading()) return false;
    }
    return !waiting.empty();
  };
  const qint64 settled = settle([&] { return listed() && shownCurrent(); }, paints, kScenarioLimitMs);
  const qint64 end = nowNs();
  probe.stop();
  if (settled < 0) {
    std::fprintf(stderr, "the last paint was %s's\n", paints.lastPainter());
    return fail("the project was not shown within the limit");
  }
  const auto main = xcb_window_t(window->winId());
  const std::vector<PingProbe::Ping> mainPings = pingsTo(probe.pings(), main);
  if (mainPings.empty()) return fail("the main window was never pinged");
  qint64 answering = -1;
  for (const auto& ping : mainPings) {
    if (ping.answered >= 0 && (answering < 0 || ping.answered < answering)) answering = ping.answered;
  }
  if (answering < 0) return fail("the main window answered no ping");
  const StallFigures figures = stallsOf(mainPings, mainPings.front().sent, end);
  StallFigures startup;
  for (const auto& mapping : probe.mappings()) {
    if (mapping.window == main) continue;
    const std::vector<PingProbe::Ping> pings = pingsTo(probe.pings(), mapping.window);
    if (!pings.empty()) startup = stallsOf(pings, pings.front().sent, end);
    break;
  }
  // The project read again as the start-up read it, the fastest of three.
  double readMs = 0.0;
  for (int i = 0; i < 3; ++i) {
    QElapsedTimer clock;
    clock.start();
    int result = 0;
    auto read = std::make_shared<mtr::app::Project>(mtr::app::kOpenProjectFile, projectPath, &result);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    if (result != 0) return fail("the project cannot be read again");
    readMs = i == 0 ? ms : std::min(readMs, ms);
  }
  std::printf("%.1f %.1f %d %lld %lld %.1f %.1f\n", figures.longestMs, figures.overMs, figures.over,
              static_cast<long long>(settled), static_cast<long long>(answering), startup.longestMs, readMs);
  for (const auto& [at, ms] : figures.stalls) {
    std::printf("stall %.0f %.0f\n", at, ms);
    // On the monotonic clock, for a profile recorded on it (perf -k mono).
    std::fprintf(stderr, "stall at %.3f s for %.0f ms\n", double(mainPings.front().sent) / 1e9 + at / 1e3, ms);
  }
  std::fflush(stdout);
  std::_Exit(0);
}

namespace {

// The folder of a saved project of `rows` camera photos in its hot folder,
// with the home whose cache holds their thumbnails; made once per process,
// removed at exit. Empty when it could not be made.
QString preparedProject(int rows) {
  static std::map<int, QString> made;
  const auto known = made.find(rows);
  if (known != made.end()) return known->second;
  const QString shots = cameraShots();
  auto* folder = new QTemporaryDir;
  QString path = folder->isValid() && !shots.isEmpty() ? folder->path() : QString();
  const QString hot = QDir(path).filePath(QStringLiteral("hot"));
  if (!path.isEmpty() && QDir().mkpath(hot)) {
    static std::vector<QString> removed;
    removed.push_back(path);
    if (removed.size() == 1) std::atexit([] {
        for (const QString& gone : removed) QDir(gone).removeRecursively();
      });
    for (int i = 0; i < rows && !path.isEmpty(); ++i) {
      const QString shot = QDir(shots).filePath(QStringLiteral("shot%1.jpg").arg(i % kCameraShots, 2, 10, QChar('0')));
      const QString photo = QDir(hot).filePath(QStringLiteral("camera%1.jpg").arg(i, 4, 10, QChar('0')));
      if (link(QFile::encodeName(shot).constData(), QFile::encodeName(photo).constData()) != 0 &&
          !QFile::copy(shot, photo)) {
        path.clear();
      }
    }
    char self[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (!path.isEmpty() && length > 0) {
      const std::string command = "'" + std::string(self, std::size_t(length)) + "' --window-stall-child " +
                                  std::to_string(int(kProjectPrepare)) + " 0 " + std::to_string(rows) + " '" +
                                  path.toStdString() + "' 2>'" + path.toStdString() + "/prepare.log'";
      FILE* child = popen(command.c_str(), "r");
      char line[512] = {};
      const bool read = child != nullptr && std::fgets(line, sizeof line, child) != nullptr;
      const int status = child != nullptr ? pclose(child) : -1;
      if (!read || status != 0 || std::string(line) != "prepared\n") {
        std::fprintf(stderr, "the project to open was not made: %s", read ? line : "no answer\n");
        path.clear();
      }
    }
  } else {
    path.clear();
  }
  made.emplace(rows, path);
  return path;
}

void BM_WindowStallProjectOpen(benchmark::State& state) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) {
    state.SkipWithError("needs an X display of 1920 x 1080 or more: run under xvfb-run -s \"-screen 0 1920x1200x24\"");
    return;
  }
  char self[4096] = {};
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  const int rows = int(state.range(0));
  const QString project = length > 0 ? preparedProject(rows) : QString();
  if (project.isEmpty()) {
    state.SkipWithError("cannot make the project to open");
    return;
  }
  StallFigures figures;
  double answeringMs = 0.0;
  double startupMs = 0.0;
  double readMs = 0.0;
  for (auto _ : state) {
    const std::string command = "'" + std::string(self, std::size_t(length)) + "' --window-stall-child " +
                                std::to_string(int(kProjectOpen)) + " 0 " + std::to_string(rows) + " '" +
                                project.toStdString() + "' 2>'" + project.toStdString() + "/program.log'";
    const qint64 launch = nowNs();
    FILE* child = popen(command.c_str(), "r");
    char line[512] = {};
    const bool read = child != nullptr && std::fgets(line, sizeof line, child) != nullptr;
    std::string stalls;
    char stall[128] = {};
    while (child != nullptr && std::fgets(stall, sizeof stall, child) != nullptr) {
      double at = 0.0;
      double ms = 0.0;
      if (std::sscanf(stall, "stall %lf %lf", &at, &ms) == 2) {
        char entry[64] = {};
        std::snprintf(entry, sizeof entry, " %.0f@%.2f", ms, at / 1000.0);
        stalls += entry;
      }
    }
    if (!stalls.empty()) std::fprintf(stderr, "main window's stalls over 100 ms (ms@s):%s\n", stalls.c_str());
    const int status = child != nullptr ? pclose(child) : -1;
    long long settled = 0;
    long long answering = 0;
    if (!read || status != 0 ||
        std::sscanf(line, "%lf %lf %d %lld %lld %lf %lf", &figures.longestMs, &figures.overMs, &figures.over,
                    &settled, &answering, &startupMs, &readMs) != 7) {
      std::string why = read ? std::string(line) : std::string("the program's run failed");
      if (!why.empty() && why.back() == '\n') why.pop_back();
      state.SkipWithError(why.c_str());
      return;
    }
    answeringMs = double(answering - launch) / 1e6;
    state.SetIterationTime(double(settled - launch) / 1e9);
  }
  state.counters["longest_stall_ms"] = figures.longestMs;
  state.counters["stalled_over_100ms_ms"] = figures.overMs;
  state.counters["stalls_over_100ms"] = figures.over;
  state.counters["launch_to_answering_ms"] = answeringMs;
  state.counters["startup_window_stall_ms"] = startupMs;
  state.counters["project_read_ms"] = readMs;
}
BENCHMARK(BM_WindowStallProjectOpen)->ArgName("rows")->Arg(2000)->Apply(stallRun);

}  // namespace
}  // namespace orv::bench::windowstall
