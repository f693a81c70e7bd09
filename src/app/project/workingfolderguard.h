#pragma once

#include <QString>

namespace mtr::app {

// Moves the process into a folder for the guard's lifetime and back to the
// folder it was in on every way out, exceptions included. Opening a project
// moves into the project's folder; nothing that happens afterwards should
// depend on where the opening left the process. The working folder is
// process-wide: code that uses the guard must not run on two threads at once.
class WorkingFolderGuard {
public:
  // Changes into `folder` when it is not empty; a folder that cannot be
  // entered leaves the working folder as it is (changedInto() is then false).
  explicit WorkingFolderGuard(const QString& folder);
  ~WorkingFolderGuard();

  WorkingFolderGuard(const WorkingFolderGuard&) = delete;
  WorkingFolderGuard& operator=(const WorkingFolderGuard&) = delete;

  bool changedInto() const { return m_changed; }

private:
  QString m_previous;
  bool m_changed = false;
};

}  // namespace mtr::app
