#include "launcher.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <boost/filesystem.hpp>

#include "pluginerrors.h"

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

// Reads the start failure the grandchild reports, or end of file when its
// exec succeeded and closed the pipe.
int startFailure(int readEnd) {
  int failure = 0;
  ssize_t got;
  do {
    got = ::read(readEnd, &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  return got == sizeof failure ? failure : 0;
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
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) throw pluginError(kCannotStart, 304);

  const pid_t child = ::fork();
  if (child == 0) {
    // The intermediate child ends at once, so mattora belongs to no one in
    // the editor's process and is never left as a zombie there.
    const pid_t grandchild = ::fork();
    if (grandchild == 0) {
      ::setsid();
      // mattora starts as from a desktop, not with the signals the editor
      // blocks or ignores.
      sigset_t none;
      ::sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      for (int signal = 1; signal < NSIG; ++signal) ::signal(signal, SIG_DFL);
      // The editor's open files stay with the editor.
      ::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC);
      ::execv(program.c_str(), arguments);
      const int failure = errno ? errno : EINVAL;
      ssize_t ignored = ::write(pipeEnds[1], &failure, sizeof failure);
      (void)ignored;
      ::_exit(127);
    }
    if (grandchild < 0) {
      const int failure = errno;
      ssize_t ignored = ::write(pipeEnds[1], &failure, sizeof failure);
      (void)ignored;
    }
    ::_exit(0);
  }
  ::close(pipeEnds[1]);
  if (child < 0) {
    ::close(pipeEnds[0]);
    throw pluginError(kCannotStart, 304);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  const int failure = startFailure(pipeEnds[0]);
  ::close(pipeEnds[0]);
  if (failure != 0) throw pluginError(kCannotStart, 304);
}

void setMainProgramLauncher(MainProgramLauncher launcher) { installedLauncher() = std::move(launcher); }

void startMainProgram(const std::string& handOverPath) {
  if (installedLauncher()) {
    installedLauncher()(handOverPath);
  } else {
    launchMainProgram(handOverPath);
  }
}

}  // namespace mattoraplug
