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
#include <vector>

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
  Timing timing;
  std::mutex mutex;
  std::condition_variable condition;
  // Guarded by the mutex.
  bool stopped = false;
  std::deque<std::shared_ptr<QStringList>> queue;  // oldest first
  // Queued, in hand or held: a folder that changes many times while a large
  // copy runs pushes the same files again and again.
  QSet<QString> pending;
  std::thread thread;

  // A file that did not read yet, as it was when it was refused. The
  // folder's watch tells only of names coming and going, not of a file that
  // grows, so a writer that paused longer than the settle time would lose
  // its photo; the worker looks again whenever the file changes, until it
  // reads or vanishes. Worker thread only.
  struct Held {
    QString path;
    FileState state;
  };
  std::vector<Held> held;

  // The next list of files; an empty list when held files are due for
  // another look; empty pointer once stopped.
  std::shared_ptr<QStringList> pop() {
    std::unique_lock<std::mutex> lock(mutex);
    const auto ready = [this] { return stopped || !queue.empty(); };
    if (held.empty()) {
      condition.wait(lock, ready);
    } else if (!condition.wait_for(lock, timing.retry, ready)) {
      return std::make_shared<QStringList>();
    }
    if (stopped) return {};
    auto files = queue.front();
    queue.pop_front();
    return files;
  }

  // Sleeps one retry interval; false when the worker is being stopped.
  bool sleepUnlessStopped() {
    std::unique_lock<std::mutex> lock(mutex);
    return !condition.wait_for(lock, timing.retry, [this] { return stopped; });
  }

  // Windows tells a finished file by an exclusive open, which fails while
  // the writer holds it. Linux has no such lock: a file counts as written
  // once nothing has touched it for the settle time and it opens as a
  // regular file. A writer that pauses longer than that between two writes
  // is not told apart from one that has finished; the read below and the
  // held files make up for it. False when the file disappears or is no
  // regular file, or the worker is being stopped.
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
        quietSince = now - milliseconds(std::clamp<qint64>(quiet, 0, timing.settle.count()));
        seen = state;
      }
      if (now - quietSince >= timing.settle) {
        QFile file;
        if (app::openRegularFile(file, path)) return true;
      }
      if (!sleepUnlessStopped()) return false;
    }
  }

  void release(const QString& path) {
    std::lock_guard<std::mutex> lock(mutex);
    pending.remove(path);
  }

  bool isStopped() {
    std::lock_guard<std::mutex> lock(mutex);
    return stopped;
  }

  // Waits for the file, then hands it over or holds it for another look.
  void examine(const QString& path) {
    if (!waitUntilWritten(path)) {
      release(path);
      return;
    }
    const FileState before = stateOf(QFileInfo(path));
    Magick::Image header;
    if (app::readImageFile(path, header) != app::kIoSuccess) {
      held.push_back({path, before});
      return;
    }
    fileReady(path);
    release(path);
  }

  // Held files that changed are examined again; those gone are let go.
  void lookAgain() {
    std::vector<Held> due;
    for (auto it = held.begin(); it != held.end();) {
      const QFileInfo info(it->path);
      if (!info.exists() || !info.isFile()) {
        release(it->path);
        it = held.erase(it);
      } else if (stateOf(info) != it->state) {
        due.push_back(*it);
        it = held.erase(it);
      } else {
        ++it;
      }
    }
    for (const Held& file : due) {
      if (isStopped()) return;
      examine(file.path);
    }
  }

  void run() {
    while (const std::shared_ptr<QStringList> files = pop()) {
      for (const QString& path : *files) {
        if (isStopped()) return;
        examine(path);
      }
      lookAgain();
    }
  }
};

HotFolderAO::HotFolderAO(FileReady fileReady) : HotFolderAO(std::move(fileReady), Timing()) {}

HotFolderAO::HotFolderAO(FileReady fileReady, Timing timing) : d(std::make_unique<HotFolderAOImpl>()) {
  // The image library is started on the GUI thread, before the worker uses it.
  app::initializeMagick();
  d->fileReady = std::move(fileReady);
  d->timing = timing;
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
