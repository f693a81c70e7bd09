#pragma once

#include <QObject>
#include <QString>

class QFileSystemWatcher;
class QSocketNotifier;

namespace mtr::ui::common {

// The files of one folder finished by their writers: a file opened for
// writing and closed again, or one renamed into the folder whole. A
// folder's watch hears names come and go, not a file written over under the
// name it has, as camera software that reuses names does, nor when a new
// file's writer is done with it. One watch for the whole folder, however
// many photos it holds.
class HotFolderWrites : public QObject {
  Q_OBJECT
public:
  explicit HotFolderWrites(const QString& folder, QObject* parent = nullptr);
  ~HotFolderWrites() override;

  // False when the system gave no watch (the per-user limit of watches or
  // of open files used up), or the folder went: nothing is heard then.
  bool isWatching() const { return m_notifier != nullptr && !m_left; }

signals:
  // The file's path, with native separators.
  void SignalFileWritten(const QString& path);
  // The folder watched went (deleted, renamed away, its file system
  // unmounted). A folder made at its path may have the same inode number,
  // and be told from the one that went only by this. Connect it queued: the
  // receiver may well destroy the watch.
  void SignalFolderLeft();

private:
  void readEvents();

  QString m_folder;
  int m_fd = -1;
  int m_watch = -1;
  QSocketNotifier* m_notifier = nullptr;
  bool m_left = false;
};

// Watches of the hot folder and its parent, as the system gives them: false
// when it gives none (the per-user limit of watches used up by file sync,
// editors and file managers).
bool addHotFolderWatch(QFileSystemWatcher& watcher, const QString& path);

// Makes the system's watches refused, as when their limit is used up, for
// every hot-folder watch asked for from now on; for tests.
void refuseHotFolderWatches(bool refuse);

}  // namespace mtr::ui::common
