#pragma once

#include <memory>

namespace mtr::ui::common {
class MtrApplication;
}

namespace mtr::ui {

class MainAppWindow;

// One run of the program, as main starts it: the application object, the
// splash, the Home and Help pages' control page, the start-up project from
// the command line and the main window, shown. main runs its event loop;
// a test in the same process drives the same window instead.
class ProgramRun {
public:
  // What main sets for the whole process before any thread or the
  // application object exists: broken pipes that do not end it, the heap's
  // limits, the web engine's shared OpenGL contexts, the pages drawn in
  // software, the program's resources and GraphicsMagick. Once, before the first run.
  static void prepareProcess();

  // Everything up to the shown window. `argc` and `argv` must outlive the
  // run (the application object keeps them).
  ProgramRun(int& argc, char** argv);
  // The objects go in reverse order: the window before the application.
  ~ProgramRun();

  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  // False when start-up ended without a window to run (a project that could
  // not be made, a hand-over image that cannot be used, a failure already
  // told to the user): the program ends with 0.
  bool isRunning() const;

  common::MtrApplication& application();
  // Null when start-up ended.
  MainAppWindow* window() const;

  // The event loop with the program's last catches; returns the exit code.
  int exec();

private:
  struct ProgramRunImpl;
  std::unique_ptr<ProgramRunImpl> d;
};

}  // namespace mtr::ui
