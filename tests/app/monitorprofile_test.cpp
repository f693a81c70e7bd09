#include "app/color/monitorprofile.h"

#include <QByteArray>
#include <QProcess>

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/color/colorprofilemanager.h"
#include "colortestsupport.h"

namespace mtr::app {
namespace {

using namespace test;

TEST(MonitorProfile, PropertyNamePerMonitor) {
  EXPECT_EQ(monitorProfileAtomName(0), "_ICC_PROFILE");
  EXPECT_EQ(monitorProfileAtomName(1), "_ICC_PROFILE_1");
  EXPECT_EQ(monitorProfileAtomName(12), "_ICC_PROFILE_12");
}

TEST(MonitorProfile, NearestMonitorOfAPoint) {
  const QList<QRect> monitors = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024), QRect(0, 1080, 1920, 1080)};
  struct Case {
    QPoint point;
    int expected;
  };
  const std::vector<Case> cases = {
      {{100, 100}, 0},   {{1919, 1079}, 0},  {{1920, 0}, 1},     {{3000, 500}, 1},  {{500, 1500}, 2},
      {{-50, 40}, 0},    {{5000, 100}, 1},   {{2500, 1100}, 1},  {{2500, 2000}, 2},
      {{1950, 1100}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.point.x() << "," << c.point.y());
    EXPECT_EQ(nearestMonitor(c.point, monitors), c.expected);
  }
  EXPECT_EQ(nearestMonitor(QPoint(), {}), -1);
  EXPECT_EQ(nearestMonitor(QPoint(3000, 0), {QRect(0, 0, 10, 10), QRect(0, 0, 10, 10)}), 0);
}

// An X display for the test: the one DISPLAY names, else a private Xvfb
// that picks a free display number itself.
class XDisplay {
public:
  XDisplay() {
    display_ = XOpenDisplay(nullptr);
    if (display_) {
      return;
    }
    server_ = std::make_unique<QProcess>();
    server_->start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                            QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!server_->waitForStarted(5000)) {
      return;
    }
    QByteArray number;
    while (!number.endsWith('\n') && server_->waitForReadyRead(10000)) {
      number += server_->readAllStandardOutput();
    }
    const std::string name = ":" + number.trimmed().toStdString();
    const char* previous = std::getenv("DISPLAY");
    if (previous) {
      previousDisplay_ = previous;
    }
    setenv("DISPLAY", name.c_str(), 1);
    display_ = XOpenDisplay(nullptr);
  }

  ~XDisplay() {
    if (display_) {
      XCloseDisplay(display_);
    }
    if (server_) {
      server_->terminate();
      server_->waitForFinished(5000);
      if (previousDisplay_.empty()) {
        unsetenv("DISPLAY");
      } else {
        setenv("DISPLAY", previousDisplay_.c_str(), 1);
      }
    }
  }

  Display* get() const { return display_; }

  void setProfile(const char* property, const QByteArray& bytes) {
    const Atom atom = XInternAtom(display_, property, False);
    XChangeProperty(display_, DefaultRootWindow(display_), atom, XA_CARDINAL, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size());
    XSync(display_, False);
  }

  void removeProfile(const char* property) {
    XDeleteProperty(display_, DefaultRootWindow(display_), XInternAtom(display_, property, False));
    XSync(display_, False);
  }

private:
  Display* display_ = nullptr;
  std::unique_ptr<QProcess> server_;
  std::string previousDisplay_;
};

// One test holds every step on the root window, so runs in parallel on one
// server never see each other's property.
TEST(MonitorProfile, FollowsTheRootWindowProfile) {
  initMagick();
  XDisplay x;
  if (!x.get()) {
    GTEST_SKIP() << "no X display can be opened and Xvfb cannot be started";
  }
  x.removeProfile("_ICC_PROFILE");

  const QByteArray wide = blobBytes(rgbDisplayBlob(L"Wide"));
  MonitorProfile read;
  ASSERT_TRUE(MonitorProfile::at(QPoint(10, 10), read));
  EXPECT_EQ(read.source, "_ICC_PROFILE");
  EXPECT_TRUE(read.data.isEmpty());
  x.setProfile("_ICC_PROFILE", wide);
  ASSERT_TRUE(MonitorProfile::at(QPoint(-500, 99999), read));
  EXPECT_EQ(read.data, wide);

  ColorProfileManager manager{QStringList()};
  const std::wstring srgb = descriptionOf(manager.defaultProfile());
  const QByteArray broken = wide.left(wide.size() / 2);
  struct Step {
    const char* name;
    const QByteArray* property;  // null: the property is removed
    bool changed;
    std::wstring monitor;
  };
  const QByteArray press = blobBytes(cmykPrinterBlob());
  const QByteArray other = blobBytes(rgbDisplayBlob(L"Other"));
  const std::vector<Step> steps = {
      {"no profile published", nullptr, false, srgb},
      {"profile published", &wide, true, L"Wide"},
      {"window moved, same profile", &wide, false, L"Wide"},
      {"profile replaced", &other, true, L"Other"},
      {"broken profile", &broken, false, srgb},
      {"broken profile tried again", &broken, false, srgb},
      // Back to a profile loaded before: it is loaded again, not taken as
      // unchanged while the monitor still shows through sRGB.
      {"profile loaded before", &other, true, L"Other"},
      {"printer profile refused", &press, false, srgb},
      {"good profile after a refusal", &wide, true, L"Wide"},
      {"profile withdrawn", nullptr, true, srgb},
      {"still none", nullptr, false, srgb},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    if (step.property) {
      x.setProfile("_ICC_PROFILE", *step.property);
    } else {
      x.removeProfile("_ICC_PROFILE");
    }
    EXPECT_EQ(manager.updateMonitorProfile(QPoint(20, 20)), step.changed);
    EXPECT_EQ(descriptionOf(manager.monitorProfile()), step.monitor);
  }
  x.removeProfile("_ICC_PROFILE");
}

}  // namespace
}  // namespace mtr::app
