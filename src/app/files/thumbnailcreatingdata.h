#pragma once

#include <QImage>
#include <QMetaType>
#include <QSize>
#include <QString>
#include <QUuid>

#include <Magick++.h>

#include "app/files/imagefiles.h"

namespace mtr::app {

namespace detail {
// Constructed before the record's members: a GraphicsMagick image may only be
// built once the library has been started.
struct MagickStarted {
  MagickStarted() { initializeMagick(); }
};
}  // namespace detail

// The job record of one thumbnail of the import list. It travels in a
// QVariant between the thumbnail thread and the list, which owns it.
struct ThumbnailCreatingData : private detail::MagickStarted {
  // Largest thumbnail side; the list caches thumbnails as files of this size.
  static constexpr int kThumbnailSide = 400;

  ThumbnailCreatingData() = default;
  // A request of the import list: the photo, its layer, whether colour
  // management is on, the cache file of an earlier thumbnail (may be empty)
  // and whether the photo changed since that file was written.
  ThumbnailCreatingData(const QString& path, const QUuid& id, bool colorManaged, const QString& thumbnailPath,
                        bool refresh)
      : path(path), id(id), colorManaged(colorManaged), thumbnailPath(thumbnailPath), refresh(refresh) {}

  QString path;
  QUuid id;
  // Colour management is on: the thumbnail is converted to sRGB.
  bool colorManaged = false;
  QString thumbnailPath;
  // Ignore a cached thumbnail file; cleared by loadImage.
  bool refresh = false;
  Magick::Image thumbnail;
  // The thumbnail as the screen shows it (8-bit ARGB32). The list's worker
  // makes it and hands the list this alone, without the thumbnail above: the
  // window converts no picture for thousands of rows, and holds none of
  // GraphicsMagick's.
  QImage picture;
  // A request starts as a success: a thumbnail served from the cache keeps it.
  int result = kIoSuccess;
  double dpiX = 0;
  double dpiY = 0;
  // The decoded photo's size, after its orientation was applied.
  QSize size;

  // Decodes `path` into `image` (loadPhoto) and fills result, thumbnail,
  // refresh, dpiX, dpiY and size. result is 1000, or 1001 to 1004; no
  // exception leaves it.
  void loadImage(Magick::Image& image);
  // The same for the thumbnail alone: a JPEG is decoded at a reduced scale
  // that still covers the thumbnail (loadPhotoReduced), and no full-size
  // photo is kept.
  void loadThumbnail();

private:
  // Fills the fields from a decoded photo of `fullSize` (upright).
  void takeThumbnail(const Magick::Image& image, const QSize& fullSize);
};

// A copy of the image scaled to the largest size that fits in 400 x 400 with
// its aspect ratio kept (smaller pictures are enlarged). Throws what
// GraphicsMagick throws.
Magick::Image makeThumbnail(const Magick::Image& image);

}  // namespace mtr::app

Q_DECLARE_METATYPE(mtr::app::ThumbnailCreatingData)
