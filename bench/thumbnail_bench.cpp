// The import list's thumbnail of a 24-megapixel camera JPEG: made afresh
// (decode, scale to 400 x 400, cache file written) and served from the cache
// (header read, cached PNG decoded). Beside them their floors: GraphicsMagick
// decoding and scaling the same bytes, and Qt reading the same cached PNG.
//
// BM_ThumbnailPngLevel: the cache file of a camera photo's thumbnail (the
// studio portrait with grain and EXIF, 400 x 267) written as the worker
// writes it, at the zlib level of the argument; counter KB, the file's size.
// Beside it OpenCV's PNG encoder on the same pixels at the same level.

#include <benchmark/benchmark.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <Magick++.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <vector>

#include "app/files/imagefiles.h"
#include "app/files/thumbnailcreatingdata.h"
#include "benchsupport.h"
#include "cameraphoto.h"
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

// A camera photo's thumbnail as the worker makes it, and its pixels for
// OpenCV, made once per process.
struct GrainyThumbnail {
  GrainyThumbnail() {
    const QString path = folder.filePath("camera.jpg");
    if (!writeStudioPhoto(path, kThumbnailPhotoWidth, kThumbnailPhotoHeight)) return;
    ThumbnailCreatingData request(path, {}, false, QString(), true);
    request.loadThumbnail();
    if (request.result != mtr::app::kIoSuccess) return;
    thumbnail = request.thumbnail;
    bgr.create(int(thumbnail.rows()), int(thumbnail.columns()), CV_8UC3);
    thumbnail.write(0, 0, thumbnail.columns(), thumbnail.rows(), "BGR", Magick::CharPixel, bgr.data);
  }
  // Before the picture member: GraphicsMagick is started first.
  bool started = (mtr::app::initializeMagick(), true);
  QTemporaryDir folder;
  Magick::Image thumbnail;
  cv::Mat bgr;
};

GrainyThumbnail& grainyThumbnail() {
  static GrainyThumbnail made;
  return made;
}

void BM_ThumbnailPngLevel(benchmark::State& state) {
  GrainyThumbnail& made = grainyThumbnail();
  if (!made.thumbnail.isValid()) {
    state.SkipWithError("cannot make the thumbnail");
    return;
  }
  const int level = int(state.range(0));
  std::size_t bytes = 0;
  for (auto _ : state) {
    Magick::Image stored(made.thumbnail);
    stored.strip();
    stored.quality(ThumbnailCreatingThread::pngQuality(level));
    stored.magick("PNG");
    Magick::Blob blob;
    stored.write(&blob);
    bytes = blob.length();
  }
  state.counters["KB"] = double(bytes) / 1024.0;
}
BENCHMARK(BM_ThumbnailPngLevel)->ArgName("level")->DenseRange(1, 4)->Arg(7)->Apply(realTime);

void BM_ThumbnailOpenCvPngLevel(benchmark::State& state) {
  GrainyThumbnail& made = grainyThumbnail();
  if (made.bgr.empty()) {
    state.SkipWithError("cannot make the thumbnail");
    return;
  }
  const std::vector<int> options = {cv::IMWRITE_PNG_COMPRESSION, int(state.range(0))};
  std::vector<unsigned char> encoded;
  for (auto _ : state) cv::imencode(".png", made.bgr, encoded, options);
  state.counters["KB"] = double(encoded.size()) / 1024.0;
}
BENCHMARK(BM_ThumbnailOpenCvPngLevel)->ArgName("level")->DenseRange(1, 4)->Arg(7)->Apply(realTime);

}  // namespace
}  // namespace orv::bench
