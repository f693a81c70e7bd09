// The plug-in's own windows on an X server: the wait dialog over the
// editor's window with its splash and Cancel button, its closing when the
// picture comes back or the started program dies, and the error box; then
// the whole road through the real mattora. Each window is photographed
// into shots/ in the build folder.

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <X11/keysym.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <future>
#include <thread>

#include "pluginerrors.h"
#include "plugintestsupport.h"
#include "splashpicture.h"
#include "waitdialog.h"
#include "xtestsupport.h"
#include "xwindowui.h"

namespace mattoraplug::test {
namespace {

// The plug-in's display lives on the filter's thread, the test's on its own.
const bool xThreadsReady = XInitThreads() != 0;

const char* const kWaitTitle = "Edit in Mattora";
const char* const kErrorTitle = "Orvent Mattora Plugin error";

std::string shotPath(const std::string& name) {
  const std::string folder = MATTORA_BUILD_DIR "/shots";
  ::mkdir(folder.c_str(), 0755);
  return folder + "/" + name;
}

// Gone, or a zombie nobody has collected yet (its parent is whoever adopts
// orphans here). Only the round trip through the real program uses this and
// near(), and only a build with that program has it.
[[maybe_unused]] bool processEnded(pid_t pid) {
  if (::kill(pid, 0) != 0) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string pidText, name, state;
  stat >> pidText >> name >> state;
  return state == "Z";
}

[[maybe_unused]] bool near(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int tolerance) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::abs(int(a[i]) - int(b[i])) > tolerance) return false;
  }
  return true;
}

// Whether the shot holds the splash at its top left, pixel for pixel at a
// grid of points.
bool showsSplash(const Shot& shot) {
  const RgbPicture& splash = splashPicture();
  if (splash.empty() || shot.empty()) return false;
  for (int y = 5; y < std::min(shot.height, splash.height); y += 37) {
    for (int x = 5; x < std::min(shot.width, splash.width); x += 41) {
      const uint8_t* p = splash.rgb.data() + (size_t(y) * size_t(splash.width) + size_t(x)) * 3;
      if (shot.at(x, y) != std::vector<uint8_t>{p[0], p[1], p[2]}) return false;
    }
  }
  return true;
}

// The editor: a window of its own, a layer, and the filter run on a thread
// of its own, as the editor's thread is held by the plug-in's dialog while
// the test plays the user.
struct EditorOnScreen {
  TestDisplay x;
  TemporaryFolder temporary;
  Window editor = None;
  Picture layer;
  FakeHost host;
  std::future<int16_t> run;

  explicit EditorOnScreen(const Picture& picture = patternPicture(40, 30, 4)) : layer(picture), host(picture) {
    EXPECT_TRUE(xThreadsReady);
    // A connection for the program's whole life: the server resets when
    // its last client leaves, and a test must not meet it half reset.
    static TestDisplay keeper;
    if (!x.open()) return;
    editor = x.createEditorWindow(200, 150, 900, 600);
    host.platform.hostWindow = reinterpret_cast<void*>(uintptr_t(editor));
  }

  void start(FakeHost::Entry entry = &PluginMain) {
    run = std::async(std::launch::async, [this, entry] { return host.filter(entry); });
  }

  bool finished(double seconds) {
    return run.valid() && run.wait_for(std::chrono::duration<double>(seconds)) == std::future_status::ready;
  }

  // Whatever failed above, the run ends: its file is taken away, its boxes
  // are closed, so the test reports instead of hanging.
  ~EditorOnScreen() {
    if (!x.open()) return;
    while (run.valid() && !finished(0.2)) {
      for (const fs::path& file : temporary.files()) {
        if (file.extension() == ".mtrplugtmp") fs::remove(file);
      }
      for (const char* title : {kWaitTitle, kErrorTitle}) {
        if (const Window window = x.findWindow(title)) x.requestClose(window);
      }
    }
    if (run.valid()) run.get();
    x.destroy(editor);
  }

  std::string handOverFile() {
    for (const fs::path& file : temporary.files()) {
      if (file.extension() == ".mtrplugtmp") return file.string();
    }
    return {};
  }

  // The wait dialog, once it shows the splash.
  Window awaitWaitDialog(const std::string& shotName) {
    const Window dialog = x.awaitWindow(kWaitTitle);
    if (dialog == None) return None;
    Shot shot;
    EXPECT_TRUE(waitUntil([&] { return showsSplash(shot = x.photograph(dialog)); })) << "no splash";
    EXPECT_TRUE(writeShot(shotPath(shotName), shot));
    return dialog;
  }
};

TEST(PluginWindows, TheWaitDialogStandsOverTheEditorAndCancelEndsTheRun) {
  EditorOnScreen e;
  ASSERT_TRUE(e.x.open()) << "no X display";
  ScriptedLauncher launcher;
  e.start();
  const Window dialog = e.awaitWaitDialog("plugin-wait.png");
  ASSERT_NE(dialog, None);
  EXPECT_EQ(e.x.transientFor(dialog), e.editor);

  // Centred across the editor, a third of the spare height down.
  const XRectangle r = e.x.geometry(dialog);
  const PixelRect size = dialogUnitsToPixels(0, 0, 331, 198);
  EXPECT_EQ(r.width, size.width);
  EXPECT_EQ(r.height, size.height);
  EXPECT_EQ(r.x, 200 + (900 - size.width) / 2);
  EXPECT_EQ(r.y, 150 + (600 - size.height) / 3);

  // The user's click on Cancel, while mattora has not answered.
  const DialogButton& b = waitDialogTemplate().button;
  const PixelRect button = dialogUnitsToPixels(b.x, b.y, b.width, b.height);
  e.x.click(r.x + button.x + button.width / 2, r.y + button.y + button.height / 2);
  ASSERT_TRUE(e.finished(kEventWaitSeconds));
  EXPECT_EQ(e.run.get(), userCanceledErr);
  EXPECT_TRUE(e.x.gone(dialog));
  EXPECT_EQ(e.host.result().bytes, e.layer.bytes);
  EXPECT_TRUE(e.handOverFile().empty());
}

// An editor whose window data holds no window of this display (another
// toolkit's handle, the id of a window that has gone): the dialog stands on
// its own, centred on the screen, and still answers the keyboard. The
// server's error about the gone window is the plug-in's to keep: Xlib's
// own handler would end the editor.
TEST(PluginWindows, WithoutAnEditorWindowTheDialogStandsAloneAndEscapeCancels) {
  for (const bool stale : {false, true}) {
    SCOPED_TRACE(stale ? "a window that has gone" : "no window id at all");
    EditorOnScreen e;
    ASSERT_TRUE(e.x.open()) << "no X display";
    ScriptedLauncher launcher;
    const int errorsBefore = TestDisplay::errors();
    if (stale) {
      const Window gone = e.x.createEditorWindow(0, 0, 10, 10);
      e.x.destroy(gone);
      e.host.platform.hostWindow = reinterpret_cast<void*>(uintptr_t(gone));
    } else {
      e.host.platform.hostWindow = &e.host;
    }
    e.start();
    const Window dialog = e.awaitWaitDialog(stale ? "plugin-wait-alone-stale.png" : "plugin-wait-alone.png");
    ASSERT_NE(dialog, None);
    EXPECT_EQ(e.x.transientFor(dialog), Window(None));
    const XRectangle r = e.x.geometry(dialog);
    const Screen* screen = DefaultScreenOfDisplay(e.x.display);
    EXPECT_EQ(r.x, (WidthOfScreen(screen) - r.width) / 2);
    EXPECT_EQ(r.y, (HeightOfScreen(screen) - r.height) / 3);
    e.x.pressKey(XK_Escape);
    ASSERT_TRUE(e.finished(kEventWaitSeconds));
    EXPECT_EQ(e.run.get(), userCanceledErr);
    EXPECT_EQ(e.host.result().bytes, e.layer.bytes);
    EXPECT_EQ(TestDisplay::errors(), errorsBefore);
  }
}

TEST(PluginWindows, TheWaitDialogClosesWhenThePictureComesBack) {
  EditorOnScreen e;
  ASSERT_TRUE(e.x.open()) << "no X display";
  ScriptedLauncher launcher;
  e.start();
  const Window dialog = e.awaitWaitDialog("plugin-wait-before-send-back.png");
  ASSERT_NE(dialog, None);
  const Picture reply = patternPicture(40, 30, 4, 9);
  sendBack(e.handOverFile(), reply);
  ASSERT_TRUE(e.finished(kEventWaitSeconds));
  EXPECT_EQ(e.run.get(), noErr);
  EXPECT_TRUE(e.x.gone(dialog));
  EXPECT_EQ(e.host.result().bytes, asLayer(reply, 4).bytes);
}

TEST(PluginWindows, TheWaitDialogClosesWhenTheStartedProgramIsKilled) {
  EditorOnScreen e;
  ASSERT_TRUE(e.x.open()) << "no X display";
  const fs::path install = e.temporary.folder / "install";
  fs::create_directories(install);
  const fs::path pidFile = e.temporary.folder / "pid";
  std::ofstream((install / "mattora").string())
      << "#!/bin/sh\necho $$ > \"" << pidFile.string() << ".part\"; mv \"" << pidFile.string() << ".part\" \""
      << pidFile.string() << "\"; exec sleep 600\n";
  ::chmod((install / "mattora").c_str(), 0755);
  EnvironmentVariable folder(kInstallFolderVariable, install.c_str());
  e.start();
  const Window dialog = e.awaitWaitDialog("plugin-wait-program.png");
  ASSERT_NE(dialog, None);
  ASSERT_TRUE(waitUntil([&] { return fs::exists(pidFile); }));
  std::ifstream in(pidFile.string());
  pid_t pid = 0;
  in >> pid;
  ASSERT_GT(pid, 0);
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  EXPECT_TRUE(e.finished(2)) << "the wait outlives the program";
  ASSERT_TRUE(e.finished(kEventWaitSeconds));
  EXPECT_EQ(e.run.get(), userCanceledErr);
  EXPECT_TRUE(e.x.gone(dialog));
  EXPECT_EQ(e.host.result().bytes, e.layer.bytes);
  EXPECT_TRUE(e.handOverFile().empty());
}

// The editor's own handler for a broken connection, which ends the process
// as many toolkits' do.
int editorsIoErrorHandler(Display*) { std::_Exit(3); }

// Plays the editor whose plug-in dialog is closed by force (a window
// manager's "force quit", xkill): its connection is killed. 0 when the
// editor's process lives on with the run cancelled, the hand-over file gone
// and its own handler and connection as they were; else what went wrong.
int runWithTheDialogsConnectionKilled(bool editorsHandler) {
  EditorOnScreen e;
  if (!e.x.open()) return 10;
  ScriptedLauncher launcher;
  // Xlib's own handler otherwise.
  const XIOErrorHandler handler = editorsHandler ? &editorsIoErrorHandler : XSetIOErrorHandler(nullptr);
  XSetIOErrorHandler(handler);
  e.start();
  const Window dialog = e.awaitWaitDialog("plugin-wait-killed.png");
  if (dialog == None) return 11;
  const std::string handOver = e.handOverFile();
  if (handOver.empty()) return 12;
  XKillClient(e.x.display, dialog);
  XSync(e.x.display, False);
  if (!e.finished(kEventWaitSeconds)) return 13;
  if (e.run.get() != userCanceledErr) return 14;
  if (fs::exists(handOver)) return 15;
  if (e.host.result().bytes != e.layer.bytes) return 16;
  if (XSetIOErrorHandler(handler) != handler) return 17;
  // The editor's window and connection are untouched.
  if (e.x.gone(e.editor)) return 18;
  return 0;
}

// Xlib's default ends the process on a broken connection: the run goes in a
// process of its own, which must end by itself, with 0.
TEST(PluginWindowsDeathTest, AKilledDialogCancelsTheRunAndTheEditorLivesOn) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const bool editorsHandler : {true, false}) {
    SCOPED_TRACE(editorsHandler ? "the editor's handler" : "Xlib's handler");
    EXPECT_EXIT(std::_Exit(runWithTheDialogsConnectionKilled(editorsHandler)), ::testing::ExitedWithCode(0), "");
  }
}

// Set, the next display to close has its connection cut first (see
// XCloseDisplay below), so that closing it meets a broken connection.
std::atomic<bool> breakNextClose{false};

std::atomic<int> hostIoErrors{0};

// An editor's handler that notes the break and lets the process live on.
int hostIoErrorHandler(Display*) {
  ++hostIoErrors;
  return 0;
}

// Closing a display syncs with the server, and the connection may break just
// then (the server going away, a force quit): Xlib's I/O handler belongs to
// the whole process, and the editor's must neither hear of the plug-in's
// broken connection nor be lost afterwards.
TEST(PluginWindows, AConnectionBreakingAsThePluginClosesItsDisplayLeavesTheEditorsHandlerAlone) {
  TestDisplay x;
  ASSERT_TRUE(x.open()) << "no X display";
  const XIOErrorHandler before = XSetIOErrorHandler(&hostIoErrorHandler);
  hostIoErrors = 0;
  std::unique_ptr<PluginUi> ui = openXWindowUi();
  if (!ui) {
    XSetIOErrorHandler(before);
    GTEST_SKIP() << "this Xlib gives the plug-in no windows";
  }
  // The cut connection's writes fail with EPIPE, not the signal.
  const auto previousPipe = std::signal(SIGPIPE, SIG_IGN);
  breakNextClose = true;
  ui.reset();
  std::signal(SIGPIPE, previousPipe);
  EXPECT_FALSE(breakNextClose) << "the plug-in's display was not closed";
  EXPECT_EQ(hostIoErrors, 0);
  EXPECT_EQ(XSetIOErrorHandler(before), &hostIoErrorHandler);
  // The editor's own connection is untouched.
  XNoOp(x.display);
  XSync(x.display, False);
  EXPECT_EQ(hostIoErrors, 0);
}

// Every run opens and closes the plug-in's display, and the next may get
// the same address: it must find the X libraries' records of the old one
// gone (a font freed after the display was closed used to bring one back).
TEST(PluginWindows, EveryRunFindsTheXLibrariesClean) {
  TestDisplay x;
  ASSERT_TRUE(x.open()) << "no X display";
  const int before = xWindowUiErrorCount();
  // One thread, as the editor's: the next display is the most likely to
  // take the address of the one before.
  std::atomic<int> answered{0};
  std::thread editor([&answered] {
    for (int run = 0; run < 3; ++run) {
      std::unique_ptr<PluginUi> ui = openXWindowUi();
      if (ui) ui->messageBox(nullptr, "Run " + std::to_string(run), kErrorTitle);
      ++answered;
    }
  });
  for (int run = 0; run < 3; ++run) {
    const Window box = x.awaitWindow(kErrorTitle);
    EXPECT_NE(box, None);
    if (box == None) break;
    // Painted, text and all, before it is answered.
    waitUntil([&] { return x.photograph(box).at(20 + 16, 20 + 4) == std::vector<uint8_t>{232, 17, 35}; });
    x.pressKey(XK_Return);
    // Not by the window's id: the next display's first window takes it.
    EXPECT_TRUE(waitUntil([&] { return answered == run + 1; }));
  }
  // Whatever failed above, the thread is let go.
  while (answered < 3) {
    if (const Window box = x.findWindow(kErrorTitle)) x.requestClose(box);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  editor.join();
  EXPECT_EQ(xWindowUiErrorCount(), before);
}

TEST(PluginWindows, ErrorBoxesShowTheirTextAndCloseOnReturnOrEscape) {
  const std::string longPath = "/opt/a folder whose name is rather long/and another one below it/mattora";
  struct Case {
    const char* shot;
    std::function<void(FakeHost&, ScriptedLauncher&)> arrange;
    KeySym key;
  };
  const Case cases[] = {
      {"plugin-error.png", [](FakeHost& host, ScriptedLauncher&) { host.advanceResults = {-1}; }, XK_Return},
      {"plugin-error-long.png",
       [&](FakeHost&, ScriptedLauncher& launcher) {
         launcher.onStart = [&](const std::string&) {
           throw pluginError("Error %1%: Cannot open Mattora\n\nExpected path: %2%", 303, longPath);
         };
       },
       XK_Escape},
  };
  const int errorsBefore = TestDisplay::errors();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shot);
    EditorOnScreen e;
    ASSERT_TRUE(e.x.open()) << "no X display";
    ScriptedLauncher launcher;
    c.arrange(e.host, launcher);
    e.start();
    const Window box = e.x.awaitWindow(kErrorTitle);
    ASSERT_NE(box, None);
    EXPECT_EQ(e.x.transientFor(box), e.editor);
    // The text stands in dark pixels right of the sign, on the box's white.
    Shot shot;
    auto textPixels = [&] {
      int dark = 0;
      for (int y = 0; y < shot.height - 46; ++y) {
        for (int x = 60; x < shot.width; ++x) dark += shot.at(x, y)[0] < 100 ? 1 : 0;
      }
      return dark;
    };
    EXPECT_TRUE(waitUntil([&] { return (shot = e.x.photograph(box)), textPixels() > 40; }));
    EXPECT_TRUE(writeShot(shotPath(c.shot), shot));
    EXPECT_EQ(shot.at(shot.width - 5, 5), (std::vector<uint8_t>{255, 255, 255}));
    // The sign's red.
    EXPECT_EQ(shot.at(20 + 16, 20 + 4), (std::vector<uint8_t>{232, 17, 35}));
    EXPECT_FALSE(e.finished(0)) << "the box holds the run";

    // The box has the keyboard.
    e.x.pressKey(c.key);
    ASSERT_TRUE(e.finished(kEventWaitSeconds));
    EXPECT_EQ(e.run.get(), userCanceledErr);
    EXPECT_TRUE(e.x.gone(box));
  }
  EXPECT_EQ(TestDisplay::errors(), errorsBefore);
}

#ifdef MATTORA_EXECUTABLE
// The layer goes to the real mattora, started by the real launcher from the
// built plug-in; the user presses Send Back in its window, and the keyed
// picture comes back into the editor's buffers.
TEST(PluginRoundTrip, TheKeyedPictureComesBackFromTheRealProgram) {
  void* library = ::dlopen(MATTORAPLUG_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_TRUE(library) << ::dlerror();
  const auto entry = reinterpret_cast<FakeHost::Entry>(::dlsym(library, "PluginMain"));
  ASSERT_TRUE(entry);

  // A red block before a green backdrop, which mattora keys out.
  Picture layer{160, 120, 4, {}};
  for (int y = 0; y < 120; ++y) {
    for (int x = 0; x < 160; ++x) {
      const bool block = x >= 50 && x < 110 && y >= 30 && y < 90;
      for (uint8_t v : block ? std::vector<uint8_t>{200, 40, 40, 255} : std::vector<uint8_t>{0, 200, 0, 255}) {
        layer.bytes.push_back(v);
      }
    }
  }
  EditorOnScreen e(layer);
  ASSERT_TRUE(e.x.open()) << "no X display";

  // mattora's settings and caches in the test's folder, on the X server.
  const std::string home = (e.temporary.folder / "home").string();
  EnvironmentVariable homeValue("HOME", home.c_str());
  EnvironmentVariable config("XDG_CONFIG_HOME", (home + "/config").c_str());
  EnvironmentVariable cache("XDG_CACHE_HOME", (home + "/cache").c_str());
  EnvironmentVariable data("XDG_DATA_HOME", (home + "/data").c_str());
  EnvironmentVariable platform("QT_QPA_PLATFORM", nullptr);
  // Chromium refuses its sandbox as root.
  std::optional<EnvironmentVariable> sandbox;
  if (::getuid() == 0) sandbox.emplace("QTWEBENGINE_DISABLE_SANDBOX", "1");
  EnvironmentVariable folder(kInstallFolderVariable, fs::path(MATTORA_EXECUTABLE).parent_path().c_str());

  // A mattora left running would hold the test's output open, and the
  // plug-in, waiting for it, would keep the editor from closing: whatever
  // fails, every mattora of this test's home ends with the test, before
  // the editor. It is found by its process, so that a window that came late
  // or never leaves none behind.
  struct EndsWithTheTest {
    std::string home;
    ~EndsWithTheTest() {
      boost::system::error_code error;
      const fs::path program = fs::canonical(MATTORA_EXECUTABLE, error);
      for (fs::directory_iterator entry("/proc", error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        boost::system::error_code unreadable;
        if (fs::read_symlink(entry->path() / "exe", unreadable) != program || unreadable) continue;
        std::ifstream variables((entry->path() / "environ").string(), std::ios::binary);
        std::string variable;
        while (std::getline(variables, variable, '\0')) {
          if (variable == "HOME=" + home) ::kill(pid_t(std::stol(name)), SIGKILL);
        }
      }
    }
  } programGuard{home};

  e.start(entry);
  ASSERT_NE(e.awaitWaitDialog("plugin-roundtrip-wait.png"), None);
  // The program starts its web pages too: on a loaded machine that takes a
  // while.
  Window program = e.x.awaitWindow("Mattora 6 Pro", 180);
  ASSERT_NE(program, None);
  const long programPid = e.x.windowPid(program);
  EXPECT_GT(programPid, 0);

  // Send Back stands left of Cancel, whose sign is the ribbon's only red.
  // Its label turns from grey to white once the picture is loaded; then
  // the user clicks it, once.
  std::optional<std::pair<int, int>> sendBack;
  const bool enabled = waitUntil(
      [&] {
        Shot shot = e.x.photograph(program);
        if (shot.empty()) {
          // The window that carried the title first may have been replaced
          // while the program started: look for it again.
          program = e.x.awaitWindow("Mattora 6 Pro", 1);
          return false;
        }
        for (int y = 0; y < std::min(shot.height, 80) && !sendBack; ++y) {
          for (int x = 300; x < shot.width && !sendBack; ++x) {
            const std::vector<uint8_t> p = shot.at(x, y);
            if (p[0] > 150 && p[0] > p[1] + 80 && p[0] > p[2] + 70) sendBack = std::make_pair(x - 90, y + 4);
          }
        }
        if (!sendBack) return false;
        int brightest = 0;
        for (int y = sendBack->second - 8; y < sendBack->second + 8; ++y) {
          for (int x = sendBack->first - 60; x < sendBack->first + 40; ++x) {
            brightest = std::max(brightest, int(shot.at(x, y)[1]));
          }
        }
        if (brightest < 200) return false;
        writeShot(shotPath("plugin-roundtrip-mattora.png"), shot);
        return true;
      },
      kEventWaitSeconds);
  ASSERT_TRUE(enabled) << "Send Back is not there, or never enabled";
  const XRectangle r = e.x.geometry(program);
  e.x.click(r.x + sendBack->first, r.y + sendBack->second);
  ASSERT_TRUE(e.finished(kEventWaitSeconds));
  EXPECT_EQ(e.run.get(), noErr);

  const Picture result = e.host.result();
  // The backdrop is keyed out: transparent, on the editor's white matte.
  EXPECT_EQ(result.at(5, 5), (std::vector<uint8_t>{255, 255, 255, 0}));
  EXPECT_EQ(result.at(150, 110), (std::vector<uint8_t>{255, 255, 255, 0}));
  // The block stays, opaque and red.
  EXPECT_TRUE(near(result.at(80, 60), {200, 40, 40, 255}, 24)) << int(result.at(80, 60)[0]) << ","
                                                               << int(result.at(80, 60)[1]) << ","
                                                               << int(result.at(80, 60)[2]) << ","
                                                               << int(result.at(80, 60)[3]);
  EXPECT_TRUE(e.handOverFile().empty());
  // mattora closes its window after sending back, and ends.
  EXPECT_TRUE(waitUntil([&] { return programPid <= 0 || processEnded(pid_t(programPid)); }));
  EXPECT_TRUE(e.x.gone(program));
  ::dlclose(library);
}
#endif

}  // namespace
}  // namespace mattoraplug::test

// In front of Xlib's: the plug-in's objects are linked into this program, so
// its XCloseDisplay comes here. Armed, the connection is cut under the
// display before Xlib closes it.
extern "C" int XCloseDisplay(Display* display) {
  using Close = int (*)(Display*);
  static const Close xlibClose = reinterpret_cast<Close>(::dlsym(RTLD_NEXT, "XCloseDisplay"));
  if (mattoraplug::test::breakNextClose.exchange(false)) ::shutdown(ConnectionNumber(display), SHUT_RDWR);
  return xlibClose(display);
}
