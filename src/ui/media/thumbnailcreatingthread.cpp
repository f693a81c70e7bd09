#include "ui/media/thumbnailcreatingthread.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>

#include "app/files/binaryfilereader.h"
#include "app/files/heapretention.h"
#include "app/files/imagefiles.h"
#include "app/files/storedpaths.h"
#include "imaging/core/thread.h"
#include "ui/base/paths.h"

namespace mtr::ui::common {
namespace {

// A cached thumbnail is a PNG of at most 400 x 400 pixels; even at 16 bits
// in four channels and uncompressed it stays far below this.
constexpr qint64 kMaxCachedThumbnailBytes = qint64(4) << 20;
constexpr qint64 kGiveBackEveryMs = 500;
// How long the GUI thread takes answers in one go before it lets the window
// paint and answer again; the rest follow on the next turn of its loop.
constexpr qint64 kAnswersSliceMs = 10;

// A request as the list makes it: plain values, so that no GraphicsMagick
// image is made on the GUI thread for it.
struct Request {
  QString path;
  QUuid id;
  bool colorManaged = false;
  QString thumbnailPath;
  bool refresh = false;
  int result = app::kIoSuccess;
  double dpiX = 0;
  double dpiY = 0;
  QSize size;
};

// The text attribute, written as a PNG text chunk, that names the photo a
// cached thumbnail was made from. The layer's changed-on-disk flag only
// covers changes seen while the program runs; a photo replaced while it was
// closed, or copied in with its old modification time kept, must not keep
// the old picture.
const std::string kSourceAttribute = "mattora-source";

// The photo as the cache knows it: file size, modification time and whether
// the thumbnail was converted to sRGB. A photo stored in CMYK or Lab is
// marked besides: the decode makes its colours R, G, B now, and the thumbnail
// cached before it did (a negative, or in false colours) is not its picture.
std::string sourceSignature(const QString& photo, bool colorManaged, bool storedInOtherColours) {
  const QFileInfo info(photo);
  return QStringLiteral("%1 %2 %3%4")
      .arg(info.size())
      .arg(info.lastModified().toMSecsSinceEpoch())
      .arg(colorManaged ? 1 : 0)
      .arg(storedInOtherColours ? QStringLiteral(" as rgb") : QString())
      .toStdString();
}

// The cached thumbnail when the file decodes to a picture of thumbnail size
// made from the photo as it is now; false otherwise (the caller rebuilds it).
bool readCachedThumbnail(const QString& path, const std::string& signature, Magick::Image& out) {
  app::BinaryFileReader reader(path);
  if (!reader.good()) return false;
  char* bytes = nullptr;
  const qint64 size = reader.readAll(bytes, kMaxCachedThumbnailBytes);
  if (size <= 0) return false;
  Magick::Blob blob;
  // readAll allocates with array new, which the blob frees with array delete.
  blob.updateNoCopy(bytes, std::size_t(size), Magick::Blob::NewAllocator);
  try {
    Magick::Image image;
    image.magick("PNG");
    // The header first: a damaged file may announce a picture whose pixels
    // alone would cost gigabytes.
    image.ping(blob);
    const auto side = std::size_t(app::ThumbnailCreatingData::kThumbnailSide);
    if (image.columns() == 0 || image.rows() == 0 || image.columns() > side || image.rows() > side) return false;
    // A ping stops before the text chunks; the attribute needs the read.
    image.read(blob);
    if (!image.isValid() || image.attribute(kSourceAttribute) != signature) return false;
    out = image;
    return true;
  } catch (const std::exception& error) {
    // A warning counts too: a thumbnail cut short is rebuilt, not shown grey.
    qDebug() << "Cached thumbnail" << path << "is not usable:" << error.what();
    return false;
  }
}

}  // namespace

QString cachedThumbnailPath(const QString& stored) {
  const QString root = thumbnailCacheRoot();
  if (root.isEmpty()) return {};
  const QString path = app::storedPathInside(root, stored);
  if (path.isEmpty() || QFileInfo(path).suffix().compare(QLatin1String("png"), Qt::CaseInsensitive) != 0) return {};
  // Nor through a link among the folders below the root: the folder it
  // names is not the cache's, and the thumbnail would be written there.
  const QString top = QDir::cleanPath(root);
  for (QString folder = QFileInfo(path).absolutePath(); folder.size() > top.size();
       folder = QFileInfo(folder).absolutePath()) {
    if (QFileInfo(folder).isSymLink()) return {};
  }
  return path;
}

struct ThumbnailCreatingThread::ThumbnailCreatingThreadImpl {
  QString folder;
  // The standard library's, whose waits the thread checker follows; Qt's
  // wait condition unlocks the mutex where the checker cannot see it.
  std::mutex mutex;
  std::condition_variable condition;
  // All guarded by the mutex.
  bool abort = false;
  std::deque<Request> queue;  // oldest first
  // Finished requests the list has not yet been handed, oldest first, and
  // whether a call to hand them over waits on the list's thread.
  std::deque<app::ThumbnailCreatingData> answers;
  bool answersTold = false;
  // The worker's own: when it last gave the heaps' free pages back.
  QElapsedTimer lastGiveBack;
};

ThumbnailCreatingThread::ThumbnailCreatingThread(const QString& subFolder, QObject* parent)
    : QThread(parent), d(std::make_unique<ThumbnailCreatingThreadImpl>()) {
  d->folder = cacheFolderPath(subFolder);
  if (d->folder.isEmpty()) qDebug() << "No thumbnail cache folder for" << subFolder << "; thumbnails are not cached";
}

ThumbnailCreatingThread::~ThumbnailCreatingThread() {
  SlotAbortProcessing();
  wait();
}

void ThumbnailCreatingThread::enqueue(const QString& path, const QUuid& id, bool colorManaged,
                                      const QString& thumbnailPath, bool refresh) {
  Request request;
  request.path = path;
  request.id = id;
  request.colorManaged = colorManaged;
  request.thumbnailPath = thumbnailPath;
  request.refresh = refresh;
  std::lock_guard<std::mutex> lock(d->mutex);
  d->queue.push_back(std::move(request));
  if (isRunning()) {
    d->condition.notify_one();
  } else {
    start(QThread::InheritPriority);
  }
}

void ThumbnailCreatingThread::enqueue(const app::ThumbnailCreatingData& request) {
  enqueue(request.path, request.id, request.colorManaged, request.thumbnailPath, request.refresh);
  std::lock_guard<std::mutex> lock(d->mutex);
  Request& queued = d->queue.back();
  queued.result = request.result;
  queued.dpiX = request.dpiX;
  queued.dpiY = request.dpiY;
  queued.size = request.size;
}

int ThumbnailCreatingThread::preferFirst(const QSet<QUuid>& ids) {
  if (ids.isEmpty()) return 0;
  std::lock_guard<std::mutex> lock(d->mutex);
  const auto preferred = std::stable_partition(d->queue.begin(), d->queue.end(),
                                               [&ids](const Request& r) { return ids.contains(r.id); });
  return int(preferred - d->queue.begin());
}

const QString& ThumbnailCreatingThread::cacheFolder() const { return d->folder; }

void ThumbnailCreatingThread::SlotAbortProcessing() {
  std::lock_guard<std::mutex> lock(d->mutex);
  d->abort = true;
  d->condition.notify_one();
}

void ThumbnailCreatingThread::run() {
  orv::image::runBehindTheWindow();
  // Whether a run of thumbnails has ended since the heaps' free pages last
  // went back.
  bool giveBackOwed = false;
  const auto giveBack = [&] {
    app::giveBackFreeHeap();
    d->lastGiveBack.start();
    giveBackOwed = false;
  };
  for (;;) {
    app::ThumbnailCreatingData request;
    {
      // The emptiness test and the wait share the lock, so a request queued
      // in between always wakes the worker.
      std::unique_lock<std::mutex> lock(d->mutex);
      while (!d->abort && d->queue.empty()) {
        if (!giveBackOwed) {
          d->condition.wait(lock);
          continue;
        }
        // A run that ended too soon after the last give-back gives its
        // heaps' pages back once that is long enough ago, unless another
        // request comes first (its run then gives them back when it ends).
        const qint64 left = kGiveBackEveryMs - d->lastGiveBack.elapsed();
        if (left > 0) {
          d->condition.wait_for(lock, std::chrono::milliseconds(left));
          continue;
        }
        lock.unlock();
        giveBack();
        lock.lock();
      }
      if (d->abort) return;
      const Request& asked = d->queue.front();
      request.path = asked.path;
      request.id = asked.id;
      request.colorManaged = asked.colorManaged;
      request.thumbnailPath = asked.thumbnailPath;
      request.refresh = asked.refresh;
      request.result = asked.result;
      request.dpiX = asked.dpiX;
      request.dpiY = asked.dpiY;
      request.size = asked.size;
      d->queue.pop_front();
    }
    if (const auto gate = makeGate()) gate(request.path);
    createThumbnail(request, d->folder);
    // The list shows the picture; the thumbnail GraphicsMagick decoded stays
    // here.
    if (request.thumbnail.isValid()) request.picture = app::magickToQImage(request.thumbnail);
    request.thumbnail = Magick::Image();
    // GraphicsMagick counts an image's users without a lock: a thumbnail
    // copied or dropped on this thread while the list copies or drops it
    // would lose a count, and the list would keep a picture already freed.
    // The answer is put where the list takes it, and this thread lets go of
    // its share, both under the lock the list takes it under; the call that
    // tells the list carries nothing, since the last holder of a queued call
    // may be this thread, after the list has run it.
    bool idle = false;
    bool tell = false;
    {
      std::lock_guard<std::mutex> lock(d->mutex);
      d->answers.push_back(request);
      request = app::ThumbnailCreatingData();
      idle = d->queue.empty();
      // One call at a time waits on the list's thread: it takes what came
      // meanwhile too, and all of them in one turn would be no slice.
      tell = !d->answersTold;
      d->answersTold = true;
    }
    if (tell) QMetaObject::invokeMethod(this, "handAnswers", Qt::QueuedConnection);
    // The last of a run of thumbnails: what their decodes left free in the
    // heaps goes back, at most twice a second while photos keep coming.
    if (idle) {
      giveBackOwed = true;
      if (!d->lastGiveBack.isValid() || d->lastGiveBack.elapsed() >= kGiveBackEveryMs) giveBack();
    }
  }
}

// On the thread this object belongs to: the answers finished so far, each
// taken under the lock, in the order they were asked, for a slice of time;
// those left are taken on the next turn of the event loop.
void ThumbnailCreatingThread::handAnswers() {
  QElapsedTimer slice;
  slice.start();
  for (;;) {
    QVariant answer;
    {
      std::lock_guard<std::mutex> lock(d->mutex);
      if (d->answers.empty()) {
        d->answersTold = false;
        return;
      }
      if (slice.elapsed() >= kAnswersSliceMs) break;
      answer = QVariant::fromValue(d->answers.front());
      d->answers.pop_front();
    }
    emit SignalFinishedLoad(answer);
  }
  QMetaObject::invokeMethod(this, "handAnswers", Qt::QueuedConnection);
}

namespace {
std::mutex makeGateMutex;
std::function<void(const QString&)> makeGateFunction;  // guarded by makeGateMutex
}  // namespace

void ThumbnailCreatingThread::setMakeGate(std::function<void(const QString&)> gate) {
  const std::lock_guard<std::mutex> lock(makeGateMutex);
  makeGateFunction = std::move(gate);
}

std::function<void(const QString&)> ThumbnailCreatingThread::makeGate() {
  const std::lock_guard<std::mutex> lock(makeGateMutex);
  return makeGateFunction;
}

void ThumbnailCreatingThread::createThumbnail(app::ThumbnailCreatingData& request, const QString& cacheFolder) {
  // The header alone: a thumbnail served from the cache costs no decode.
  Magick::Image header;
  const int read = app::readImageFile(request.path, header);
  if (read != app::kIoSuccess) {
    // A file that does not open now (its folder gone for a moment, a card
    // reader or network share that dropped) is missing for the moment, not
    // broken: the list asks again once it reads.
    QFile file;
    request.result = read == app::kIoFileMissing || !app::openRegularFile(file, request.path) ? app::kIoFileMissing : read;
    return;
  }
  request.size = QSize(int(header.columns()), int(header.rows()));
  // Orientations 5 to 8 turn the picture a quarter, as the decode does.
  if (app::exifOrientation(request.path) >= 5) request.size.transpose();

  QString target = cachedThumbnailPath(request.thumbnailPath);
  auto targetName = app::BinaryFileWriter::KnownName;
  if (target.isEmpty() || !QFileInfo(target).absoluteDir().exists()) {
    targetName = app::BinaryFileWriter::NewName;
    // Without a cache folder nothing is written: the thumbnail still comes
    // back, only the next request decodes the photo again.
    target = cacheFolder.isEmpty() ? QString() : cacheFolder + QUuid::createUuid().toString() + QStringLiteral(".png");
  }
  // Taken before the decode: a photo rewritten meanwhile no longer matches
  // the file written below, and is decoded again next time.
  const bool otherColours =
      header.colorSpace() == Magick::CMYKColorspace || header.colorSpace() == Magick::LABColorspace;
  const std::string signature = sourceSignature(request.path, request.colorManaged, otherColours);
  if (!target.isEmpty() && !request.refresh && QFileInfo::exists(target)) {
    Magick::Image cached;
    if (readCachedThumbnail(target, signature, cached)) {
      request.thumbnail = cached;
      markThumbnailUsed(target);
      return;
    }
  }

  request.loadThumbnail();
  if (request.result != app::kIoSuccess || target.isEmpty()) return;
  try {
    Magick::Image stored(request.thumbnail);
    stored.strip();
    stored.attribute(kSourceAttribute, signature);
    stored.quality(pngQuality(kCachePngLevel));
    if (app::writeImageFile(target, stored, targetName) == app::kIoSuccess) request.thumbnailPath = target;
  } catch (const std::exception& error) {
    qDebug() << "Thumbnail of" << request.path << "not cached:" << error.what();
  }
}

}  // namespace mtr::ui::common
