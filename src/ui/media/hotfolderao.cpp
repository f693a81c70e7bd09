#include "ui/media/hotfolderao.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QDebug>
#include <QSet>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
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

// The bytes at `at`, or fewer at the end of the file.
QByteArray hotFileBytesAt(QFile& file, qint64 at, qint64 count) {
  if (at < 0 || !file.seek(at)) return {};
  return file.read(count);
}

// A JPEG ends with its end-of-image marker; zero bytes after it are padding
// some cameras add.
bool hotJpegComplete(QFile& file) {
  constexpr qint64 kTail = 64;
  const qint64 size = file.size();
  QByteArray tail = hotFileBytesAt(file, std::max<qint64>(0, size - kTail), kTail);
  while (tail.endsWith('\0')) tail.chop(1);
  return tail.endsWith(QByteArray("\xFF\xD9", 2));
}

std::uint32_t hotBigEndian32(const QByteArray& bytes, int at) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData()) + at;
  return (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | std::uint32_t(b[3]);
}

// A PNG is complete once its chunks lead, each whole, to the end chunk.
bool hotPngComplete(QFile& file) {
  constexpr qint64 kSignature = 8;
  constexpr qint64 kHead = 8;
  constexpr qint64 kCrc = 4;
  const qint64 size = file.size();
  for (qint64 at = kSignature; size - at >= kHead;) {
    const QByteArray head = hotFileBytesAt(file, at, kHead);
    if (head.size() != kHead) return false;
    const qint64 end = at + kHead + qint64(hotBigEndian32(head, 0)) + kCrc;
    if (end > size) return false;
    if (head.mid(4, 4) == "IEND") return true;
    at = end;
  }
  return false;
}

// A TIFF is complete once every strip (or tile) of its first picture lies
// inside the file: 1 yes, 0 no, -1 when this walk cannot tell (BigTIFF, no
// strip tags), left to a full decode.
int hotTiffComplete(QFile& file) {
  const qint64 size = file.size();
  const QByteArray header = hotFileBytesAt(file, 0, 8);
  if (header.size() != 8) return 0;
  const bool little = header.startsWith("II");
  if (!little && !header.startsWith("MM")) return -1;
  const auto number = [little](const QByteArray& bytes, int at, int width) {
    std::uint64_t value = 0;
    for (int i = 0; i < width; ++i) {
      const auto byte = std::uint64_t(static_cast<unsigned char>(bytes[at + (little ? width - 1 - i : i)]));
      value = (value << 8) | byte;
    }
    return value;
  };
  if (number(header, 2, 2) != 42) return -1;
  const qint64 directory = qint64(number(header, 4, 4));
  const QByteArray countBytes = hotFileBytesAt(file, directory, 2);
  if (countBytes.size() != 2) return 0;
  const int entries = int(number(countBytes, 0, 2));
  const QByteArray table = hotFileBytesAt(file, directory + 2, qint64(entries) * 12);
  if (table.size() != entries * 12) return 0;
  // Tag -> the values of a SHORT or LONG array; false when out of the file.
  const auto values = [&](int tag, std::vector<std::uint64_t>& out) {
    for (int i = 0; i < entries; ++i) {
      const int at = i * 12;
      if (int(number(table, at, 2)) != tag) continue;
      const int type = int(number(table, at + 2, 2));
      const int width = type == 3 ? 2 : type == 4 ? 4 : 0;
      const qint64 count = qint64(number(table, at + 4, 4));
      if (width == 0 || count <= 0 || count > (qint64(1) << 24)) return false;
      QByteArray data = table.mid(at + 8, 4);
      if (count * width > 4) data = hotFileBytesAt(file, qint64(number(table, at + 8, 4)), count * width);
      if (data.size() < count * width) return false;
      for (qint64 k = 0; k < count; ++k) out.push_back(number(data, int(k * width), width));
      return true;
    }
    return false;
  };
  std::vector<std::uint64_t> offsets;
  std::vector<std::uint64_t> counts;
  if (!(values(273, offsets) && values(279, counts)) && !(values(324, offsets) && values(325, counts))) return -1;
  if (offsets.size() != counts.size()) return 0;
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    if (offsets[i] + counts[i] > std::uint64_t(size)) return 0;
  }
  return 1;
}

// Other formats have no end of their own: the file is complete when it
// decodes without a warning (a cut-off file decodes with one).
bool hotDecodesCleanly(const QString& path, const std::string& format) {
  app::BinaryFileReader reader(path);
  if (!reader.good() || reader.size() > app::kMaxPhotoFileBytes) return false;
  char* bytes = nullptr;
  const qint64 size = reader.readAll(bytes, app::kMaxPhotoFileBytes);
  if (bytes == nullptr || size <= 0) {
    delete[] bytes;
    return false;
  }
  Magick::Blob blob;
  blob.updateNoCopy(bytes, std::size_t(size), Magick::Blob::NewAllocator);
  try {
    Magick::Image image;
    image.magick(format);
    image.subImage(0);
    image.subRange(1);
    image.read(blob);
    return image.isValid();
  } catch (const std::exception&) {
    // Warnings included.
    return false;
  }
}

// Whether the whole file is there, judged by its format's own end.
bool hotFileComplete(const QString& path, const std::string& format) {
  QFile file;
  if (!app::openRegularFile(file, path)) return false;
  if (format == "JPEG") return hotJpegComplete(file);
  if (format.compare(0, 3, "PNG") == 0) return hotPngComplete(file);
  if (format.compare(0, 3, "TIF") == 0) {
    const int strips = hotTiffComplete(file);
    if (strips >= 0) return strips == 1;
  }
  file.close();
  return hotDecodesCleanly(path, format);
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

  // A file that did not read yet, or read but was not complete, as it was
  // when it was refused. The folder's watch tells only of names coming and
  // going, not of a file that grows, so a writer that paused longer than the
  // settle time would lose its photo; the worker looks again whenever the
  // file changes, until it reads (and is complete) or vanishes. An
  // incomplete file that stays unchanged for the incomplete limit is handed
  // over as it is. Worker thread only.
  struct Held {
    QString path;
    FileState state;
    bool incomplete = false;
    Clock::time_point since;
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
      held.push_back({path, before, false, Clock::now()});
      return;
    }
    if (!hotFileComplete(path, header.magick())) {
      held.push_back({path, before, true, Clock::now()});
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
      } else if (it->incomplete && Clock::now() - it->since >= timing.incompleteLimit) {
        qDebug() << "Hot folder file" << it->path << "stayed incomplete; it is taken as it is";
        fileReady(it->path);
        release(it->path);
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
