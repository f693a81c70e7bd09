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
#include "imaging/core/thread.h"

namespace mtr::ui::common {
namespace {

using std::chrono::milliseconds;
using Clock = HotFolderWaits::Clock;

// The bytes at `at`, or fewer at the end of the file.
QByteArray hotFileBytesAt(QFile& file, qint64 at, qint64 count) {
  if (at < 0 || !file.seek(at)) return {};
  return file.read(count);
}

// A JPEG ends with its end-of-image marker; zero bytes after it are padding
// some cameras add, of any length. The file is read back from its end in
// pieces until the last byte that is not zero; one that is zero to its
// start has no end marker.
bool hotJpegComplete(QFile& file) {
  constexpr qint64 kPiece = 64 * 1024;
  qint64 end = file.size();
  // The marker's first byte, when the piece read last began with its second.
  bool markerEndSeen = false;
  while (end > 0) {
    const qint64 at = std::max<qint64>(0, end - kPiece);
    const QByteArray piece = hotFileBytesAt(file, at, end - at);
    if (piece.size() != end - at) return false;
    if (markerEndSeen) return piece.endsWith('\xFF');
    qsizetype last = piece.size() - 1;
    while (last >= 0 && piece[last] == '\0') --last;
    if (last >= 0) {
      if (piece[last] != '\xD9') return false;
      if (last > 0) return piece[last - 1] == '\xFF';
      markerEndSeen = true;
    }
    end = at;
  }
  return false;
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

// The worker's looks at the disk: the file's stamp, and a settled file's
// reading as a picture and its completeness.
class DiskProbe : public HotFolderWaits::Probe {
public:
  app::FileStamp look(const QString& path) override { return app::FileStamp::of(path); }

  milliseconds untouchedFor(const app::FileStamp& stamp) override {
    constexpr qint64 kNsPerMs = 1000000;
    const qint64 touched = std::max(stamp.modifiedNs, stamp.statusChangedNs) / kNsPerMs;
    return milliseconds(std::max<qint64>(0, QDateTime::currentMSecsSinceEpoch() - touched));
  }

  // Linux has no lock that tells a finished file, as an exclusive open does
  // on Windows: a file counts as written once nothing has touched it for
  // the settle time and it opens as a regular file. A writer that pauses
  // longer than that between two writes is not told apart from one that has
  // finished; the read below and the held files make up for it.
  Reading read(const QString& path) override {
    {
      QFile file;
      if (!app::openRegularFile(file, path)) return Unreadable;
    }
    Magick::Image header;
    if (app::readImageFile(path, header) != app::kIoSuccess) return Unreadable;
    return hotFileComplete(path, header.magick()) ? Ready : Incomplete;
  }
};

std::mutex timingOverrideMutex;
std::optional<HotFolderTiming> timingOverride;
std::function<void(const QString&)> readGate;  // guarded by timingOverrideMutex

}  // namespace

void HotFolderAO::setTimingOverride(const std::optional<Timing>& timing) {
  std::lock_guard<std::mutex> lock(timingOverrideMutex);
  timingOverride = timing;
}

void HotFolderAO::setReadGate(std::function<void(const QString&)> gate) {
  std::lock_guard<std::mutex> lock(timingOverrideMutex);
  readGate = std::move(gate);
}

struct HotFolderAO::HotFolderAOImpl {
  FileReady fileReady;
  FileRead fileRead;
  std::unique_ptr<HotFolderWaits::Probe> probe = std::make_unique<DiskProbe>();
  std::mutex mutex;
  std::condition_variable condition;
  // Guarded by the mutex.
  bool stopped = false;
  std::deque<std::shared_ptr<QStringList>> queue;  // oldest first
  // Queued or waited on: a folder that changes many times while a large
  // copy runs names the same files again and again.
  QSet<QString> known;
  // A file already known was named again: the folder changed.
  bool folderChanged = false;
  // Files whose writers are done with them, oldest first.
  QStringList finishedFiles;
  // Files to read whole, oldest first, and the same as a set.
  std::deque<QString> toRead;
  QSet<QString> toReadSet;
  // Moves on with every clear(); what the worker found before is let go.
  std::uint64_t generation = 0;
  // Held while a file is handed over, so that clear() returns only once no
  // hand-over of a forgotten file is under way.
  std::mutex handOver;
  std::thread thread;

  // Worker thread only.
  std::unique_ptr<HotFolderWaits> waits;
  Clock::duration gather{};
  std::uint64_t worked = 0;  // the generation the waits belong to

  bool interrupted() {
    std::lock_guard<std::mutex> lock(mutex);
    return stopped || generation != worked;
  }

  // Waits until a look is due or there is news; false once stopped. The
  // files queued are taken over.
  bool waitForWork() {
    std::vector<std::shared_ptr<QStringList>> taken;
    QStringList finishedTaken;
    bool changed = false;
    {
      std::unique_lock<std::mutex> lock(mutex);
      const auto news = [this] {
        return stopped || !queue.empty() || folderChanged || !finishedFiles.isEmpty() || !toRead.empty() ||
               generation != worked;
      };
      if (const auto next = waits->nextLook()) {
        // Looks due close together make one round: files written together
        // are handed over in the order they were named, and the worker
        // wakes less often.
        condition.wait_until(lock, *next + gather, news);
      } else {
        condition.wait(lock, news);
      }
      if (stopped) return false;
      if (generation != worked) {
        waits->clear();
        worked = generation;
      }
      taken.assign(queue.begin(), queue.end());
      queue.clear();
      changed = std::exchange(folderChanged, false);
      finishedTaken.swap(finishedFiles);
    }
    const auto now = Clock::now();
    for (const auto& files : taken) {
      for (const QString& path : *files) waits->add(path, now);
    }
    if (changed) waits->folderChanged(now);
    for (const QString& path : finishedTaken) waits->finished(path, now);
    return true;
  }

  // Forgets the files done with and hands over those ready, unless the
  // worker's files were forgotten meanwhile.
  void finish(const HotFolderWaits::Outcome& outcome) {
    for (const QString& path : outcome.gone) {
      std::lock_guard<std::mutex> lock(mutex);
      if (generation == worked) known.remove(path);
    }
    for (const QString& path : outcome.ready) {
      std::lock_guard<std::mutex> handing(handOver);
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (stopped || generation != worked) return;
        known.remove(path);
      }
      fileReady(path);
    }
  }

  // Reads one of the files asked about; called when no look is due.
  void readOne() {
    QString path;
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (stopped || toRead.empty() || generation != worked) return;
      path = toRead.front();
      toRead.pop_front();
      toReadSet.remove(path);
    }
    // Read outside the locks: clear() does not wait for it.
    std::function<void(const QString&)> gate;
    {
      std::lock_guard<std::mutex> lock(timingOverrideMutex);
      gate = readGate;
    }
    if (gate) gate(path);
    const app::FileVersion version = app::FileVersion::read(path, [this] { return interrupted(); });
    std::lock_guard<std::mutex> handing(handOver);
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (stopped || generation != worked) return;
    }
    fileRead(path, version);
  }

  void run() {
    orv::image::runBehindTheWindow();
    while (waitForWork()) {
      finish(waits->step(Clock::now(), [this] { return interrupted(); }));
      readOne();
    }
  }
};

HotFolderAO::HotFolderAO(FileReady fileReady, FileRead fileRead)
    : HotFolderAO(
          std::move(fileReady),
          [] {
            std::lock_guard<std::mutex> lock(timingOverrideMutex);
            return timingOverride.value_or(Timing());
          }(),
          std::move(fileRead)) {}

HotFolderAO::HotFolderAO(FileReady fileReady, Timing timing, FileRead fileRead)
    : d(std::make_unique<HotFolderAOImpl>()) {
  // The image library is started on the GUI thread, before the worker uses it.
  app::initializeMagick();
  d->fileReady = std::move(fileReady);
  d->fileRead = std::move(fileRead);
  d->waits = std::make_unique<HotFolderWaits>(timing, *d->probe);
  d->gather = timing.retry / 5;
  d->thread = std::thread([this] { d->run(); });
}

HotFolderAO::~HotFolderAO() {
  stop();
  if (d->thread.joinable()) d->thread.join();
}

void HotFolderAO::push(const QStringList& files) {
  auto fresh = std::make_shared<QStringList>();
  std::lock_guard<std::mutex> lock(d->mutex);
  bool again = false;
  for (const QString& path : files) {
    if (d->known.contains(path)) {
      again = true;
      continue;
    }
    d->known.insert(path);
    fresh->append(path);
  }
  if (again) d->folderChanged = true;
  if (!fresh->isEmpty()) d->queue.push_back(std::move(fresh));
  if (again || !d->queue.empty()) d->condition.notify_one();
}

void HotFolderAO::finished(const QStringList& files) {
  if (files.isEmpty()) return;
  std::lock_guard<std::mutex> lock(d->mutex);
  d->finishedFiles.append(files);
  d->condition.notify_one();
}

void HotFolderAO::read(const QStringList& files) {
  if (files.isEmpty() || !d->fileRead) return;
  std::lock_guard<std::mutex> lock(d->mutex);
  for (const QString& path : files) {
    if (d->toReadSet.contains(path)) continue;
    d->toReadSet.insert(path);
    d->toRead.push_back(path);
  }
  d->condition.notify_one();
}

void HotFolderAO::clear() {
  std::lock_guard<std::mutex> handing(d->handOver);
  std::lock_guard<std::mutex> lock(d->mutex);
  d->queue.clear();
  d->finishedFiles.clear();
  d->toRead.clear();
  d->toReadSet.clear();
  d->known.clear();
  d->folderChanged = false;
  ++d->generation;
  d->condition.notify_one();
}

void HotFolderAO::stop() {
  std::lock_guard<std::mutex> lock(d->mutex);
  d->stopped = true;
  d->condition.notify_one();
}

}  // namespace mtr::ui::common
