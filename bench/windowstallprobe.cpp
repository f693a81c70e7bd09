/*
 * Measures how long a window's GUI thread leaves X pings unanswered while a scenario runs.
 * connect() prepares the X connection and then starts a thread looping in run(), where send()
 * appends a numbered record and take() fills in its answer time. The records belong to that thread
 * until stop() has joined it; then stallsOf() can merge them into stalls. On the GUI thread,
 * showEditScreen() brings the window to its starting state, and settle() serves events until the
 * work is done and painting has ceased.
 */
#include "windowstallprobe.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "ui/base/prompter.h"
#include "ui/shell/mainappwindow.h"
#include "ui/shell/ribbonbar.h"
#include "ui/shell/screens.h"

namespace orv::bench::windowstall {

qint64 nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// ----------------------------------------------------------------------------
// The probe

bool PingLoop::connect(std::uint32_t rootEvents, std::string* error, const char* extra, xcb_atom_t* extraAtom) {
  // A failed connection is still an object to free, so it stays in m_connection for stop() to
  // disconnect.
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
  // Started last, as run() uses the connection and atoms set above without a lock.
  m_thread = std::thread([this] { run(); });
  return true;
}

xcb_atom_t PingLoop::atom(const char* name) {
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(
      xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, std::uint16_t(std::strlen(name)), name),
                            nullptr),
      &free);
  return reply ? reply->atom : XCB_NONE;
}

void PingLoop::send(xcb_window_t window) {
  xcb_client_message_event_t ping{};
  ping.response_type = XCB_CLIENT_MESSAGE;
  ping.format = 32;
  ping.window = window;
  ping.type = m_protocols;
  ping.data.data32[0] = m_ping;
  // The time stamp field carries the ping's number, which comes back.
  ping.data.data32[1] = std::uint32_t(m_pings.size() + 1);
  ping.data.data32[2] = window;
  // Recorded before the event goes out, so the time of sending is never later than the real one.
  m_pings.push_back({nowNs(), -1, window});
  xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ping));
  xcb_flush(m_connection);
}

void PingLoop::take(xcb_generic_event_t* event) {
  // The top bit marks events made by SendEvent, as ping answers are; without the mask they would
  // not match.
  if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) {
    heard(event);
    return;
  }
  const auto* answer = reinterpret_cast<const xcb_client_message_event_t*>(event);
  if (answer->type != m_protocols || answer->data.data32[0] != m_ping) return;
  const std::size_t number = answer->data.data32[1];
  // Numbers start at 1, so ping 1 is m_pings[0]. Only the first answer counts, and it must name
  // the window pinged.
  if (number >= 1 && number <= m_pings.size() && m_pings[number - 1].answered < 0 &&
      m_pings[number - 1].window == answer->data.data32[2]) {
    m_pings[number - 1].answered = nowNs();
  }
}

void PingLoop::run() {
  const int fd = xcb_get_file_descriptor(m_connection);
  const qint64 interval = std::chrono::duration_cast<std::chrono::nanoseconds>(kPingInterval).count();
  qint64 next = nowNs();
  while (!m_stop && !xcb_connection_has_error(m_connection)) {
    const qint64 now = nowNs();
    const xcb_window_t window = target();
    // With a 10 ms interval, a ping due at 100 and sent at 103 puts the next at 110; sent at 130,
    // it puts the next at 135.
    if (now >= next && window != XCB_NONE) {
      send(window);
      // A late probe does not make up for lost pings with a burst.
      next = std::max(next + interval, now + interval / 2);
    }
    // Without a window, target() is asked again after 1 ms at the latest; otherwise the wait lasts
    // until the next ping is due or the socket has data.
    const qint64 wait = window == XCB_NONE ? interval / 10 : std::max<qint64>(0, next - nowNs());
    pollfd readable{fd, POLLIN, 0};
    const timespec timeout{time_t(wait / 1000000000), long(wait % 1000000000)};
    ppoll(&readable, 1, &timeout, nullptr);
    // Drains the whole queue, since events xcb has already read no longer make the socket
    // readable.
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
      take(event);
      free(event);
    }
  }
}

// Walks the pings in sending order with one span open at a time. Pings sent at 10 and 20 ms and
// both answered at 200 make one span of 190 ms, counted once in `over`. A freeze already under way
// at `from` counts only from the first ping sent since.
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

// ----------------------------------------------------------------------------
// The window

[[nodiscard]] int fail(const std::string& what) {
  std::printf("error %s\n", what.c_str());
  std::fflush(stdout);
  return 1;
}

// Searches all descendants for the first match. The whole label must agree apart from case,
// including any `&` that marks a shortcut.
QAbstractButton* buttonWithText(QWidget* parent, const QString& text) {
  if (!parent) return nullptr;
  for (auto* button : parent->findChildren<QAbstractButton*>()) {
    if (button->text().compare(text, Qt::CaseInsensitive) == 0) return button;
  }
  return nullptr;
}

StallPrompter* showEditScreen(mtr::ui::MainAppWindow& window, std::string& why) {
  const QSize screen = QGuiApplication::primaryScreen()->size();
  if (screen.width() < kWindowWidth || screen.height() < kWindowHeight) {
    why = "the X screen is smaller than 1920 x 1080";
    return nullptr;
  }
  window.setWindowState(Qt::WindowNoState);
  window.setGeometry(0, 0, kWindowWidth, kWindowHeight);
  if (!QTest::qWaitForWindowExposed(&window)) {
    why = "the window is not shown";
    return nullptr;
  }
  if (!hotfolder::serveUntilPagesLoaded(window)) {
    why = "the Home page did not load";
    return nullptr;
  }
  // Installed before the click, so that it can answer what the click asks. The raw pointer is good
  // only while the program keeps the prompter.
  auto* prompter = new StallPrompter;
  mtr::ui::common::setPrompter(std::unique_ptr<mtr::ui::common::Prompter>(prompter));
  QTest::mouseClick(window.ribbon()->screenButton(mtr::ui::common::ScreenEdit), Qt::LeftButton);
  return prompter;
}

// Looks every 20 ms from a nested event loop. If done() first holds at 3000 ms and the last paint
// comes at 3400, the loop ends at the first look from 4400 on and 3400 is returned. A larger
// `leastMs` delays the end, and paints in that time still move the result.
qint64 settle(const std::function<bool()>& done, const PaintWatch& paints, qint64 limitMs, qint64 leastMs) {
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

// ----------------------------------------------------------------------------
// The benchmarks

const QString& cameraShots() {
  static const QString folder = [] {
    auto* made = new QTemporaryDir;
    if (!made->isValid()) return QString();
    // Static, so that the captureless exit handler can reach it. `made` is never deleted, which
    // leaves the removal to that handler.
    static const QString path = made->path();
    std::atexit([] { QDir(path).removeRecursively(); });
    char self[4096] = {};
    // Resolved here because /proc/self/exe would name the shell if the command itself used it.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return QString();
    const std::string command = "'" + std::string(self, std::size_t(length)) + "' --write-batch-photos '" +
                                path.toStdString() + "' " + std::to_string(kCameraShots) + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0 ? path : QString();
  }();
  return folder;
}

void stallRun(benchmark::internal::Benchmark* b) {
  b->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond)->ComputeStatistics("max", [](const std::vector<double>& v) {
    return *std::max_element(v.begin(), v.end());
  });
}

}  // namespace orv::bench::windowstall
