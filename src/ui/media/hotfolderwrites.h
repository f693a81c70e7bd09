#pragma once

#include <QObject>
#include <QString>

class QSocketNotifier;

namespace mtr::ui::common {

// The files of one folder written in place: a file opened for writing and
// closed again. A folder's watch hears names come and go, not a file
// written over under the name it has, as camera software that reuses names
// does. One watch for the whole folder, however many photos it holds.
class HotFolderWrites : public QObject {
  Q_OBJECT
public:
  explicit HotFolderWrites(const QString& folder, QObject* parent = nullptr);
  ~HotFolderWrites() override;

  // False when the system gave no watch; names then come only from the
  // folder's own watch.

signals:
  // The file's path, with native separators.
  void SignalFileWritten(const QString& path);

private:
  void readEvents();

  QString m_folder;
  int m_fd = -1;
  int m_watch = -1;
  QSocketNotifier* m_notifier = nullptr;
};

}  // namespace mtr::ui::common
