#pragma once

#include <QUuid>

#include <memory>

namespace mtr::app {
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
  // A new id, created once and never changed; no project.
  MtrDocument();

  const QUuid& id() const { return m_id; }
  std::shared_ptr<app::Project>& project() { return m_project; }
  const std::shared_ptr<app::Project>& project() const { return m_project; }

private:
  QUuid m_id;
  std::shared_ptr<app::Project> m_project;
};

}  // namespace mtr::ui::common
