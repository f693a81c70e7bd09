#pragma once

// Finds the installed mattora and starts it with the hand-over file.

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

namespace mattoraplug {

constexpr const char* kMainProgramName = "mattora";
constexpr const char* kInstallFolderVariable = "MATTORA_INSTALL_DIR";

// Where mattora may be installed, in the order they are asked.
struct InstallationPlaces {
  // The folder an installation names explicitly (MATTORA_INSTALL_DIR): when
  // set, it is the installation, and mattora must be in it.
  std::optional<std::string> installFolder;
  // The folder of the plug-in's own library: a build or package that puts
  // both side by side.
  std::string moduleFolder;
  // The search path (PATH).
  std::string searchPath;
};

// The places of this process: its environment and the plug-in's folder.
InstallationPlaces installationPlaces();

// The executable to start; throws the launcher's failures.
std::string findMainProgram(const InstallationPlaces& places);

// Starts mattora with the hand-over file as its only argument, without
// waiting for it and without handing it the editor's open files. Leaves a
// watch on the started program in the plug-in state: a descriptor that
// becomes readable, or hangs up, when the program has ended.
void launchMainProgram(const std::string& handOverPath);

// Whether the program the run started has ended; false when the run has no
// watch on it.
bool startedProgramGone();

// Closes the run's watch on the started program.
void closeStartedProgramWatch();

// The system calls the launcher's child makes, replaceable by tests to play
// an older kernel; a null member is the real call.
struct LauncherSystemCalls {
  // close_range(2): returns 0, or -1 with errno set.
  int (*closeRange)(unsigned first, unsigned last, int flags) = nullptr;
  // pidfd_open(2): a descriptor, or -1 with errno set.
  int (*pidfdOpen)(pid_t pid, unsigned flags) = nullptr;
};
void setLauncherSystemCalls(const LauncherSystemCalls& calls);

// Replaces launchMainProgram for tests; empty restores the real one.
using MainProgramLauncher = std::function<void(const std::string& handOverPath)>;
void setMainProgramLauncher(MainProgramLauncher launcher);

// The launcher in use.
void startMainProgram(const std::string& handOverPath);

}  // namespace mattoraplug
