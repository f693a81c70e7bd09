#pragma once

#include <QSet>
#include <QString>
#include <QThread>
#include <QUuid>
#include <QVariant>

#include <functional>
#include <memory>

#include "app/files/thumbnailcreatingdata.h"

namespace mtr::ui::common {

// The import list's thumbnail worker: takes the list's requests in the order
// they were made, serves each from the project's thumbnail cache while the
// photo is unchanged, otherwise decodes the photo, makes a thumbnail that
// fits 400 x 400 and caches it as a PNG file, and hands every finished
// request back by SignalFinishedLoad, which the list receives queued. The
// answer carries the thumbnail as a picture of the screen's (its `picture`;
// its `thumbnail` is empty). The GUI thread never decodes a photo or
// converts a thumbnail for its list, and takes the answers a few
// milliseconds' worth at a time, so that thousands of rows served from the
// cache at once do not hold the window.
class ThumbnailCreatingThread : public QThread {
  Q_OBJECT
public:
  // `subFolder` is the project's thumbnail folder name inside the cache; the
  // folder is made when missing. The thread starts with the first request.
  ThumbnailCreatingThread(const QString& subFolder, QObject* parent = nullptr);
  // Finishes the request in hand, drops the queued ones and waits for the
  // thread.
  ~ThumbnailCreatingThread() override;

  // GUI thread. Queues a request for the photo at `path` of layer `id` (the
  // fields of app::ThumbnailCreatingData's constructor) and starts or wakes
  // the worker. The record, and the GraphicsMagick image it holds, is made
  // on the worker: a list of thousands asks for every row at once.
  void enqueue(const QString& path, const QUuid& id, bool colorManaged, const QString& thumbnailPath, bool refresh);
  // The same for a record's request fields, and its result, resolution and
  // size as they stand.
  void enqueue(const app::ThumbnailCreatingData& request);
  // GUI thread. The waiting requests of these layers go first; the order of
  // the requests among themselves stays as it was asked. The rows on screen
  // are served before the thousands below them. Returns how many of them
  // were waiting.
  int preferFirst(const QSet<QUuid>& ids);

  // The cache folder with a trailing "/", empty when it could not be made.
  const QString& cacheFolder() const;

  // One request, on the calling thread: what the worker does with each. The
  // cache file is reused when the request names one inside the thumbnail
  // cache that still exists, the photo is not marked changed and the file
  // was made from the photo as it is now (same size and modification time);
  // otherwise a new thumbnail is made and written to that file, or to a new
  // file in `cacheFolder`.
  static void createThumbnail(app::ThumbnailCreatingData& request, const QString& cacheFolder);
  // Called on every worker with each photo it is about to make a thumbnail
  // of, before it reads the file; for tests that change the photo's folder
  // while its thumbnail is due. An empty one makes them at once.
  static void setMakeGate(std::function<void(const QString&)> gate);

  // The zlib level the cache files are written at. A camera photo's
  // thumbnail, grain and all, comes out as small as at GraphicsMagick's
  // default level 7 (101 kB at 400 x 267) for a fifth of the worker's time
  // on every photo that arrives (14 ms, not 75); levels 1 to 3 save a few
  // milliseconds more for files a tenth to a sixth larger
  // (BM_ThumbnailPngLevel).
  static constexpr int kCachePngLevel = 4;
  // The GraphicsMagick quality that writes a PNG at zlib `level` with
  // adaptive row filters, as its default does.
  static constexpr int pngQuality(int level) { return level * 10 + 5; }

signals:
  // The finished request as a QVariant of app::ThumbnailCreatingData.
  void SignalFinishedLoad(QVariant data);

public slots:
  // Ends the worker after the request in hand; queued requests are dropped.
  void SlotAbortProcessing();

protected:
  void run() override;

private:
  // Called queued by name: a call made of a lambda would be built on the
  // worker and read on this thread, an ordering the thread checker cannot
  // see through Qt.
  Q_INVOKABLE void handAnswers();
  static std::function<void(const QString&)> makeGate();

  struct ThumbnailCreatingThreadImpl;
  std::unique_ptr<ThumbnailCreatingThreadImpl> d;
};

// The cache file a project names for a layer's thumbnail, as a path this
// program may read and write: inside the thumbnail cache, in no folder there
// that is a symbolic link, and a PNG file. Empty for anything else: a project file is outside data, and its thumbnail
// names must not make the program read or overwrite other files.
QString cachedThumbnailPath(const QString& stored);

}  // namespace mtr::ui::common
