#pragma once

#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <Magick++.h>

#include <cstdint>
#include <functional>

#include "app/files/binaryfilewriter.h"
#include "imaging/core/ovimage8.h"

namespace mtr::app {

// Result of the image-file routines. The colour-profile loaders and the EXIF
// writer of exports use the same numbering with meanings of their own for
// 1001 to 1004.
enum ImageIoResult : int {
  kIoSuccess = 1000,
  kIoFileMissing = 1001,
  kIoUnreadable = 1002,
  kIoTooLarge = 1003,
  kIoThumbnailFailed = 1004,
  kIoWriteFailed = 1005,
};

// The largest photo the application decodes: 8500 x 8500 pixels.
constexpr std::int64_t kMaxImagePixels = 72250000;

// The largest photo file read: the largest photo stored uncompressed at 16
// bits in four channels, and room for its metadata. Anything larger is
// padding or garbage, and reading it would cost its size in memory.
constexpr std::int64_t kMaxPhotoFileBytes = kMaxImagePixels * 8 + (std::int64_t(64) << 20);

// Dots per inch of the screen, used when a photo carries no resolution and
// for text on output pictures.
constexpr int kScreenDotsPerInch = 96;

// Starts GraphicsMagick (with its resource limits and without external
// programs) and Exiv2's XMP parser, once per process. Every routine here
// calls it; call it on the main thread before other threads use either
// library.
void initializeMagick();

// Decodes the file completely into `image`: size limit, EXIF orientation and
// the alpha repair of BMP files. 1000, 1001, 1002 or 1003. JPEG files are
// decoded by libjpeg-turbo directly, to exactly the pixels GraphicsMagick
// gives; the rest (damaged files, other formats) by GraphicsMagick. A JPEG
// whose data ends inside the picture is unreadable (1002); one that lacks
// only its end marker loads. Every photo comes as R, G, B. A CMYK one (a
// CMYK or YCCK JPEG, a CMYK TIFF) through its embedded CMYK profile when
// `colourManaged` and it has one (it then carries sRGB's profile), else by
// the plain rule for the way its format stores ink (a JPEG's Adobe marker
// says its values are inverted; and without a profile); an alpha stored
// beside the inks stays, else it is opaque. A TIFF separated into other
// inks is unreadable (1002). A CIELab TIFF as sRGB (carrying sRGB's profile
// when `colourManaged`).
int loadPhoto(const QString& path, Magick::Image& image, bool colourManaged = false);

// A photo's pixels as the render pipeline takes them, made by its decode
// beside the picture, and what the key colour detection finds in them.
struct PhotoPixels {
  // The picture's export to 8-bit B, G, R, A (opaque, upright, pixel format
  // BGRA), or null.
  orv::image::OvImage8Ptr image;
  // Whether backdrop and keyColor (red, green, blue) hold what
  // AutoChromaKeyColorSelector's detectBackdrop and selectKeyColor give for
  // `image`.
  bool detected = false;
  int backdrop = 0;
  unsigned char keyColor[3] = {0, 0, 0};
  // Where the decode was asked for a preview level copy made of whole
  // blocks (see levelBlockFactor) and made it beside the rows: that copy of
  // `image`, each pixel the mean of a block (its size says which); else
  // null.
  orv::image::OvImage8Ptr levelCopy;
};

// loadPhoto that also gives the photo's pixels as the render pipeline takes
// them when the direct JPEG decode made them on the way, from the decoder's
// rows rather than from the 16-bit picture (8-bit samples scaled up and back
// are exact); with `detect`, the key colour detection counts the rows on a
// thread of its own while the decode goes on. `pixels` is empty for every
// picture GraphicsMagick decoded, and on failure.
int loadPhoto(const QString& path, Magick::Image& image, bool colourManaged, PhotoPixels& pixels, bool detect);

// A photo decoded for a picture of the output (an export, a print, an
// e-mail) or for the canvas, both of which take its pixels as 8-bit B, G,
// R, A, and what they read of it.
struct DecodedPhoto {
  // loadPhoto's complete decode, or an invalid image when only `pixels`
  // were made.
  Magick::Image image;
  // Without `image`: what the export of loadPhoto's picture would be
  // (upright, opaque, pixel format BGRA), with the key colour detection's
  // results when it ran.
  PhotoPixels pixels;
  // Of the upright picture either way: its size, its resolution in dots per
  // inch as dpiFromResolution gives it (0 when the file gives none), and
  // the embedded "ICM" profile its pixels are in (empty without one).
  QSize size;
  int dpiX = 0;
  int dpiY = 0;
  Magick::Blob embeddedProfile;
};

// Decodes a photo for the output or the canvas. Before an RGB or grey JPEG
// is decoded, `keepsColours` is asked with the profile its picture would
// carry (empty without one) whether its pixels are used as they come, with
// no colour conversion after: when it says so and the direct JPEG decode
// takes the file, only the 8-bit pixels are made (with `detect`, counted by
// the key colour detection on the way), and no 16-bit picture; with
// `detect` and a `levelFactor` of 2 or 4 that divides both sides, also the
// level copy of the pixels of that block size, made by the same thread
// (pixels.levelCopy). Every other
// file is decoded into `image` exactly as loadPhoto(path, image,
// colourManaged) decodes it; with `pixelsBeside`, as loadPhoto(path, image,
// colourManaged, pixels, detect) does, the pixels it made beside the picture
// in `pixels`. Results as loadPhoto's; on failure `photo` is empty.
int loadPhotoOrItsPixels(const QString& path, bool colourManaged, bool detect,
                         const std::function<bool(const Magick::Blob&)>& keepsColours, DecodedPhoto& photo,
                         bool pixelsBeside = false, int levelFactor = 0);

// The 16-bit picture whose export `pixels` (BGRA, opaque) are, as the
// direct JPEG decode would have made it beside them, carrying
// `embeddedProfile` (none when empty) and none of the file's other
// attributes: for a photo decoded to its pixels alone that must be
// converted or scaled by GraphicsMagick after all. Throws std::bad_alloc
// when the picture cannot be had, std::invalid_argument for pixels whose
// rows are padded (a decode's never are).
Magick::Image pictureOfPixels(const orv::image::OvImage8& pixels, const Magick::Blob& embeddedProfile);

// loadPhoto with GraphicsMagick decoding every format: what the direct JPEG
// decode must equal.
int loadPhotoWithMagick(const QString& path, Magick::Image& image, bool colourManaged = false);

// loadPhoto for previews: a JPEG is decoded at the largest of libjpeg's
// reductions (1/2, 1/4, 1/8) whose shorter side still covers twice the
// longer of `width` and `height`, so a picture scaled from it into that box
// differs from one scaled from the full photo by less than a level on
// average; other files decode fully. `fullSize` is the photo's
// upright size at full resolution (set on success). CMYK as for loadPhoto.
int loadPhotoReduced(const QString& path, int width, int height, Magick::Image& image, QSize& fullSize,
                     bool colourManaged = false);

// Fills `image` with the file's attributes but no pixels, reading only as
// much of the file as its header needs (a photo of any size costs one small
// read). No size limit and no orientation. 1000, 1001 or 1002 (also for a
// TIFF that loadPhoto refuses for its inks or its kind of picture, such as
// Lab of the ICC or ITU encoding). The attributes are the file's:
// a CMYK photo's colour space is CMYK here.
int readImageFile(const QString& path, Magick::Image& image);

// Encodes `image` in the format named by the path's suffix and writes it.
// 1000, or 1005 when encoding or writing fails; the target is then unchanged.
// `name` as for BinaryFileWriter.
int writeImageFile(const QString& path, Magick::Image& image,
                   BinaryFileWriter::TargetName name = BinaryFileWriter::KnownName);

// The image as 32-bit ARGB (memory order B, G, R, A); null on failure.
QImage magickToQImage(const Magick::Image& image);
QPixmap magickToQPixmap(const Magick::Image& image);

// EXIF orientation 1..8 of the file; 0 when it has none, cannot be read, the
// tag is not an unsigned short or its value lies outside 1..8. A TIFF's,
// classic or BigTIFF, is the Orientation tag of its first directory.
int exifOrientation(const QString& path);
// The same for the bytes of a file already in memory.
int exifOrientation(const void* data, std::size_t size);

// Turns and mirrors a decoded image so that a viewer that ignores the EXIF
// orientation shows it upright, and records it as upright. Values outside
// 2..8 leave it as it is.
void applyExifOrientation(Magick::Image& image, int orientation);

// Dots per inch from one of the image's resolution values and its unit; 0
// when either is not given.
int dpiFromResolution(double resolution, const Magick::Image& image);

}  // namespace mtr::app
