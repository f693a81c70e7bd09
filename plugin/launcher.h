#pragma once

// Finds the installed mattora and starts it with the hand-over file.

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
// waiting for it and without handing it the editor's open files.
void launchMainProgram(const std::string& handOverPath);

// Replaces launchMainProgram for tests; empty restores the real one.
using MainProgramLauncher = std::function<void(const std::string& handOverPath)>;
void setMainProgramLauncher(MainProgramLauncher launcher);

// The launcher in use.
void startMainProgram(const std::string& handOverPath);

}  // namespace mattoraplug
