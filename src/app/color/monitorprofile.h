#pragma once

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

namespace mtr::app {

// The ICC profile that a colour-managed X11 desktop publishes for one
// monitor: the bytes of the root window property "_ICC_PROFILE" for the first
// monitor and "_ICC_PROFILE_<n>" for monitor n. The desktop publishes the
// profile itself, not a file name, so the bytes are what identifies it.
struct MonitorProfile {
  QString source;   // name of the property read
  QByteArray data;  // empty when the monitor has no profile (it shows sRGB)

  // Reads the profile of the monitor nearest to the global point from the X
  // display named by DISPLAY. False when no display can be opened.
  static bool at(const QPoint& globalPoint, MonitorProfile& out);
};

// The property name for a monitor's profile.
QString monitorProfileAtomName(int monitor);

// The monitor that holds the point, else the one nearest to it (the first
// of equally near ones); -1 for no monitors.
int nearestMonitor(const QPoint& point, const QList<QRect>& monitors);

}  // namespace mtr::app
