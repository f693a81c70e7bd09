// The import list's thumbnail of a 24-megapixel camera JPEG: made afresh
// (decode, scale to 400 x 400, cache file written) and served from the cache
// (header read, cached PNG decoded). Beside them their floors: GraphicsMagick
// decoding and scaling the same bytes, and Qt reading the same cached PNG.

#include <benchmark/benchmark.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <Magick++.h>

#include "app/files/imagefiles.h"
#include "app/files/thumbnailcreatingdata.h"
#include "benchsupport.h"
#include "greenscreen.h"
#include "ui/base/paths.h"
#include "ui/media/thumbnailcreatingthread.h"

namespace orv::bench {
namespace {

using mtr::app::ThumbnailCreatingData;
using mtr::ui::common::ThumbnailCreatingThread;

constexpr int kThumbnailPhotoWidth = 6000;
constexpr int kThumbnailPhotoHeight = 4000;

// The studio portrait as a camera JPEG, and a thumbnail cache of its own
// (never the real one), made once per process.
struct CameraShot {
  CameraShot() {
    qputenv("XDG_CACHE_HOME", folder.path().toLocal8Bit() + "/cache");
    mtr::app::initializeMagick();
    GreenScreen& shot = greenScreen(kThumbnailPhotoWidth, kThumbnailPhotoHeight);
    Magick::Image image(kThumbnailPhotoWidth, kThumbnailPhotoHeight, "BGRA", Magick::CharPixel, shot.photo.data());
    image.magick("JPEG");
    image.quality(90);
    image.write(&bytes);
    path = folder.filePath("camera.jpg");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(static_cast<const char*>(bytes.data()), qint64(bytes.length()));
    file.close();
    cache = mtr::ui::common::cacheFolderPath(QStringLiteral("bench"));
    ThumbnailCreatingData first(path, {}, false, QString(), true);
    ThumbnailCreatingThread::createThumbnail(first, cache);
    thumbnail = first.thumbnailPath;
  }
  QTemporaryDir folder;
  QString path;
  QString cache;
  QString thumbnail;
  Magick::Blob bytes;
};

CameraShot& cameraShot() {
  static CameraShot shot;
  return shot;
}

void BM_ThumbnailUncached(benchmark::State& state) {
  CameraShot& shot = cameraShot();
  for (auto _ : state) {
    ThumbnailCreatingData request(shot.path, {}, false, shot.thumbnail, true);
    ThumbnailCreatingThread::createThumbnail(request, shot.cache);
    if (!succeeded(state, "createThumbnail", request.result == mtr::app::kIoSuccess ? 0 : request.result)) return;
  }
}
BENCHMARK(BM_ThumbnailUncached)->Apply(realTime);

void BM_ThumbnailMagickDecodeScale(benchmark::State& state) {
  CameraShot& shot = cameraShot();
  for (auto _ : state) {
    Magick::Image image;
    image.magick("JPEG");
    image.read(shot.bytes);
    benchmark::DoNotOptimize(mtr::app::makeThumbnail(image));
  }
}
BENCHMARK(BM_ThumbnailMagickDecodeScale)->Apply(realTime);

void BM_ThumbnailCached(benchmark::State& state) {
  CameraShot& shot = cameraShot();
  for (auto _ : state) {
    ThumbnailCreatingData request(shot.path, {}, false, shot.thumbnail, false);
    ThumbnailCreatingThread::createThumbnail(request, shot.cache);
    // A served thumbnail leaves the resolution unset; a decode sets it.
    if (!succeeded(state, "createThumbnail from the cache", request.dpiX == 0 ? 0 : 1)) return;
  }
}
BENCHMARK(BM_ThumbnailCached)->Apply(realTime);

void BM_ThumbnailQtReadCachedPng(benchmark::State& state) {
  CameraShot& shot = cameraShot();
  for (auto _ : state) benchmark::DoNotOptimize(QImage(shot.thumbnail));
}
BENCHMARK(BM_ThumbnailQtReadCachedPng)->Apply(realTime);

}  // namespace
}  // namespace orv::bench
