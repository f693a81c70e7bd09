// Arbitrary bytes as a photo file through every reader of image files: the
// attribute read, the full decode with its size limit and orientation (a
// JPEG's direct decode checked against GraphicsMagick's), the EXIF
// orientation, the thumbnail (from the full and from the reduced decode) and
// the metadata copy of an export. Each
// must return a code and never crash, hang or decode past the size limit,
// whatever a camera, a download or an attacker put in the file.

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <Magick++.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "app/files/exifwriter.h"
#include "app/files/imagefiles.h"
#include "app/files/thumbnailcreatingdata.h"

namespace {

using namespace mtr::app;

void check(bool condition) {
  if (!condition) std::abort();
}

QTemporaryDir* folder = nullptr;
Magick::Blob* picture = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  initializeMagick();
  Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
  folder = new QTemporaryDir();
  // A small encoded picture for the metadata copy.
  Magick::Image image(Magick::Geometry(4, 4), Magick::Color("green"));
  image.magick("PNG");
  picture = new Magick::Blob();
  image.write(picture);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QString path = folder->filePath("photo");
  {
    QFile file(path);
    check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    check(file.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size));
  }

  Magick::Image pinged;
  const int read = readImageFile(path, pinged);
  check(read == kIoSuccess || read == kIoUnreadable);

  const int orientation = exifOrientation(path);
  check(orientation >= 0 && orientation <= 8);

  ThumbnailCreatingData job;
  job.path = path;
  Magick::Image photo;
  job.loadImage(photo);
  check(job.result == kIoSuccess || job.result == kIoUnreadable || job.result == kIoTooLarge ||
        job.result == kIoThumbnailFailed);
  if (job.result == kIoSuccess) {
    check(std::uint64_t(photo.columns()) * photo.rows() <= std::uint64_t(kMaxImagePixels));
    check(job.size == QSize(int(photo.columns()), int(photo.rows())));
    check(job.thumbnail.columns() <= 400 && job.thumbnail.rows() <= 400);
    const QImage converted = magickToQImage(job.thumbnail);
    check(converted.isNull() || converted.width() == int(job.thumbnail.columns()));
    // A JPEG that libjpeg decoded directly has GraphicsMagick's pixels.
    Magick::Image reference;
    if (photo.magick() == "JPEG" && loadPhotoWithMagick(path, reference) == kIoSuccess) {
      check(reference.columns() == photo.columns() && reference.rows() == photo.rows());
      check(magickToQImage(reference) == magickToQImage(photo));
    }
  }

  // The thumbnail worker's reduced decode: a code, and the photo's size.
  ThumbnailCreatingData reduced;
  reduced.path = path;
  reduced.loadThumbnail();
  check(reduced.result == kIoSuccess || reduced.result == kIoUnreadable || reduced.result == kIoTooLarge ||
        reduced.result == kIoThumbnailFailed);
  if (reduced.result == kIoSuccess) {
    check(job.result != kIoSuccess || reduced.size == job.size);
    check(reduced.thumbnail.columns() <= 400 && reduced.thumbnail.rows() <= 400);
  }

  std::unique_ptr<Exiv2::Image> out;
  const int copied = copyExifToExport(path, *picture, Magick::Geometry(4, 4), "Fuzz", out);
  check(copied >= kExifWritten && copied <= kExifFailed);
  if (copied == kExifWritten) {
    check(out != nullptr);
    exportedBytes(*out);
  }
  return 0;
}
