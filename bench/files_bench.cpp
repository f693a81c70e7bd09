// loadPhoto of a 24-megapixel camera JPEG turned by its EXIF orientation (6,
// a portrait shot), beside GraphicsMagick's plain decode of the same bytes:
// the difference is the header ping, the EXIF read and the quarter turn. The
// same file read for an output, by either of its decodes.

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <Magick++.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "app/files/imagefiles.h"
#include "app/files/layersource.h"
#include "benchsupport.h"

namespace orv::bench {
namespace {

constexpr int kFileWidth = 6000;
constexpr int kFileHeight = 4000;

// A camera-like frame (a gradient with noise, so that the JPEG is not
// trivially small) tagged with orientation 6, written once per process.
struct CameraJpeg {
  CameraJpeg() {
    mtr::app::initializeMagick();
    std::vector<unsigned char> pixels(std::size_t(kFileWidth) * kFileHeight * 3);
    std::uint32_t noise = 12345;
    for (int y = 0; y < kFileHeight; ++y) {
      for (int x = 0; x < kFileWidth; ++x) {
        noise = noise * 1664525u + 1013904223u;
        unsigned char* p = &pixels[(std::size_t(y) * kFileWidth + x) * 3];
        p[0] = static_cast<unsigned char>(x * 255 / kFileWidth + (noise >> 28));
        p[1] = static_cast<unsigned char>(y * 255 / kFileHeight);
        p[2] = static_cast<unsigned char>(128 + (noise >> 29));
      }
    }
    Magick::Image image(kFileWidth, kFileHeight, "RGB", Magick::CharPixel, pixels.data());
    image.magick("JPEG");
    image.quality(90);
    Magick::Blob plain;
    image.write(&plain);
    Exiv2::Image::AutoPtr tagged =
        Exiv2::ImageFactory::open(static_cast<const Exiv2::byte*>(plain.data()), long(plain.length()));
    tagged->readMetadata();
    tagged->exifData()["Exif.Image.Orientation"] = std::uint16_t(6);
    tagged->writeMetadata();
    Exiv2::BasicIo& io = tagged->io();
    io.open();
    io.seek(0, Exiv2::BasicIo::beg);
    const Exiv2::DataBuf data = io.read(io.size());
    io.close();
    bytes = Magick::Blob(data.pData_, std::size_t(data.size_));
    path = folder.filePath("camera.jpg");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(static_cast<const char*>(bytes.data()), qint64(bytes.length()));
    uprightPath = folder.filePath("upright.jpg");
    QFile upright(uprightPath);
    upright.open(QIODevice::WriteOnly);
    upright.write(static_cast<const char*>(plain.data()), qint64(plain.length()));
  }
  QTemporaryDir folder;
  QString path;
  // The same frame without the tag.
  QString uprightPath;
  Magick::Blob bytes;
};

CameraJpeg& cameraJpeg() {
  static CameraJpeg jpeg;
  return jpeg;
}

void BM_LoadPhotoOrientation6(benchmark::State& state) {
  CameraJpeg& jpeg = cameraJpeg();
  for (auto _ : state) {
    Magick::Image image;
    if (mtr::app::loadPhoto(jpeg.path, image) != mtr::app::kIoSuccess || image.columns() != unsigned(kFileHeight)) {
      state.SkipWithError("loadPhoto failed");
      break;
    }
    benchmark::DoNotOptimize(image);
  }
}
BENCHMARK(BM_LoadPhotoOrientation6)->Apply(realTime);

void BM_MagickDecodeJpeg(benchmark::State& state) {
  CameraJpeg& jpeg = cameraJpeg();
  for (auto _ : state) {
    Magick::Image image;
    image.read(jpeg.bytes);
    benchmark::DoNotOptimize(image);
  }
}
BENCHMARK(BM_MagickDecodeJpeg)->Apply(realTime);

// The camera JPEG, turned (orientation 6) or upright, read for an output
// (export, print, e-mail) as far as the render's source: with `pixels_only`
// 0 as a photo to be converted is read (the 16-bit picture, then its export
// to the render's 8-bit pixels), with 1 as one whose colours stay (the 8-bit
// pixels alone). faults_per_photo counts the page faults, most of them fresh
// memory the system clears.
void BM_OutputPhotoLoad(benchmark::State& state) {
  CameraJpeg& jpeg = cameraJpeg();
  const bool turned = state.range(0) != 0;
  const bool pixelsOnly = state.range(1) != 0;
  const auto keeps = [pixelsOnly](const Magick::Blob&) { return pixelsOnly; };
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  for (auto _ : state) {
    mtr::app::DecodedPhoto photo;
    if (mtr::app::loadPhotoOrItsPixels(turned ? jpeg.path : jpeg.uprightPath, true, false, keeps, photo) !=
            mtr::app::kIoSuccess ||
        photo.size.width() != (turned ? kFileHeight : kFileWidth)) {
      state.SkipWithError("the load failed");
      break;
    }
    const mtr::app::LayerSource source =
        photo.image.isValid()
            ? mtr::app::buildLayerSource(nullptr, photo.image, orv::image::kFormatBGRA, 0, false)
            : mtr::app::buildLayerSource(nullptr, photo.pixels, photo.embeddedProfile, orv::image::kFormatBGRA);
    benchmark::DoNotOptimize(source.imagesByLevel.value(0).get());
  }
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  state.counters["faults_per_photo"] =
      double(after.ru_minflt - before.ru_minflt) / double(std::max<std::int64_t>(1, state.iterations()));
}
BENCHMARK(BM_OutputPhotoLoad)->ArgNames({"turned", "pixels_only"})->ArgsProduct({{0, 1}, {0, 1}})->Apply(realTime);

}  // namespace
}  // namespace orv::bench
