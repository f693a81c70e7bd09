#include "launcher.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <utility>

#include <boost/filesystem.hpp>

#include "pluginerrors.h"
#include "pluginstate.h"

namespace fs = boost::filesystem;

namespace mattoraplug {

namespace {

constexpr const char* kCannotOpen = "Error %1%: Cannot open Mattora\n\nPlease relaunch the installer.";
constexpr const char* kNotInFolder = "Error %1%: Cannot open Mattora\n\nExpected path: %2%";
constexpr const char* kCannotStart = "Error %1%: Cannot open Mattora";

bool isProgram(const fs::path& path) {
  boost::system::error_code error;
  return fs::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

MainProgramLauncher& installedLauncher() {
  static MainProgramLauncher launcher;
  return launcher;
}

// Reads a whole value the child writes, or nothing when the pipe reaches
// end of file first (the grandchild's exec succeeded and closed it).
template <typename Value>
bool readFromLaunchedChild(int readEnd, Value* value) {
  char* into = reinterpret_cast<char*>(value);
  size_t got = 0;
  while (got < sizeof(Value)) {
    const ssize_t n = ::read(readEnd, into + got, sizeof(Value) - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += size_t(n);
  }
  return true;
}

void writeToLauncher(int writeEnd, const void* value, size_t size) {
  ssize_t ignored = ::write(writeEnd, value, size);
  (void)ignored;
}

LauncherSystemCalls& launcherSystemCalls() {
  static LauncherSystemCalls calls;
  return calls;
}

int realCloseRange(unsigned first, unsigned last, int flags) {
  return static_cast<int>(::syscall(SYS_close_range, first, last, flags));
}

int realPidfdOpen(pid_t pid, unsigned flags) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, flags)); }

// The go-ahead the parent gives the grandchild once it watches it: through
// a process descriptor, or through the life pipe, whose write end mattora
// then keeps open until it ends.
constexpr char kWatchedByProcess = 'p';
constexpr char kWatchedByLifePipe = 'l';

struct LauncherKeptFiles {
  int first;
  int second;
  bool kept(int fd) const { return fd == first || fd == second; }
};

// The editor's open files stay with the editor. Runs in the forked child:
// system calls only, nothing that allocates or locks.
void closeEditorFiles(const LauncherKeptFiles& keep, long openMax) {
  const auto closeRange = launcherSystemCalls().closeRange ? launcherSystemCalls().closeRange : &realCloseRange;
  // Marked rather than closed: the kept pipes must live up to the exec.
  if (closeRange(3u, ~0u, CLOSE_RANGE_CLOEXEC) == 0) return;
  // A kernel without close_range, or without its flag: one by one, the
  // open ones as the process's descriptor folder lists them.
  const int folder = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    alignas(8) char entries[4096];
    bool closedAny = true;
    // Closing while reading the listing may hide entries: read it again
    // until a pass finds nothing left to close.
    while (closedAny) {
      closedAny = false;
      ::lseek(folder, 0, SEEK_SET);
      long got;
      while ((got = ::syscall(SYS_getdents64, folder, entries, sizeof entries)) > 0) {
        for (long at = 0; at < got;) {
          const auto* entry = reinterpret_cast<const struct dirent64*>(entries + at);
          at += entry->d_reclen;
          int fd = 0;
          const char* c = entry->d_name;
          if (*c < '0' || *c > '9') continue;
          for (; *c >= '0' && *c <= '9'; ++c) fd = fd * 10 + (*c - '0');
          if (fd < 3 || fd == folder || keep.kept(fd)) continue;
          ::close(fd);
          closedAny = true;
        }
      }
    }
    ::close(folder);
    return;
  }
  // Without /proc every number the process may hold.
  for (long fd = 3; fd < openMax; ++fd) {
    if (!keep.kept(int(fd))) ::close(int(fd));
  }
}

void closeLauncherFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

InstallationPlaces installationPlaces() {
  InstallationPlaces places;
  if (const char* folder = std::getenv(kInstallFolderVariable)) places.installFolder = folder;
  Dl_info module{};
  if (::dladdr(reinterpret_cast<void*>(&launchMainProgram), &module) && module.dli_fname) {
    places.moduleFolder = fs::path(module.dli_fname).parent_path().string();
  }
  if (const char* path = std::getenv("PATH")) places.searchPath = path;
  return places;
}

std::string findMainProgram(const InstallationPlaces& places) {
  if (places.installFolder) {
    if (places.installFolder->empty()) throw pluginError(kCannotOpen, 301);
    const fs::path program = fs::path(*places.installFolder) / kMainProgramName;
    if (!fs::exists(program)) throw pluginError(kNotInFolder, 303, program.string());
    return program.string();
  }
  // A library loaded through a relative name gives a folder that depends on
  // the editor's current folder: not trusted either.
  if (fs::path(places.moduleFolder).is_absolute()) {
    const fs::path program = fs::path(places.moduleFolder) / kMainProgramName;
    if (isProgram(program)) return program.string();
  }
  std::string::size_type begin = 0;
  while (begin <= places.searchPath.size()) {
    std::string::size_type end = places.searchPath.find(':', begin);
    if (end == std::string::npos) end = places.searchPath.size();
    // An empty entry is the current folder, which a plug-in must not trust.
    if (end > begin) {
      const fs::path program = fs::path(places.searchPath.substr(begin, end - begin)) / kMainProgramName;
      if (program.is_absolute() && isProgram(program)) return program.string();
    }
    begin = end + 1;
  }
  throw pluginError(kCannotOpen, 300);
}

void launchMainProgram(const std::string& handOverPath) {
  const std::string program = findMainProgram(installationPlaces());
  // Everything the child needs exists before fork: the editor may run
  // other threads, so the child calls only what is safe there.
  char* const arguments[] = {const_cast<char*>(kMainProgramName), const_cast<char*>(handOverPath.c_str()), nullptr};
  const long openMax = std::max(::sysconf(_SC_OPEN_MAX), 1024L);
  const auto pidfdOpen = launcherSystemCalls().pidfdOpen ? launcherSystemCalls().pidfdOpen : &realPidfdOpen;
  // report: the grandchild's process id, then a start failure, or end of
  // file at a successful exec. goAhead: the parent watches the grandchild.
  // life: its write end goes to mattora alone.
  int report[2] = {-1, -1};
  int goAhead[2] = {-1, -1};
  int life[2] = {-1, -1};
  auto closeAll = [&] {
    for (int* fd : {&report[0], &report[1], &goAhead[0], &goAhead[1], &life[0], &life[1]}) closeLauncherFd(*fd);
  };
  if (::pipe2(report, O_CLOEXEC) != 0 || ::pipe2(goAhead, O_CLOEXEC) != 0 || ::pipe2(life, O_CLOEXEC) != 0) {
    closeAll();
    throw pluginError(kCannotStart, 304);
  }

  const pid_t child = ::fork();
  if (child == 0) {
    // The intermediate child ends at once, so mattora belongs to no one in
    // the editor's process and is never left as a zombie there.
    const pid_t grandchild = ::fork();
    if (grandchild == 0) {
      // Its own copy of the write end would keep the read below from ever
      // seeing the parent give up.
      ::close(goAhead[1]);
      char watch = 0;
      while (::read(goAhead[0], &watch, 1) < 0 && errno == EINTR) {
      }
      ::setsid();
      // mattora starts as from a desktop, not with the signals the editor
      // blocks or ignores.
      sigset_t none;
      ::sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      for (int signal = 1; signal < NSIG; ++signal) ::signal(signal, SIG_DFL);
      closeEditorFiles({report[1], life[1]}, openMax);
      if (watch == kWatchedByLifePipe) ::fcntl(life[1], F_SETFD, 0);
      ::execv(program.c_str(), arguments);
      const int failure = errno ? errno : EINVAL;
      writeToLauncher(report[1], &failure, sizeof failure);
      ::_exit(127);
    }
    writeToLauncher(report[1], &grandchild, sizeof grandchild);
    ::_exit(0);
  }
  closeLauncherFd(report[1]);
  closeLauncherFd(goAhead[0]);
  closeLauncherFd(life[1]);
  if (child < 0) {
    closeAll();
    throw pluginError(kCannotStart, 304);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  pid_t grandchild = -1;
  if (!readFromLaunchedChild(report[0], &grandchild) || grandchild <= 0) {
    closeAll();
    throw pluginError(kCannotStart, 304);
  }
  // The grandchild waits for the go-ahead, so its process id cannot have
  // passed to another process yet.
  int watch = pidfdOpen(grandchild, 0);
  const char how = watch >= 0 ? kWatchedByProcess : kWatchedByLifePipe;
  if (watch < 0) std::swap(watch, life[0]);
  writeToLauncher(goAhead[1], &how, 1);
  closeLauncherFd(goAhead[1]);
  int failure = 0;
  const bool failed = readFromLaunchedChild(report[0], &failure);
  closeAll();
  if (failed) {
    ::close(watch);
    throw pluginError(kCannotStart, 304);
  }
  closeStartedProgramWatch();
  pluginState().startedProgramWatch = watch;
}

bool startedProgramGone() {
  const int watch = pluginState().startedProgramWatch;
  if (watch < 0) return false;
  pollfd look{watch, POLLIN, 0};
  int ready;
  while ((ready = ::poll(&look, 1, 0)) < 0 && errno == EINTR) {
  }
  return ready > 0 && look.revents != 0;
}

void closeStartedProgramWatch() {
  closeLauncherFd(pluginState().startedProgramWatch);
}

void setLauncherSystemCalls(const LauncherSystemCalls& calls) { launcherSystemCalls() = calls; }

void setMainProgramLauncher(MainProgramLauncher launcher) { installedLauncher() = std::move(launcher); }

void startMainProgram(const std::string& handOverPath) {
  if (installedLauncher()) {
    installedLauncher()(handOverPath);
  } else {
    launchMainProgram(handOverPath);
  }
}

}  // namespace mattoraplug
