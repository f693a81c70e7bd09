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
// The probe: another thread, on an X connection of its own, sends the
// window a _NET_WM_PING every 10 ms, as a window manager does. Qt answers
// on the GUI thread, so a late answer is a frozen window: no repaint, no
// click, no key. A stall runs from a ping's sending to the answer that
// ends a run of late answers. The work is done once the scenario's end
// holds (thumbnails listed, files exported, rows gone); the screen has
// settled at the last paint of the window after that, followed by a second
// without one.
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
// BM_WindowStallProjectOpen: a saved project of 2,000 camera photos in its
// hot folder, their thumbnails cached, opened from launch (`mattora
// project.mtr6pro`); see the end of this file for what it reports.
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
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QMenu>
#include <QTimer>
#include <QUuid>

#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/color/colorprofilemanager.h"
#include "app/files/imagefiles.h"
#include "app/files/thumbnailcreatingdata.h"
#include "app/project/foregroundimagelayerlist.h"
#include "app/project/imagelayer.h"
#include "app/project/imagelayerlist.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "app/render/renderprocessor.h"
#include "benchsupport.h"
#include "hotfoldersupport.h"
#include "processmemory.h"
#include "ui/base/paths.h"
#include "ui/base/prompter.h"
#include "ui/base/resourcebundles.h"
#include "ui/base/settings.h"
#include "ui/canvas/canvasscene.h"
#include "ui/media/imagelayertreewidgets.h"
#include "ui/media/mediaactionsmenu.h"
#include "ui/media/multipleimport.h"
#include "ui/media/mediatreewidget.h"
#include "ui/media/thumbnailcreatingthread.h"
#include "ui/model/mtrdocument.h"
#include "ui/model/projectmetatypes.h"
#include "ui/output/exportprogressdialog.h"
#include "ui/output/multipleexport.h"
#include "ui/panels/mtrdashboard.h"
#include "ui/shell/mainappwindow.h"
#include "ui/shell/mtrapplication.h"
#include "ui/shell/programrun.h"
#include "ui/shell/ribbonbar.h"
#include "ui/shell/screens.h"
#include "ui/shell/toolsetwidget.h"
#include "ui/shell/viewer.h"
#include "ui/shell/webviewwidget.h"
#include "ui/widgets/button.h"
#include "ui/widgets/choicecontrols.h"
#include "widgetapplication.h"

namespace orv::bench {
namespace windowstall {
namespace {

enum Scenario : int {
  kCameraAtOnce = 0,
  kCameraTrickle = 1,
  kSmallAtOnce = 2,
  kSmallAtOnceExported = 3,
  kFolderTrashed = 4,
  kFolderRemoved = 5,
  kAutoExportOff = 6,
  kEvening = 7,
  kFolderChosen = 10,
  // A project opened from launch: made and saved by one run of the
  // program, opened by the next.
  kProjectPrepare = 20,
  kProjectOpen = 21,
};

constexpr int kWindowWidth = 1920;
constexpr int kWindowHeight = 1080;
constexpr auto kPingInterval = std::chrono::milliseconds(10);
constexpr qint64 kStallMs = 100;
// The window has settled once it has painted nothing for this long after
// the work was done.
constexpr qint64 kQuietMs = 1000;
constexpr qint64 kTrickleIntervalMs = 500;
constexpr qint64 kEveningIntervalMs = 1500;
// The evening's background, staged beside its photos; not a photo to
// arrive (those are "*.jpg").
constexpr char kEveningBackground[] = "sky.jpeg";
// The least a scenario whose folder goes away is probed, from the move: the
// idle pixel memory goes back 3 to 6 s after the renders' last use, and the
// heap's free pages with it.
constexpr qint64 kIdleReturnMs = 8000;
// Any scenario that has not settled by then failed.
constexpr qint64 kScenarioLimitMs = 600000;
// The camera photos of a run are copies of a few shots, each with its own
// grain as a camera's are.
constexpr int kCameraShots = 3;

qint64 nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// ----------------------------------------------------------------------------
// The probe

// Pings top-level windows from a thread and an X connection of its own,
// and keeps when each ping went, to which window, and when its answer came.
// The probes below say which window is pinged and what else they hear.
class PingLoop {
public:
  struct Ping {
    qint64 sent = 0;
    qint64 answered = -1;
    xcb_window_t window = XCB_NONE;
  };

  virtual ~PingLoop() { stop(); }

  // Once stopped, the pings can be read. A probe stops before it goes: the
  // thread calls into it.
  void stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_connection) xcb_disconnect(m_connection);
    m_connection = nullptr;
  }

  const std::vector<Ping>& pings() const { return m_pings; }

protected:
  // Connects and names the ping and `extra`; hears `rootEvents` on the root,
  // where Qt answers (to the clients that hear its structure, and to the
  // window manager, of which there is none here).
  bool connect(std::uint32_t rootEvents, std::string* error, const char* extra = nullptr,
               xcb_atom_t* extraAtom = nullptr) {
    m_connection = xcb_connect(nullptr, nullptr);
    if (!m_connection || xcb_connection_has_error(m_connection)) {
      *error = "the probe cannot reach the X server";
      return false;
    }
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    m_protocols = atom("WM_PROTOCOLS");
    m_ping = atom("_NET_WM_PING");
    if (extra) *extraAtom = atom(extra);
    if (m_protocols == XCB_NONE || m_ping == XCB_NONE || (extra && *extraAtom == XCB_NONE)) {
      *error = "the probe cannot name its message";
      return false;
    }
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &rootEvents);
    xcb_flush(m_connection);
    m_pings.reserve(std::size_t(kScenarioLimitMs / kPingInterval.count()) * 2);
    m_thread = std::thread([this] { run(); });
    return true;
  }

  xcb_atom_t atom(const char* name) {
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(
        xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, std::uint16_t(std::strlen(name)), name),
                              nullptr),
        &free);
    return reply ? reply->atom : XCB_NONE;
  }

  // On the probe's thread: the window to ping now, XCB_NONE for none yet.
  virtual xcb_window_t target() = 0;
  // On the probe's thread: an event other than an answer.
  virtual void heard(xcb_generic_event_t* /*event*/) {}

  xcb_connection_t* m_connection = nullptr;
  xcb_window_t m_root = XCB_NONE;

private:
  void send(xcb_window_t window) {
    xcb_client_message_event_t ping{};
    ping.response_type = XCB_CLIENT_MESSAGE;
    ping.format = 32;
    ping.window = window;
    ping.type = m_protocols;
    ping.data.data32[0] = m_ping;
    // The time stamp field carries the ping's number, which comes back.
    ping.data.data32[1] = std::uint32_t(m_pings.size() + 1);
    ping.data.data32[2] = window;
    m_pings.push_back({nowNs(), -1, window});
    xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ping));
    xcb_flush(m_connection);
  }

  void take(xcb_generic_event_t* event) {
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) {
      heard(event);
      return;
    }
    const auto* answer = reinterpret_cast<const xcb_client_message_event_t*>(event);
    if (answer->type != m_protocols || answer->data.data32[0] != m_ping) return;
    const std::size_t number = answer->data.data32[1];
    if (number >= 1 && number <= m_pings.size() && m_pings[number - 1].answered < 0 &&
        m_pings[number - 1].window == answer->data.data32[2]) {
      m_pings[number - 1].answered = nowNs();
    }
  }

  void run() {
    const int fd = xcb_get_file_descriptor(m_connection);
    const qint64 interval = std::chrono::duration_cast<std::chrono::nanoseconds>(kPingInterval).count();
    qint64 next = nowNs();
    while (!m_stop && !xcb_connection_has_error(m_connection)) {
      const qint64 now = nowNs();
      const xcb_window_t window = target();
      if (now >= next && window != XCB_NONE) {
        send(window);
        // A late probe does not make up for lost pings with a burst.
        next = std::max(next + interval, now + interval / 2);
      }
      const qint64 wait = window == XCB_NONE ? interval / 10 : std::max<qint64>(0, next - nowNs());
      pollfd readable{fd, POLLIN, 0};
      const timespec timeout{time_t(wait / 1000000000), long(wait % 1000000000)};
      ppoll(&readable, 1, &timeout, nullptr);
      while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
        take(event);
        free(event);
      }
    }
  }

  xcb_atom_t m_protocols = XCB_NONE;
  xcb_atom_t m_ping = XCB_NONE;
  std::vector<Ping> m_pings;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

// Pings one top-level window.
class PingProbe : public PingLoop {
public:
  ~PingProbe() override { stop(); }

  bool start(xcb_window_t window, std::string* error) {
    m_window = window;
    return connect(XCB_EVENT_MASK_STRUCTURE_NOTIFY, error);
  }

private:
  xcb_window_t target() override { return m_window; }

  xcb_window_t m_window = XCB_NONE;
};

struct StallFigures {
  double longestMs = 0.0;
  double overMs = 0.0;
  int over = 0;
  int answered = 0;
  // Each stall over 100 ms: when it began (from `from`) and how long it was,
  // in milliseconds.
  std::vector<std::pair<double, double>> stalls;
};

// The stalls among the pings sent from `from` on: overlapping spans from a
// ping's sending to its answer (or to `end`, unanswered) make one stall,
// as the GUI thread answers every waiting ping at once when it comes back.
StallFigures stallsOf(const std::vector<PingProbe::Ping>& pings, qint64 from, qint64 end) {
  StallFigures figures;
  qint64 start = -1;
  qint64 finish = -1;
  const auto close = [&] {
    if (start < 0) return;
    const double ms = double(finish - start) / 1e6;
    figures.longestMs = std::max(figures.longestMs, ms);
    if (ms > double(kStallMs)) {
      figures.overMs += ms;
      ++figures.over;
      figures.stalls.emplace_back(double(start - from) / 1e6, ms);
    }
  };
  for (const PingProbe::Ping& ping : pings) {
    if (ping.sent < from) continue;
    const qint64 answered = ping.answered >= 0 ? ping.answered : end;
    if (ping.answered >= 0) ++figures.answered;
    if (start >= 0 && ping.sent <= finish) {
      finish = std::max(finish, answered);
      continue;
    }
    close();
    start = ping.sent;
    finish = answered;
  }
  close();
  return figures;
}

// When the main window last painted, as the program's GUI thread paints it.
class PaintWatch : public QObject {
public:
  explicit PaintWatch(QWidget* window) : m_window(window) { qApp->installEventFilter(this); }
  ~PaintWatch() override { qApp->removeEventFilter(this); }
  qint64 last() const { return m_last; }
  const char* lastPainter() const { return m_lastPainter; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == m_window) {
      m_last = nowNs();
      m_lastPainter = watched->metaObject()->className();
    }
    return false;
  }

private:
  QWidget* m_window;
  qint64 m_last = 0;
  const char* m_lastPainter = "";
};

// ----------------------------------------------------------------------------
// The window

// Answers the folder choosers with the folder set last, and every question
// with its first button; nothing is shown.
class StallPrompter : public hotfolder::FolderPrompter {
public:
  StallPrompter() : FolderPrompter(QString()) {}
  QString existingDirectory(QWidget*, const QString&, const QString&) override { return folder; }
  QStringList openFileNames(QWidget*, const QString&, const QString&, const QString&) override { return files; }
  QString folder;
  QStringList files;
};

// The photos the lists have thumbnails for, and those exported.
class ListProgress : public mtr::ui::common::ModelObserverAdaptor<mtr::ui::common::MattoraModel> {
public:
  void notified(const mtr::ui::common::Notification& n) override {
    using namespace mtr::ui::common;
    if (n.type != DataTypeForegroundLayer) return;
    if (n.field == DataFieldThumbnailLoaded) thumbnails.insert(n.id);
    if (n.field == DataFieldExported && n.value.toBool()) exported.insert(n.id);
  }
  QSet<QUuid> thumbnails;
  QSet<QUuid> exported;
};

// Whether the thumbnail of one background has come.
class BackgroundThumbnail : public mtr::ui::common::ModelObserverAdaptor<mtr::ui::common::MattoraModel> {
public:
  explicit BackgroundThumbnail(const QUuid& id) : m_id(id) {}
  void notified(const mtr::ui::common::Notification& n) override {
    if (n.id == m_id && n.field == mtr::ui::common::DataFieldThumbnailLoaded) arrived = true;
  }
  bool arrived = false;

private:
  QUuid m_id;
};

// When each photo was written, as the window hears it.
class ExportTimes : public mtr::ui::common::ModelObserverAdaptor<mtr::ui::common::MattoraModel> {
public:
  void notified(const mtr::ui::common::Notification& n) override {
    using namespace mtr::ui::common;
    if (n.type == DataTypeForegroundLayer && n.field == DataFieldExported && n.value.toBool()) times.push_back(nowNs());
  }
  std::vector<qint64> times;
};

[[nodiscard]] int fail(const std::string& what) {
  std::printf("error %s\n", what.c_str());
  std::fflush(stdout);
  return 1;
}

QAbstractButton* buttonWithText(QWidget* parent, const QString& text) {
  if (!parent) return nullptr;
  for (auto* button : parent->findChildren<QAbstractButton*>()) {
    if (button->text().compare(text, Qt::CaseInsensitive) == 0) return button;
  }
  return nullptr;
}

// Serves the window's events until `done` holds, and then until the window
// has painted nothing for kQuietMs, and `leastMs` at least. Returns when the
// screen settled (the later of the work's end and the last paint), or -1
// past the limit.
qint64 settle(const std::function<bool()>& done, const PaintWatch& paints, qint64 limitMs, qint64 leastMs = 0) {
  const qint64 begin = nowNs();
  qint64 doneAt = -1;
  qint64 settledAt = -1;
  QEventLoop loop;
  QTimer look;
  look.setInterval(20);
  QObject::connect(&look, &QTimer::timeout, &loop, [&] {
    const qint64 now = nowNs();
    if (doneAt < 0 && done()) doneAt = now;
    if (doneAt >= 0) {
      const qint64 last = std::max(doneAt, paints.last());
      if (now - last >= kQuietMs * 1000000 && now - begin >= leastMs * 1000000) {
        settledAt = last;
        loop.quit();
        return;
      }
    }
    if (now - begin > limitMs * 1000000) loop.quit();
  });
  look.start();
  loop.exec();
  return settledAt;
}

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

int projectOpenChild(int scenario, int rows, const QString& root);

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
  const QSize screen = QGuiApplication::primaryScreen()->size();
  if (screen.width() < kWindowWidth || screen.height() < kWindowHeight) {
    return fail("the X screen is smaller than 1920 x 1080");
  }
  const std::shared_ptr<MtrDocument> document = run.application().document();
  const std::shared_ptr<MtrDashboard> dashboard = run.application().dashboard();
  window->setWindowState(Qt::WindowNoState);
  window->setGeometry(0, 0, kWindowWidth, kWindowHeight);
  if (!QTest::qWaitForWindowExposed(window)) return fail("the window is not shown");
  const bool homeShown = hotfolder::serveUntilPagesLoaded(*window);
  if (!homeShown) return fail("the Home page did not load");

  auto* prompter = new StallPrompter;
  setPrompter(std::unique_ptr<Prompter>(prompter));
  QTest::mouseClick(window->ribbon()->screenButton(ScreenEdit), Qt::LeftButton);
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

// The shots the camera photos are copied from, written once by a process of
// their own (--write-batch-photos), removed at exit.
const QString& cameraShots() {
  static const QString folder = [] {
    auto* made = new QTemporaryDir;
    if (!made->isValid()) return QString();
    static const QString path = made->path();
    std::atexit([] { QDir(path).removeRecursively(); });
    char self[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return QString();
    const std::string command = "'" + std::string(self, std::size_t(length)) + "' --write-batch-photos '" +
                                path.toStdString() + "' " + std::to_string(kCameraShots) + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0 ? path : QString();
  }();
  return folder;
}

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

// With --benchmark_repetitions, the worst run beside the median.
void stallRun(benchmark::internal::Benchmark* b) {
  b->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond)->ComputeStatistics("max", [](const std::vector<double>& v) {
    return *std::max_element(v.begin(), v.end());
  });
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

// ----------------------------------------------------------------------------
// Opening a saved project from launch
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
// the screen settles as above.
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

namespace windowstall {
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
    const QSize screen = QGuiApplication::primaryScreen()->size();
    if (screen.width() < kWindowWidth || screen.height() < kWindowHeight) {
      return fail("the X screen is smaller than 1920 x 1080");
    }
    window->setWindowState(Qt::WindowNoState);
    window->setGeometry(0, 0, kWindowWidth, kWindowHeight);
    if (!QTest::qWaitForWindowExposed(window)) return fail("the window is not shown");
    const bool homeShown = hotfolder::serveUntilPagesLoaded(*window);
    if (!homeShown) return fail("the Home page did not load");
    auto* prompter = new StallPrompter;
    setPrompter(std::unique_ptr<Prompter>(prompter));
    QTest::mouseClick(window->ribbon()->screenButton(ScreenEdit), Qt::LeftButton);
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
}  // namespace windowstall
}  // namespace orv::bench
