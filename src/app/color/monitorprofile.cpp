#include "app/color/monitorprofile.h"

#include <QGuiApplication>
#include <QScreen>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <memory>

#include <pthread.h>

namespace mtr::app {

namespace {

struct ConnectionCloser {
  void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using ConnectionPtr = std::unique_ptr<xcb_connection_t, ConnectionCloser>;

struct FreeDeleter {
  void operator()(void* reply) const { std::free(reply); }
};
template <typename T>
using ReplyPtr = std::unique_ptr<T, FreeDeleter>;

// The X server is a peer that may go away in the middle of a request: a
// server that resets when its last other client leaves closes the
// connections it has just accepted. Writing to such a socket raises SIGPIPE,
// which would end whatever process reads the profile, so the signal is held
// back on this thread while it talks to the server and any that arose is
// taken before the thread's mask comes back; the write fails with EPIPE and
// the connection reports the error instead.
class BrokenPipeGuard {
public:
  BrokenPipeGuard() {
    sigemptyset(&m_pipe);
    sigaddset(&m_pipe, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    // A SIGPIPE already pending for the thread is not ours to take.
    m_alreadyPending = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &m_pipe, &m_previous);
  }

  ~BrokenPipeGuard() {
    if (!m_alreadyPending) {
      const timespec now{0, 0};
      while (sigtimedwait(&m_pipe, nullptr, &now) == SIGPIPE) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
  }

  BrokenPipeGuard(const BrokenPipeGuard&) = delete;
  BrokenPipeGuard& operator=(const BrokenPipeGuard&) = delete;

private:
  sigset_t m_pipe;
  sigset_t m_previous;
  bool m_alreadyPending = false;
};

// The monitors as Qt lists them when it runs on this X server; otherwise the
// whole default screen counts as the one monitor.
QList<QRect> monitorRects(const xcb_screen_t& screen) {
  QList<QRect> rects;
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
      QGuiApplication::platformName() == QLatin1String("xcb")) {
    for (const QScreen* qscreen : QGuiApplication::screens()) {
      rects.append(qscreen->geometry());
    }
  }
  if (rects.isEmpty()) {
    rects.append(QRect(0, 0, screen.width_in_pixels, screen.height_in_pixels));
  }
  return rects;
}

// The whole value of an 8-bit root window property; empty when it is absent.
// False when the connection broke on the way.
bool rootProperty(xcb_connection_t* connection, xcb_window_t root, const QString& name, QByteArray& out) {
  out.clear();
  const QByteArray atomName = name.toLatin1();
  ReplyPtr<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(atomName.size()), atomName.constData()),
      nullptr));
  if (!atom) {
    return !xcb_connection_has_error(connection);
  }
  if (atom->atom == XCB_ATOM_NONE) {
    return true;
  }
  // A first read of no data tells the length; the second reads it all.
  ReplyPtr<xcb_get_property_reply_t> head(xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, root, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr));
  if (!head) {
    return !xcb_connection_has_error(connection);
  }
  if (head->type == XCB_ATOM_NONE || head->format != 8 || head->bytes_after == 0 ||
      head->bytes_after > static_cast<std::uint32_t>(std::numeric_limits<int>::max())) {
    return true;
  }
  // The length is counted in 32-bit units.
  const std::uint32_t units = (head->bytes_after + 3) / 4;
  ReplyPtr<xcb_get_property_reply_t> whole(xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, root, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, units), nullptr));
  if (!whole) {
    return !xcb_connection_has_error(connection);
  }
  const int length = xcb_get_property_value_length(whole.get());
  if (whole->type == XCB_ATOM_NONE || whole->format != 8 || length <= 0) {
    return true;
  }
  out = QByteArray(static_cast<const char*>(xcb_get_property_value(whole.get())), length);
  return true;
}

enum class ReadResult { Read, NoDisplay, Broken };

ReadResult readProfile(const QPoint& globalPoint, MonitorProfile& out) {
  int screenNumber = 0;
  const ConnectionPtr connection(xcb_connect(nullptr, &screenNumber));
  if (xcb_connection_has_error(connection.get())) {
    return ReadResult::NoDisplay;
  }
  const xcb_setup_t* setup = xcb_get_setup(connection.get());
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
  for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
    xcb_screen_next(&screens);
  }
  if (screens.rem <= 0) {
    return ReadResult::NoDisplay;
  }
  const xcb_screen_t& screen = *screens.data;
  const int monitor = nearestMonitor(globalPoint, monitorRects(screen));
  out.source = monitorProfileAtomName(monitor);
  if (!rootProperty(connection.get(), screen.root, out.source, out.data)) {
    out.data.clear();
    return ReadResult::Broken;
  }
  return ReadResult::Read;
}

}  // namespace

QString monitorProfileAtomName(int monitor) {
  return monitor <= 0 ? QStringLiteral("_ICC_PROFILE") : QStringLiteral("_ICC_PROFILE_%1").arg(monitor);
}

int nearestMonitor(const QPoint& point, const QList<QRect>& monitors) {
  int best = -1;
  std::int64_t bestDistance = 0;
  for (int i = 0; i < monitors.size(); ++i) {
    const QRect& r = monitors[i];
    const std::int64_t x = point.x(), y = point.y();
    const std::int64_t dx = x < r.left() ? r.left() - x : (x > r.right() ? x - r.right() : 0);
    const std::int64_t dy = y < r.top() ? r.top() - y : (y > r.bottom() ? y - r.bottom() : 0);
    const std::int64_t distance = dx * dx + dy * dy;
    if (best < 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

bool MonitorProfile::at(const QPoint& globalPoint, MonitorProfile& out) {
  const BrokenPipeGuard guard;
  // xcb, unlike Xlib, never ends the process when the server hangs up: the
  // connection only reports it. A connection that broke, or a server that
  // refused us while it was starting over, is tried once more.
  for (int attempt = 0; attempt < 2; ++attempt) {
    out = MonitorProfile();
    if (readProfile(globalPoint, out) == ReadResult::Read) {
      return true;
    }
  }
  out = MonitorProfile();
  return false;
}

}  // namespace mtr::app
