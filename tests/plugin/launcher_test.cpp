// Finding and starting mattora, and the built plug-in as the editor loads
// it, with small scripts in mattora's place.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

#include "plugintestsupport.h"
#include "pluginerrors.h"

namespace mattoraplug::test {
namespace {

void writeScript(const fs::path& path, const std::string& body, mode_t mode = 0755) {
  std::ofstream(path.string(), std::ios::binary) << "#!/bin/sh\n" << body;
  ::chmod(path.c_str(), mode);
}

std::string readText(const fs::path& path) {
  std::ifstream in(path.string(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The started program runs on its own: its output shows when it shows, whole
// (it is written beside and renamed into place). Two minutes only end a
// wait for a program that never writes it.
std::string awaitText(const fs::path& path) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!fs::exists(path) && std::chrono::steady_clock::now() < giveUp)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return readText(path);
}

std::string failureOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "no failure";
}

struct Folders {
  TemporaryFolder temporary;
  fs::path install = temporary.folder / "install dir";
  fs::path beside = temporary.folder / "plugins";
  fs::path onPath = temporary.folder / "bin";
  Folders() {
    for (const fs::path& folder : {install, beside, onPath}) fs::create_directories(folder);
  }
};

TEST(Launcher, LooksInTheInstallationFolderThenBesideThePluginThenOnThePath) {
  Folders f;
  writeScript(f.install / "mattora", "");
  writeScript(f.beside / "mattora", "");
  writeScript(f.onPath / "mattora", "");
  const std::string path = "relative:" + (f.temporary.folder / "nothing").string() + "::" + f.onPath.string();

  EXPECT_EQ(findMainProgram({f.install.string(), f.beside.string(), path}), (f.install / "mattora").string());
  EXPECT_EQ(findMainProgram({std::nullopt, f.beside.string(), path}), (f.beside / "mattora").string());
  // Beside the plug-in only a program counts, not any file of the name.
  ::chmod((f.beside / "mattora").c_str(), 0644);
  EXPECT_EQ(findMainProgram({std::nullopt, f.beside.string(), path}), (f.onPath / "mattora").string());
  EXPECT_EQ(findMainProgram({std::nullopt, "", path}), (f.onPath / "mattora").string());

  fs::remove(f.onPath / "mattora");
  fs::create_directories(f.temporary.folder / "relative");
  EXPECT_EQ(failureOf([&] { findMainProgram({std::nullopt, f.beside.string(), path}); }),
            "Error 300: Cannot open Mattora\n\nPlease relaunch the installer.");
  // An installation folder that is named is the installation: no other
  // place stands in for it.
  fs::remove(f.install / "mattora");
  writeScript(f.onPath / "mattora", "");
  EXPECT_EQ(failureOf([&] { findMainProgram({f.install.string(), "", path}); }),
            "Error 303: Cannot open Mattora\n\nExpected path: " + (f.install / "mattora").string());
  EXPECT_EQ(failureOf([&] { findMainProgram({std::string(), "", path}); }),
            "Error 301: Cannot open Mattora\n\nPlease relaunch the installer.");
}

int failingCall(unsigned, unsigned, int) {
  errno = ENOSYS;
  return -1;
}

int failingPidfdOpen(pid_t, unsigned) {
  errno = ENOSYS;
  return -1;
}

// The launcher as on the machine, and as on kernels without the calls it
// prefers.
struct Kernel {
  const char* name;
  LauncherSystemCalls calls;
};

const Kernel kKernels[] = {{"current", {}},
                           {"withoutCloseRange", {&failingCall, nullptr}},
                           {"withoutProcessDescriptors", {nullptr, &failingPidfdOpen}}};

class KernelCalls {
public:
  explicit KernelCalls(const LauncherSystemCalls& calls) { setLauncherSystemCalls(calls); }
  ~KernelCalls() { setLauncherSystemCalls({}); }
};

TEST(Launcher, StartsMattoraWithTheHandOverFileAsItsOnlyArgument) {
  for (const Kernel& kernel : kKernels) {
    SCOPED_TRACE(kernel.name);
    KernelCalls calls(kernel.calls);
    Folders f;
    // A descriptor the editor keeps open without close-on-exec.
    const int editorFile = ::open(f.temporary.folder.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(editorFile, 3);
    const fs::path seen = f.temporary.folder / "seen";
    writeScript(f.install / "mattora",
                "{ echo \"$#\"; echo \"$1\"; [ -e /proc/$$/fd/" + std::to_string(editorFile) +
                    " ] && echo inherited || echo closed; "
                    // Read by the shell itself: while it starts a command of
                    // its own it blocks every signal for a moment.
                    "while read -r line; do case $line in SigBlk:*|SigIgn:*) echo \"$line\";; esac; done "
                    "< /proc/$$/status; } > \"" +
                    seen.string() + ".part\"; mv \"" + seen.string() + ".part\" \"" + seen.string() + "\"\n");
    EnvironmentVariable folder(kInstallFolderVariable, f.install.c_str());
    const std::string handOver = (f.temporary.folder / "with space" / "Mattora-1a2b.mtrplugtmp").string();
    // Signals the editor ignores and blocks are not mattora's.
    const auto previousHandler = std::signal(SIGUSR1, SIG_IGN);
    sigset_t blocked, previousMask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR2);
    sigprocmask(SIG_BLOCK, &blocked, &previousMask);
    launchMainProgram(handOver);
    sigprocmask(SIG_SETMASK, &previousMask, nullptr);
    std::signal(SIGUSR1, previousHandler);
    EXPECT_EQ(awaitText(seen), "1\n" + handOver + "\nclosed\nSigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
    EXPECT_GE(pluginState().startedProgramWatch, 0);
    closeStartedProgramWatch();
    ::close(editorFile);
  }
}

// mattora ends without sending back or removing the file: it crashed, or
// someone killed it. The editor must not wait for ever.
struct Ending {
  const char* name;
  bool killed;  // else it exits by itself
  Kernel kernel;
};

void PrintTo(const Ending& ending, std::ostream* out) { *out << ending.name; }

class WaitForAnEndedProgram : public ::testing::TestWithParam<Ending> {};

TEST_P(WaitForAnEndedProgram, EndsAsACancelWithTheLayerUnchanged) {
  const Ending& c = GetParam();
  KernelCalls calls(c.kernel.calls);
  Folders f;
  // The console wait: this test is about the wait, not about its window.
  EnvironmentVariable display("DISPLAY", nullptr);
  EnvironmentVariable folder(kInstallFolderVariable, f.install.c_str());
  const fs::path pidFile = f.temporary.folder / "pid";
  // exec: the process killed is the one started, with no child of its own
  // holding what it inherited.
  writeScript(f.install / "mattora", c.killed ? "echo $$ > \"" + pidFile.string() + ".part\"; mv \"" +
                                                    pidFile.string() + ".part\" \"" + pidFile.string() +
                                                    "\"; exec sleep 600\n"
                                              : "exit 0\n");
  const Picture layer = patternPicture(6, 4, 4);
  FakeHost host(layer);

  using Clock = std::chrono::steady_clock;
  std::atomic<bool> finished{false};
  std::atomic<bool> rescued{false};
  Clock::time_point ended = Clock::now();
  // Kills the program once it runs; and, should the wait not end by
  // itself, ends it by removing the file, so that a failure shows as a
  // failure and not as a test that never returns.
  std::thread helper([&] {
    const Clock::time_point start = Clock::now();
    bool killed = !c.killed;
    while (!finished && Clock::now() - start < std::chrono::minutes(2)) {
      if (!killed && fs::exists(pidFile)) {
        const pid_t pid = std::stoi(readText(pidFile));
        ended = Clock::now();
        ::kill(pid, SIGKILL);
        killed = true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (finished) return;
    rescued = true;
    for (const fs::path& file : f.temporary.files()) {
      if (file.extension() == ".mtrplugtmp") fs::remove(file);
    }
  });
  const int16_t result = host.filter();
  const Clock::time_point returned = Clock::now();
  finished = true;
  helper.join();

  EXPECT_EQ(result, userCanceledErr);
  EXPECT_FALSE(rescued) << "the run ended only when its file was taken away";
  // A killed program's end is seen within a look (a second at most), with
  // a second to spare; a program that exits by itself ends when it is done
  // starting, which a loaded machine takes its time for.
  if (c.killed) {
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(returned - ended).count(), 2000)
        << "milliseconds from the end of the program to the end of the run";
  }
  EXPECT_EQ(host.result().bytes, layer.bytes);
  EXPECT_TRUE(host.rectanglesEmpty());
  for (const fs::path& file : f.temporary.files()) EXPECT_NE(file.extension(), ".mtrplugtmp") << file;
  EXPECT_EQ(pluginState().startedProgramWatch, -1) << "the watch is closed with the run";
}

INSTANTIATE_TEST_SUITE_P(Programs, WaitForAnEndedProgram,
                         ::testing::Values(Ending{"Exits", false, kKernels[0]},
                                           Ending{"Killed", true, kKernels[0]},
                                           Ending{"ExitsWatchedByPipe", false, kKernels[2]},
                                           Ending{"KilledWatchedByPipe", true, kKernels[2]}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Launcher, AProgramThatCannotRunIsReported) {
  Folders f;
  EnvironmentVariable folder(kInstallFolderVariable, f.install.c_str());
  writeScript(f.install / "mattora", "", 0644);
  EXPECT_EQ(failureOf([] { launchMainProgram("/tmp/x.mtrplugtmp"); }), "Error 304: Cannot open Mattora");
  std::ofstream((f.install / "mattora").string(), std::ios::binary | std::ios::trunc) << "not a program";
  ::chmod((f.install / "mattora").c_str(), 0755);
  EXPECT_EQ(failureOf([] { launchMainProgram("/tmp/x.mtrplugtmp"); }), "Error 304: Cannot open Mattora");
}

// The built library as the editor loads it: only its two entry points are
// visible, and a whole run goes through the real launcher and the console
// wait to a script that sends a picture back in a later second.
TEST(BuiltPlugin, RunsAWholeFilterThroughItsEntryPoint) {
  void* library = ::dlopen(MATTORAPLUG_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_TRUE(library) << ::dlerror();
  using Entry = void (*)(int16_t, FilterRecord*, intptr_t*, int16_t*);
  const auto entry = reinterpret_cast<Entry>(::dlsym(library, pluginDescription().entryPoint));
  ASSERT_TRUE(entry);
  EXPECT_TRUE(::dlsym(library, "MattoraProc"));
  EXPECT_FALSE(::dlsym(library, "_ZN11mattoraplug11pluginStateEv"));

  Folders f;
  // The console wait: the plug-in's windows are the X tests' business, and
  // a dialog here would take the keyboard from them.
  EnvironmentVariable display("DISPLAY", nullptr);
  const Picture reply = patternPicture(5, 3, 4, 2);
  writePng((f.install / "reply.png").string(), reply);
  writeScript(f.install / "mattora",
              "cp \"$(dirname \"$0\")/reply.png\" \"$1.new\" && "
              "touch -d \"@$(( $(stat -c %Y \"$1\") + 2 ))\" \"$1.new\" && mv \"$1.new\" \"$1\"\n");
  EnvironmentVariable folder(kInstallFolderVariable, f.install.c_str());
  FakeHost host(patternPicture(5, 3, 4), 2);
  EXPECT_EQ(host.filter(entry), noErr);
  EXPECT_EQ(host.result().bytes, asLayer(reply, 4).bytes);
  EXPECT_TRUE(host.paddingIntact());
  EXPECT_EQ(f.temporary.files().size(), 3u) << "only the test's own folders remain";
  ::dlclose(library);
}

}  // namespace
}  // namespace mattoraplug::test
