// The real program on an X server: it starts with no argument, a project or
// an image, shows its window under the right title, and writes its settings
// when the window is closed as a window manager closes it. The splash and
// the about box are photographed in process. Pictures go to shots/ in the
// build folder.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <xcb/xcb.h>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <memory>

#include <gtest/gtest.h>

#include "app/project/project.h"
#include "ui/base/theme.h"
#include "ui/shell/aboutdialog.h"
#include "ui/shell/splashscreen.h"
#include "shelltestsupport.h"

using namespace mtr;
using namespace mtr::ui::common;

namespace {

QString shotPath(const QString& name) {
  QDir().mkpath(QStringLiteral(MATTORA_BUILD_DIR "/shots"));
  return QStringLiteral(MATTORA_BUILD_DIR "/shots/") + name;
}

// The X side of a window manager: find a top-level window by its title and
// ask it to close.
class X11 {
public:
  X11() : m_connection(xcb_connect(nullptr, nullptr)) {}
  ~X11() { xcb_disconnect(m_connection); }

  bool connected() const { return m_connection && !xcb_connection_has_error(m_connection); }

  // Only the windows of process `pid`: tests run side by side on one server.
  xcb_window_t findWindow(const QString& title, qint64 pid) {
    const xcb_atom_t netName = atom("_NET_WM_NAME");
    const xcb_atom_t netPid = atom("_NET_WM_PID");
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&free)> tree(
        xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, screen->root), nullptr), &free);
    if (!tree) return XCB_NONE;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
      // Only windows on the screen: the web engine keeps an unmapped window
      // named after the application in every process that uses it.
      std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&free)> attributes(
          xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, children[i]), nullptr),
          &free);
      if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
      std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> name(
          xcb_get_property_reply(
              m_connection, xcb_get_property(m_connection, 0, children[i], netName, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
              nullptr),
          &free);
      if (!name) continue;
      const QString text = QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(name.get())),
                                             xcb_get_property_value_length(name.get()));
      if (text != title || isSplash(children[i])) continue;
      std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> owner(
          xcb_get_property_reply(
              m_connection, xcb_get_property(m_connection, 0, children[i], netPid, XCB_ATOM_CARDINAL, 0, 1), nullptr),
          &free);
      if (owner && xcb_get_property_value_length(owner.get()) == 4 &&
          *static_cast<const uint32_t*>(xcb_get_property_value(owner.get())) == pid) {
        return children[i];
      }
    }
    return XCB_NONE;
  }

  void requestClose(xcb_window_t window) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(m_connection);
  }

private:
  // The splash carries the program's name too, as every window without a
  // title of its own does, until the main window replaces it.
  bool isSplash(xcb_window_t window) {
    std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> type(
        xcb_get_property_reply(m_connection,
                               xcb_get_property(m_connection, 0, window, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 0, 16),
                               nullptr),
        &free);
    if (!type) return false;
    const auto* types = static_cast<const xcb_atom_t*>(xcb_get_property_value(type.get()));
    const xcb_atom_t splash = atom("_NET_WM_WINDOW_TYPE_SPLASH");
    for (int i = 0; i < xcb_get_property_value_length(type.get()) / int(sizeof(xcb_atom_t)); ++i) {
      if (types[i] == splash) return true;
    }
    return false;
  }

  xcb_atom_t atom(const char* name) {
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(
        xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, strlen(name), name), nullptr), &free);
    return reply ? reply->atom : XCB_NONE;
  }

  xcb_connection_t* m_connection;
};

// One run of the program in a home folder of its own.
class Program {
public:
  explicit Program(const QString& home) : m_home(home) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home);
    environment.insert("XDG_CONFIG_HOME", home + "/config");
    environment.insert("XDG_CACHE_HOME", home + "/cache");
    environment.insert("XDG_DATA_HOME", home + "/data");
    environment.remove("QT_QPA_PLATFORM");
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
  }
  ~Program() {
    if (m_process.state() != QProcess::NotRunning) {
      m_process.kill();
      m_process.waitForFinished(5000);
    }
  }

  void start(const QStringList& arguments) {
    m_process.start(QStringLiteral(MATTORA_EXECUTABLE), arguments);
    ASSERT_TRUE(m_process.waitForStarted(10000));
  }

  // Started as a launcher whose log reader has gone starts it: SIGPIPE at
  // its default, whatever this process does with it, and standard error a
  // pipe nobody reads, which Qt's loader writes to as the application
  // object is made, before the program starts its web engine.
  void startWithNoReaderOnStandardError(const QStringList& arguments) {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    ::close(ends[0]);
    const int unread = ends[1];
    QProcessEnvironment environment = m_process.processEnvironment();
    environment.insert("QT_LOGGING_RULES", "qt.core.plugin.loader.debug=true");
    environment.insert("QT_FORCE_STDERR_LOGGING", "1");
    m_process.setProcessEnvironment(environment);
    // Between the fork and the program: only what is safe there.
    m_process.setChildProcessModifier([unread] {
      struct sigaction action {};
      action.sa_handler = SIG_DFL;
      sigemptyset(&action.sa_mask);
      ::sigaction(SIGPIPE, &action, nullptr);
      sigset_t pipeSignal;
      sigemptyset(&pipeSignal);
      sigaddset(&pipeSignal, SIGPIPE);
      ::sigprocmask(SIG_UNBLOCK, &pipeSignal, nullptr);
      ::dup2(unread, STDERR_FILENO);
    });
    start(arguments);
    ::close(unread);
  }

  // How the program ended, for a failure's message.
  std::string ending() const {
    if (m_process.state() != QProcess::NotRunning) return "still running";
    return m_process.exitStatus() == QProcess::CrashExit ? "ended by signal " + std::to_string(m_process.exitCode())
                                                         : "exited with " + std::to_string(m_process.exitCode());
  }

  // Waits until a window of that title is mapped and painted.
  xcb_window_t waitForWindow(X11& x, const QString& title) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60000 && m_process.state() == QProcess::Running) {
      if (const xcb_window_t window = x.findWindow(title, m_process.processId())) {
        QTest::qWait(1500);  // the first paint and the style sheet
        return window;
      }
      QTest::qWait(100);
    }
    return XCB_NONE;
  }

  qint64 processId() const { return m_process.processId(); }

  bool waitForExit() { return m_process.waitForFinished(120000) && m_process.exitCode() == 0; }

  QString settingsFile() const { return m_home + "/config/Orvent/Mattora6Pro.ini"; }

private:
  QString m_home;
  QProcess m_process;
};

// Whether `signal` leaves process `pid` running: handled by a handler of
// its own or ignored, from the masks the system shows for it.
bool survivesSignal(qint64 pid, int signal) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return false;
  qulonglong spared = 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (!line.startsWith("SigCgt:") && !line.startsWith("SigIgn:")) continue;
    bool ok = false;
    spared |= line.mid(7).trimmed().toULongLong(&ok, 16);
    if (!ok) return false;
  }
  return (spared >> (signal - 1) & 1) != 0;
}

void photographWindow(xcb_window_t window, const QString& name) {
  const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(window);
  EXPECT_FALSE(shot.isNull());
  EXPECT_TRUE(shot.save(shotPath(name)));
}

}  // namespace

TEST(Program, StartsBlankShowsItsWindowAndWritesItsSettingsWhenClosed) {
  X11 x;
  ASSERT_TRUE(x.connected());
  QTemporaryDir home;
  Program program(home.path());
  program.start({});
  const xcb_window_t window = program.waitForWindow(x, "Untitled Project - Mattora 6 Pro");
  ASSERT_NE(window, XCB_NONE);
  photographWindow(window, "window-blank.png");
  // A peer that goes away while the program writes to it (the X server
  // resetting, the print system, a mail server) fails that write with EPIPE
  // instead of ending the program; the web engine, once started, ignores
  // SIGPIPE too (the test below reaches the program before that).
  EXPECT_TRUE(survivesSignal(program.processId(), SIGPIPE));
  // The window's own settings wait for the close (the Home page has read,
  // and so written back, the recent projects by now).
  EXPECT_TRUE(QSettings(program.settingsFile(), QSettings::IniFormat).value("mainwindow/geometry").isNull());

  x.requestClose(window);
  ASSERT_TRUE(program.waitForExit());
  QSettings stored(program.settingsFile(), QSettings::IniFormat);
  EXPECT_FALSE(stored.value("mainwindow/geometry").toByteArray().isEmpty()) << stored.allKeys().join(' ').toStdString();
  EXPECT_EQ(stored.value("canvas/dpi").toInt(), 300);
}

// The program handles SIGPIPE from its first line: a write to a reader that
// has gone fails with EPIPE and the program goes on, long before its web
// engine starts (and comes to ignore the signal itself).
TEST(Program, AWriteToAReaderThatHasGoneLeavesItRunningFromItsStart) {
  X11 x;
  ASSERT_TRUE(x.connected());
  QTemporaryDir home;
  Program program(home.path());
  program.startWithNoReaderOnStandardError({});
  const xcb_window_t window = program.waitForWindow(x, "Untitled Project - Mattora 6 Pro");
  ASSERT_NE(window, XCB_NONE) << program.ending();
  x.requestClose(window);
  EXPECT_TRUE(program.waitForExit()) << program.ending();
}

TEST(Program, OpensAProjectOrAnImageNamedOnTheCommandLine) {
  X11 x;
  ASSERT_TRUE(x.connected());
  QTemporaryDir home;
  const QString project = home.filePath("Beach Shoot.mtr6pro");
  {
    int result = 0;
    app::Project blank(&result);
    ASSERT_EQ(result, 0);
    ASSERT_EQ(blank.save(project, "6.0.0024", false, "6.0"), 0);
  }
  const QString photo = home.filePath("bride.png");
  QImage picture(300, 200, QImage::Format_RGB32);
  picture.fill(QColor(40, 180, 60));
  ASSERT_TRUE(picture.save(photo));

  {
    Program program(home.path());
    program.start({project});
    const xcb_window_t window = program.waitForWindow(x, "Beach Shoot - Mattora 6 Pro");
    ASSERT_NE(window, XCB_NONE);
    photographWindow(window, "window-project.png");
    x.requestClose(window);
    EXPECT_TRUE(program.waitForExit());
    QSettings stored(program.settingsFile(), QSettings::IniFormat);
    EXPECT_EQ(stored.value("mru/project").toStringList(), QStringList{project});
  }
  {
    // Plug-in mode: closing without sending back deletes the hand-over
    // file, which the waiting plug-in reads as a cancel.
    const QString handOver = home.filePath("Mattora-1f2e-3d4c-5b6a-7988.mtrplugtmp");
    ASSERT_TRUE(picture.save(handOver, "PNG"));
    Program program(home.path());
    program.start({handOver});
    const xcb_window_t window = program.waitForWindow(x, "Mattora 6 Pro");
    ASSERT_NE(window, XCB_NONE);
    x.requestClose(window);
    EXPECT_TRUE(program.waitForExit());
    EXPECT_FALSE(QFile::exists(handOver));
  }
  {
    Program program(home.path());
    program.start({photo});
    const xcb_window_t window = program.waitForWindow(x, "Untitled Project - Mattora 6 Pro");
    ASSERT_NE(window, XCB_NONE);
    photographWindow(window, "window-image.png");
  }
}

TEST(Pictures, SplashShowsTheVersionAtItsPlace) {
  ui::SplashScreen splash;
  splash.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&splash));
  const QImage shot = splash.grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_TRUE(shot.save(shotPath("splash.png")));
  const QImage picture =
      QImage(":/Images/SplashScreen_RIDed.png").convertToFormat(QImage::Format_RGB32).scaled(shot.size());
  // The version is all that differs from the bare picture.
  QRect drawn;
  for (int y = 0; y < shot.height(); ++y) {
    for (int x = 0; x < shot.width(); ++x) {
      if (shot.pixel(x, y) != picture.pixel(x, y)) drawn |= QRect(x, y, 1, 1);
    }
  }
  ASSERT_FALSE(drawn.isEmpty());
  const QFontMetrics metrics(Theme::demiBoldFont(10));
  const int baseline = shot.height() - 45;
  EXPECT_NEAR(drawn.left(), 30, 2);
  EXPECT_LE(drawn.bottom(), baseline + metrics.descent());
  EXPECT_GE(drawn.top(), baseline - metrics.ascent());
  EXPECT_LE(drawn.width(), metrics.horizontalAdvance(applicationVersionText(true)) + 2);
}

TEST(Pictures, AboutBoxShowsTheLicenceAndClosesOnAClickOutside) {
  QWidget behind;
  behind.setGeometry(0, 0, 1200, 900);
  behind.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&behind));
  auto* about = new AboutDialog(&behind);
  QPointer<AboutDialog> alive(about);
  about->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(about));
  QTest::qWait(300);
  EXPECT_GE(about->width(), 640);
  EXPECT_GE(about->height(), 440);
  ASSERT_TRUE(about->grab().save(shotPath("about.png")));
  EXPECT_TRUE(about->findChild<QTextEdit*>()->toPlainText().contains("GraphicsMagick"));

  // A click on the window behind reaches the box through its grab.
  const QPoint outside = about->mapFromGlobal(behind.mapToGlobal(QPoint(5, 5)));
  QTest::mouseClick(about, Qt::LeftButton, Qt::NoModifier, outside);
  EXPECT_TRUE(QTest::qWaitFor([&] { return alive.isNull() || !alive->isVisible(); }, 60000));
}
