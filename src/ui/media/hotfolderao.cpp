#include "ui/media/hotfolderao.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "app/files/binaryfilereader.h"
#include "app/files/imagefiles.h"

namespace mtr::ui::common {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// What a writer changes while it works on a file. The status-change time
// moves with every write and cannot be set back, unlike the modification
// time, which a copy that keeps the original's restores at its end.
struct FileState {
  qint64 size = 0;
  qint64 modified = 0;
  qint64 changed = 0;
  bool operator==(const FileState& other) const {
    return size == other.size && modified == other.modified && changed == other.changed;
  }
  bool operator!=(const FileState& other) const { return !(*this == other); }
};

FileState stateOf(const QFileInfo& info) {
  return {info.size(), info.lastModified().toMSecsSinceEpoch(), info.metadataChangeTime().toMSecsSinceEpoch()};
}

}  // namespace

struct HotFolderAO::HotFolderAOImpl {
  FileReady fileReady;
  std::mutex mutex;
  std::condition_variable condition;
  // Guarded by the mutex.
  bool stopped = false;
  std::deque<std::shared_ptr<QStringList>> queue;  // oldest first
  // Queued or in hand: a folder that changes many times while a large copy
  // runs pushes the same files again and again.
  QSet<QString> pending;
  std::thread thread;

  std::shared_ptr<QStringList> pop() {
    std::unique_lock<std::mutex> lock(mutex);
    condition.wait(lock, [this] { return stopped || !queue.empty(); });
    if (stopped) return {};
    auto files = queue.front();
    queue.pop_front();
    return files;
  }

  // Sleeps one retry interval; false when the worker is being stopped.
  bool sleepUnlessStopped() {
    std::unique_lock<std::mutex> lock(mutex);
    return !condition.wait_for(lock, kRetryInterval, [this] { return stopped; });
  }

  // Windows tells a finished file by an exclusive open, which fails while
  // the writer holds it. Linux has no such lock: a file counts as written
  // once nothing has touched it for the settle time and it opens as a
  // regular file. A writer that pauses longer than that between two writes
  // is not told apart from one that has finished. False when the file
  // disappears or is no regular file, or the worker is being stopped.
  bool waitUntilWritten(const QString& path) {
    std::optional<FileState> seen;
    Clock::time_point quietSince;
    for (;;) {
      const QFileInfo info(path);
      if (!info.exists() || !info.isFile()) return false;
      const FileState state = stateOf(info);
      const Clock::time_point now = Clock::now();
      if (!seen || *seen != state) {
        // A file that was already quiet when first seen (it lay in the
        // folder before the watch began) need not wait again; a time in
        // the future, from another machine's clock, earns nothing.
        const qint64 quiet = QDateTime::currentMSecsSinceEpoch() - std::max(state.modified, state.changed);
        quietSince = now - milliseconds(std::clamp<qint64>(quiet, 0, kSettleTime.count()));
        seen = state;
      }
      if (now - quietSince >= kSettleTime) {
        QFile file;
        if (app::openRegularFile(file, path)) return true;
      }
      if (!sleepUnlessStopped()) return false;
    }
  }

  void run() {
    while (const std::shared_ptr<QStringList> files = pop()) {
      for (const QString& path : *files) {
        if (waitUntilWritten(path)) {
          Magick::Image header;
          if (app::readImageFile(path, header) == app::kIoSuccess) fileReady(path);
        }
        std::lock_guard<std::mutex> lock(mutex);
        pending.remove(path);
        if (stopped) return;
      }
    }
  }
};

HotFolderAO::HotFolderAO(FileReady fileReady) : d(std::make_unique<HotFolderAOImpl>()) {
  // The image library is started on the GUI thread, before the worker uses it.
  app::initializeMagick();
  d->fileReady = std::move(fileReady);
  d->thread = std::thread([this] { d->run(); });
}

HotFolderAO::~HotFolderAO() {
  stop();
  if (d->thread.joinable()) d->thread.join();
}

void HotFolderAO::push(const QStringList& files) {
  auto fresh = std::make_shared<QStringList>();
  std::lock_guard<std::mutex> lock(d->mutex);
  for (const QString& path : files) {
    if (d->pending.contains(path)) continue;
    d->pending.insert(path);
    fresh->append(path);
  }
  if (fresh->isEmpty()) return;
  d->queue.push_back(std::move(fresh));
  d->condition.notify_one();
}

void HotFolderAO::stop() {
  std::lock_guard<std::mutex> lock(d->mutex);
  d->stopped = true;
  d->condition.notify_one();
}

}  // namespace mtr::ui::common
