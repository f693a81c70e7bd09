#include "app/color/monitorprofile.h"

#include <QByteArray>
#include <QProcess>

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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

// An X display for the test: a private Xvfb that picks a free display
// number itself, else the one DISPLAY names. The test publishes and removes
// the root window's monitor profile, which on a shared server the window
// tests beside it read and write.
class XDisplay {
public:
  XDisplay() {
    server_ = std::make_unique<QProcess>();
    server_->start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                            QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!server_->waitForStarted(5000)) {
      server_.reset();
      display_ = XOpenDisplay(nullptr);
      return;
    }
    QByteArray number;
    while (!number.endsWith('\n') && server_->waitForReadyRead(60000)) {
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

// An X server that answers a connection's setup and then stops reading, as a
// server that starts over when its last other client leaves drops the
// connections it has just accepted: the client's next request meets a
// closed pipe.
class HangingUpServer {
public:
  HangingUpServer() {
    m_socket = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // An abstract socket, which xcb tries first, leaves no file behind.
    for (int number = 6000 + getpid() % 2000; m_socket >= 0 && number < 9000; ++number) {
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
      std::memcpy(address.sun_path + 1, path.data(), path.size());
      const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
      if (bind(m_socket, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(m_socket, 4) == 0) {
        m_display = ":" + std::to_string(number);
        return;
      }
    }
  }
  ~HangingUpServer() {
    if (m_socket >= 0) close(m_socket);
  }

  const std::string& display() const { return m_display; }

  // Answers each client that connects within the wait; the number answered.
  int serve(int clients) {
    int answered = 0;
    for (; answered < clients; ++answered) {
      pollfd waiting{m_socket, POLLIN, 0};
      if (poll(&waiting, 1, 10000) != 1) break;
      const int client = accept(m_socket, nullptr, nullptr);
      if (client < 0) break;
      hangUpAfterSetup(client);
      m_hungUp.push_back(client);
    }
    return answered;
  }

  void closeClients() {
    for (int fd : m_hungUp) close(fd);
    m_hungUp.clear();
  }

private:
  static bool readFully(int fd, unsigned char* data, std::size_t size) {
    while (size > 0) {
      const ssize_t n = read(fd, data, size);
      if (n <= 0) return false;
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }

  static void hangUpAfterSetup(int client) {
    unsigned char request[12];
    if (!readFully(client, request, sizeof request)) return;
    const auto pad = [](unsigned n) { return (n + 3) & ~3u; };
    const unsigned nameLength = request[6] | request[7] << 8;
    const unsigned dataLength = request[8] | request[9] << 8;
    std::vector<unsigned char> authorisation(pad(nameLength) + pad(dataLength));
    if (!readFully(client, authorisation.data(), authorisation.size())) return;
    shutdown(client, SHUT_RD);
    // A success with no vendor, no pixmap formats and one 640x480 screen
    // without depths, in the client's (little-endian) order.
    unsigned char reply[80] = {};
    const auto put16 = [&](int at, unsigned v) {
      reply[at] = v & 0xff;
      reply[at + 1] = (v >> 8) & 0xff;
    };
    const auto put32 = [&](int at, std::uint32_t v) {
      put16(at, v & 0xffff);
      put16(at + 2, v >> 16);
    };
    reply[0] = 1;
    put16(2, 11);
    put16(6, (sizeof reply - 8) / 4);
    put32(12, 0x00200000);  // resource id base
    put32(16, 0x001fffff);  // resource id mask
    put16(26, 0xffff);      // largest request
    reply[28] = 1;          // one screen
    reply[34] = 8;          // keycodes 8..255
    reply[35] = 255;
    put32(40, 0x100);       // root window
    put16(60, 640);
    put16(62, 480);
    reply[78] = 24;         // root depth
    (void)!write(client, reply, sizeof reply);
  }

  int m_socket = -1;
  std::string m_display;
  std::vector<int> m_hungUp;
};

// The profile is read wherever the program runs, in a process that has not
// asked for broken pipes to be ignored: a server hanging up leaves it running,
// with no profile read.
TEST(MonitorProfile, AServerThatHangsUpLeavesTheProcessRunning) {
  HangingUpServer server;
  ASSERT_FALSE(server.display().empty()) << std::strerror(errno);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGPIPE, SIG_DFL);
    alarm(30);
    setenv("DISPLAY", server.display().c_str(), 1);
    MonitorProfile read;
    const bool opened = MonitorProfile::at(QPoint(10, 10), read);
    _exit(!opened && read.data.isEmpty() ? 0 : 3);
  }
  // The reader tries a broken connection once more.
  EXPECT_EQ(server.serve(2), 2);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  server.closeClients();
  ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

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
