#include "ui/media/hotfolderwrites.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QSocketNotifier>
#include <QThreadPool>

#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace mtr::ui::common {
namespace {

std::atomic<bool> watchesRefused{false};

}  // namespace

bool addHotFolderWatch(QFileSystemWatcher& watcher, const QString& path) {
  if (watchesRefused) return false;
  return watcher.addPath(path);
}

void refuseHotFolderWatches(bool refuse) { watchesRefused = refuse; }

HotFolderWrites::HotFolderWrites(const QString& folder, QObject* parent) : QObject(parent), m_folder(folder) {
  if (watchesRefused) {
    qDebug() << "No watch for files written in" << folder << "(refused)";
    return;
  }
  m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (m_fd < 0) {
    qDebug() << "No watch for files written in" << folder << std::strerror(errno);
    return;
  }
  m_watch = ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(),
                                IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
  if (m_watch < 0) {
    qDebug() << "No watch for files written in" << folder << std::strerror(errno);
    return;
  }
  m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
  connect(m_notifier, &QSocketNotifier::activated, this, [this] { readEvents(); });
}

HotFolderWrites::~HotFolderWrites() {
  if (m_notifier) m_notifier->setEnabled(false);
  // Closing the watch waits until the system has let go of it, a good part
  // of a frame when its folder has just gone: not on the window's thread.
  // Nothing reads the descriptor any more meanwhile.
  if (m_fd >= 0) QThreadPool::globalInstance()->start([fd = m_fd] { ::close(fd); });
}

void HotFolderWrites::readEvents() {
  // Aligned as the kernel writes the records.
  alignas(struct inotify_event) char buffer[16 * 1024];
  const QDir folder(m_folder);
  for (;;) {
    const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
    if (length <= 0) return;  // drained (EAGAIN), or the watch is gone
    for (ssize_t at = 0; at < length;) {
      const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
      at += ssize_t(sizeof(struct inotify_event) + event->len);
      if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) {
        if (!m_left) {
          m_left = true;
          emit SignalFolderLeft();
        }
        continue;
      }
      if (!(event->mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) || (event->mask & IN_ISDIR) || event->len == 0) continue;
      emit SignalFileWritten(QDir::toNativeSeparators(folder.filePath(QFile::decodeName(event->name))));
    }
  }
}

}  // namespace mtr::ui::common
