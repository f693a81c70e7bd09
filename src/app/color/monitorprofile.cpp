#include "app/color/monitorprofile.h"

#include <QGuiApplication>
#include <QScreen>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdint>
#include <limits>
#include <memory>

namespace mtr::app {

namespace {

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

struct XFreeDeleter {
  void operator()(unsigned char* data) const { XFree(data); }
};

// The monitors as Qt lists them when it runs on this X server; otherwise the
// whole default screen counts as the one monitor.
QList<QRect> monitorRects(Display* display) {
  QList<QRect> rects;
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
      QGuiApplication::platformName() == QLatin1String("xcb")) {
    for (const QScreen* screen : QGuiApplication::screens()) {
      rects.append(screen->geometry());
    }
  }
  if (rects.isEmpty()) {
    const int screen = DefaultScreen(display);
    rects.append(QRect(0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)));
  }
  return rects;
}

// The whole value of an 8-bit root window property; empty when it is absent.
QByteArray rootProperty(Display* display, const QString& name) {
  const Atom atom = XInternAtom(display, name.toLatin1().constData(), True);
  if (atom == None) {
    return QByteArray();
  }
  const Window root = DefaultRootWindow(display);
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long bytesAfter = 0;
  unsigned char* raw = nullptr;
  // A first read of no data tells the length; the second reads it all.
  if (XGetWindowProperty(display, root, atom, 0, 0, False, AnyPropertyType, &type, &format, &items,
                         &bytesAfter, &raw) != Success) {
    return QByteArray();
  }
  std::unique_ptr<unsigned char, XFreeDeleter> guard(raw);
  if (type == None || format != 8 || bytesAfter == 0 ||
      bytesAfter > static_cast<unsigned long>(std::numeric_limits<int>::max())) {
    return QByteArray();
  }
  raw = nullptr;
  // The length is counted in 32-bit units.
  const long units = static_cast<long>((bytesAfter + 3) / 4);
  if (XGetWindowProperty(display, root, atom, 0, units, False, AnyPropertyType, &type, &format, &items,
                         &bytesAfter, &raw) != Success) {
    return QByteArray();
  }
  guard.reset(raw);
  if (type == None || format != 8 || !raw) {
    return QByteArray();
  }
  return QByteArray(reinterpret_cast<const char*>(raw), static_cast<int>(items));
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
  const DisplayPtr display(XOpenDisplay(nullptr));
  if (!display) {
    return false;
  }
  const int monitor = nearestMonitor(globalPoint, monitorRects(display.get()));
  out.source = monitorProfileAtomName(monitor);
  out.data = rootProperty(display.get(), out.source);
  return true;
}

}  // namespace mtr::app
