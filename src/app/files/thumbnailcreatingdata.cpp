/*
 * Decodes a photo, whole or reduced, and derives from it the thumbnail, resolution and size of a
 * job record. Both loaders stop at the first failing result code and otherwise share
 * takeThumbnail, which fills the fields; exceptions become result codes.
 */
#include "app/files/thumbnailcreatingdata.h"

#include <exception>

#include "app/color/colortransform.h"
#include "app/color/iccprofile.h"
#include "app/files/imagefiles.h"

namespace mtr::app {
namespace {

double dotsPerInch(double resolution, const Magick::Image& image) {
  // A resolution of 0 means none usable, so the screen's value stands in.
  const int dpi = dpiFromResolution(resolution, image);
  return dpi != 0 ? dpi : kScreenDotsPerInch;
}

}  // namespace

Magick::Image makeThumbnail(const Magick::Image& image) {
  Magick::Image thumbnail(image);
  thumbnail.scale(Magick::Geometry(ThumbnailCreatingData::kThumbnailSide, ThumbnailCreatingData::kThumbnailSide));
  return thumbnail;
}

void ThumbnailCreatingData::takeThumbnail(const Magick::Image& image, const QSize& fullSize) {
  Magick::Image made;
  try {
    // Built in a local, so a failure leaves the record's earlier thumbnail and its refresh flag
    // untouched.
    made = makeThumbnail(image);
  } catch (const std::exception&) {
    result = kIoThumbnailFailed;
    return;
  }
  if (colorManaged) {
    // An exception here reaches the calling loader, which reports kIoUnreadable.
    transformMagickImage(made, sRgbProfileBlob(), 0);
  }
  refresh = false;
  thumbnail = made;
  dpiX = dotsPerInch(image.xResolution(), image);
  dpiY = dotsPerInch(image.yResolution(), image);
  size = fullSize;
}

void ThumbnailCreatingData::loadImage(Magick::Image& image) {
  try {
    result = loadPhoto(path, image, colorManaged);
    if (result != kIoSuccess) {
      return;
    }
    takeThumbnail(image, QSize(static_cast<int>(image.columns()), static_cast<int>(image.rows())));
  } catch (const std::exception&) {
    result = kIoUnreadable;
  }
}

void ThumbnailCreatingData::loadThumbnail() {
  try {
    Magick::Image image;
    QSize fullSize;
    result = loadPhotoReduced(path, kThumbnailSide, kThumbnailSide, image, fullSize, colorManaged);
    if (result != kIoSuccess) {
      return;
    }
    // The image may be reduced, so its own dimensions cannot serve as the photo's size.
    takeThumbnail(image, fullSize);
  } catch (const std::exception&) {
    result = kIoUnreadable;
  }
}

}  // namespace mtr::app
