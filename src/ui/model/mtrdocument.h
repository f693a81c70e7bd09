#pragma once

#include <QUuid>

#include <memory>

class QWidget;

namespace mtr::app {
class ColorProfileManager;
class Project;
}

namespace mtr::ui::common {

// The application's document holder, reduced to what the UI models use of
// it: its own id, which every record about the document carries, and the
// current project (empty when none is open). The application shell owns the
// one instance and replaces the project in it when a project is made or
// opened; the models read it through here on every use and never keep a
// project of their own.
class MtrDocument {
public:
  // A new id, created once and never changed; a colour manager; no
  // project and no main window.
  MtrDocument();
  ~MtrDocument();

  const QUuid& id() const { return m_id; }
  std::shared_ptr<app::Project>& project() { return m_project; }
  const std::shared_ptr<app::Project>& project() const { return m_project; }

  std::shared_ptr<app::ColorProfileManager>& colorProfileManager() { return m_colorProfileManager; }

  // Not owned; the window the pipette converts colours over.
  QWidget* mainWindow() const { return m_mainWindow; }
  void setMainWindow(QWidget* window) { m_mainWindow = window; }

private:
  QUuid m_id;
  std::shared_ptr<app::Project> m_project;
  std::shared_ptr<app::ColorProfileManager> m_colorProfileManager;
  QWidget* m_mainWindow = nullptr;
};

}  // namespace mtr::ui::common
