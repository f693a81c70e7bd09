#pragma once

// What the window-stall benchmarks share: the probe that times the program's
// window from outside its GUI thread, the window's settling, and the helpers
// of the program's run in a process of its own. The hot-folder scenarios are
// in windowstall_bench.cpp, the project opened from launch in
// windowstall_projectopen_bench.cpp.
//
// The probe: another thread, on an X connection of its own, sends the
// window a _NET_WM_PING every 10 ms, as a window manager does. Qt answers
// on the GUI thread, so a late answer is a frozen window: no repaint, no
// click, no key. A stall runs from a ping's sending to the answer that
// ends a run of late answers. The work is done once the scenario's end
// holds (thumbnails listed, files exported, rows gone); the screen has
// settled at the last paint of the window after that, followed by a second
// without one.

#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QWidget>

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "hotfoldersupport.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/modelobserveradaptor.h"
#include "ui/model/notificationvocabulary.h"

namespace mtr::ui {
class MainAppWindow;
}

namespace orv::bench::windowstall {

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

qint64 nowNs();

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
               xcb_atom_t* extraAtom = nullptr);

  xcb_atom_t atom(const char* name);

  // On the probe's thread: the window to ping now, XCB_NONE for none yet.
  virtual xcb_window_t target() = 0;
  // On the probe's thread: an event other than an answer.
  virtual void heard(xcb_generic_event_t* /*event*/) {}

  xcb_connection_t* m_connection = nullptr;
  xcb_window_t m_root = XCB_NONE;

private:
  void send(xcb_window_t window);
  void take(xcb_generic_event_t* event);
  void run();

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
StallFigures stallsOf(const std::vector<PingProbe::Ping>& pings, qint64 from, qint64 end);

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

[[nodiscard]] int fail(const std::string& what);

QAbstractButton* buttonWithText(QWidget* parent, const QString& text);

// The program's window placed at 1920 x 1080 on a screen of that size at
// least and shown, its pages loaded, every question answered by the
// StallPrompter it returns (the prompter's owner is the program), and the
// Edit screen chosen as a click chooses it. Null, with `why` said, where
// any of that fails.
StallPrompter* showEditScreen(mtr::ui::MainAppWindow& window, std::string& why);

// Serves the window's events until `done` holds, and then until the window
// has painted nothing for kQuietMs, and `leastMs` at least. Returns when the
// screen settled (the later of the work's end and the last paint), or -1
// past the limit.
qint64 settle(const std::function<bool()>& done, const PaintWatch& paints, qint64 limitMs, qint64 leastMs = 0);

// A run of the project-open scenarios in the program's process
// (windowstall_projectopen_bench.cpp), which windowStallChild hands them to.
int projectOpenChild(int scenario, int rows, const QString& root);

// ----------------------------------------------------------------------------
// The benchmarks

// The shots the camera photos are copied from, written once by a process of
// their own (--write-batch-photos), removed at exit.
const QString& cameraShots();

// With --benchmark_repetitions, the worst run beside the median.
void stallRun(benchmark::internal::Benchmark* b);

}  // namespace orv::bench::windowstall
