/*
 * Enters a folder on construction and goes back on destruction only if that change succeeded, so
 * an empty or unreachable folder leaves the destructor nothing to undo.
 */
#include "app/project/workingfolderguard.h"

#include <QDebug>
#include <QDir>

namespace mtr::app {

WorkingFolderGuard::WorkingFolderGuard(const QString& folder) : m_previous(QDir::currentPath()) {
  if (folder.isEmpty()) return;
  m_changed = QDir::setCurrent(folder);
  if (!m_changed) qDebug() << "Cannot change the working folder to" << folder;
}

WorkingFolderGuard::~WorkingFolderGuard() {
  if (m_changed && !QDir::setCurrent(m_previous)) qDebug() << "Cannot return to the working folder" << m_previous;
}

}  // namespace mtr::app
