// loadPhoto of a 24-megapixel camera JPEG turned by its EXIF orientation (6,
// a portrait shot), beside GraphicsMagick's plain decode of the same bytes:
// the difference is the header ping, the EXIF read and the quarter turn.

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <Magick++.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

#include <cstdint>
#include <string>
#include <vector>

#include "app/files/imagefiles.h"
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
  }
  QTemporaryDir folder;
  QString path;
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

}  // namespace
}  // namespace orv::bench
