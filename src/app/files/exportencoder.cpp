/*
 * Turns a 32-bit ARGB picture into the bytes of a TIFF, PNG or JPEG, either through GraphicsMagick
 * or through the direct encoders. Each entry point starts GraphicsMagick first and then refuses a
 * null picture or another pixel format. The direct paths hand the rows to the coder for the format
 * and report kExportNeedsMagick for what they do not cover; they do not fall back themselves, so
 * the caller must then call encodeExportWithMagick with the same picture. The byte array form of
 * encodeExportDirect wraps its output in a buffer and runs the device form on it.
 */
#include "app/files/exportencoder.h"

#include <QBuffer>
#include <QDebug>
#include <QIODevice>

#include <Magick++.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <new>

#include "app/files/directencoders.h"
#include "app/files/heapretention.h"
#include "app/files/imagefiles.h"

// Which encoder writes an export: the direct ones (jpegexport.cpp,
// pngexport.cpp, tiffexport.cpp) where they match GraphicsMagick, and
// GraphicsMagick for the rest.

namespace mtr::app {

namespace exportcoders {

// Both values must be positive or both zero: 300 by 300 and 0 by 0 pass, 300 by 0 and negative
// values do not.
bool plainResolution(const ExportEncoding& encoding) {
  if (!encoding.embedResolution) return true;
  return (encoding.dpiX > 0 && encoding.dpiY > 0) || (encoding.dpiX == 0 && encoding.dpiY == 0);
}

// Narrower than plainResolution: 0 by 0 is plain, yet gives false here because there is no
// resolution to write.
bool resolutionWritten(const ExportEncoding& encoding) {
  return encoding.embedResolution && encoding.dpiX > 0 && encoding.dpiY > 0;
}

}  // namespace exportcoders

namespace {

// GraphicsMagick reads a PNG quality as zlib level x 10 plus the filter
// type; 5 asks for adaptive filtering, which it applies only above 50.
int magickPngQuality(int level) { return std::clamp(level, 0, 9) * 10 + 5; }

}  // namespace

int encodeExportWithMagick(const QImage& image, const ExportEncoding& encoding, QByteArray& out, QSize& size) {
  initializeMagick();
  if (image.isNull() || image.format() != QImage::Format_ARGB32) return kExportEncodeFailed;
  try {
    // Format_ARGB32 lies in memory as B, G, R, A on this little-endian
    // platform, rows of exactly 4 x width bytes.
    Magick::Image magick(unsigned(image.width()), unsigned(image.height()), "BGRA", Magick::CharPixel,
                         image.constBits());
    // The square is a bounding box and the proportions are kept: with maxSide 1000, 4000 by 3000
    // becomes 1000 by 750. A picture whose longer side equals maxSide is left alone.
    if (encoding.maxSide > 0 && encoding.maxSide < std::max(image.width(), image.height())) {
      magick.scale(Magick::Geometry(unsigned(encoding.maxSide), unsigned(encoding.maxSide)));
    }
    switch (encoding.format) {
      case 2:
        magick.compressType(encoding.tiffLzw ? Magick::LZWCompression : Magick::NoCompression);
        // Format_ARGB32 holds colours not multiplied by alpha, and this tag value tells TIFF
        // readers the same.
        magick.defineValue("tiff", "alpha", "unassociated");
        break;
      // Level 6 gives quality 65; levels outside 0 to 9 are clamped first.
      case 3: magick.quality(unsigned(magickPngQuality(encoding.pngLevel))); break;
      default: magick.quality(unsigned(std::clamp(encoding.quality, 0, 100))); break;
    }
    if (encoding.embedResolution) {
      magick.resolutionUnits(Magick::PixelsPerInchResolution);
      magick.density(Magick::Geometry(unsigned(encoding.dpiX), unsigned(encoding.dpiY)));
    }
    magick.depth(8);
    magick.matte(true);
    if (!encoding.iccProfile.isEmpty()) {
      magick.profile("ICM", Magick::Blob(encoding.iccProfile.constData(), std::size_t(encoding.iccProfile.size())));
    }
    // A blob has no file name to take a format from, so it must be named before the write.
    magick.magick(encoding.format == 2 ? "tiff" : encoding.format == 4 ? "jpg" : "png");
    Magick::Blob blob;
    magick.write(&blob);
    // This copies the bytes, since the blob that owns them goes at the end of the block.
    out = QByteArray(static_cast<const char*>(blob.data()), qsizetype(blob.length()));
    // Read after any scaling, so this is the size in the file, not that of `image`.
    size = QSize(int(magick.columns()), int(magick.rows()));
    return kExportEncoded;
  } catch (const Magick::ErrorResourceLimit& e) {
    // This handler and the bad_alloc one must stay ahead of std::exception, their common base, or
    // running out of memory would be reported as a plain encoding failure.
    qDebug("export encoding failed: %s", e.what());
    return kExportOutOfMemory;
  } catch (const std::bad_alloc&) {
    return kExportOutOfMemory;
  } catch (const std::exception& e) {
    qDebug("export encoding failed: %s", e.what());
    return kExportEncodeFailed;
  }
}

int encodeExportDirect(const QImage& image, const ExportEncoding& encoding, QIODevice& device, QSize& size,
                       const std::function<void()>& rowsRead, const std::function<void()>& workReleased) {
  initializeMagick();
  if (image.isNull() || image.format() != QImage::Format_ARGB32) return kExportEncodeFailed;
  // Only real downscaling is turned away; a maxSide at or above the longer side changes nothing
  // and goes on.
  if (encoding.maxSide > 0 && encoding.maxSide < std::max(image.width(), image.height())) {
    return kExportNeedsMagick;
  }
  size = image.size();
  try {
    int result = kExportEncodeFailed;
    switch (encoding.format) {
      case 2: result = exportcoders::encodeTiff(image, encoding, device); break;
      case 3: result = exportcoders::encodePng(image, encoding, device); break;
      // The JPEG encoder gets both callbacks and returns directly, because it can let go of the
      // picture midway; falling through to the calls below would run them twice.
      case 4: return exportcoders::encodeJpeg(image, encoding, device, rowsRead, workReleased);
      default: return kExportEncodeFailed;
    }
    // Also called after a failure, as the picture is no longer read then either. On
    // kExportNeedsMagick the caller still needs the pixels for the other encoder, so they must not
    // be released.
    if (result != kExportNeedsMagick && rowsRead) rowsRead();
    if (result != kExportNeedsMagick && workReleased) workReleased();
    return result;
  } catch (const std::bad_alloc&) {
    return kExportOutOfMemory;
  }
}

int encodeExportWithHead(const QImage& image, const ExportEncoding& encoding, QIODevice& device,
                         const HeadSplice& splice, const std::function<void()>& rowsRead, QByteArray* refusedFile,
                         const std::function<void()>& workReleased) {
  initializeMagick();
  // TIFF is refused here too, as the head can be replaced only for PNG (3) and JPEG (4).
  if (image.isNull() || image.format() != QImage::Format_ARGB32 || (encoding.format != 3 && encoding.format != 4)) {
    return kExportEncodeFailed;
  }
  if (encoding.maxSide > 0 && encoding.maxSide < std::max(image.width(), image.height())) {
    return kExportNeedsMagick;
  }
  try {
    if (encoding.format == 4) {
      return exportcoders::encodeJpeg(image, encoding, device, rowsRead, workReleased, &splice, refusedFile);
    }
    const int result = exportcoders::encodePng(image, encoding, device, &splice, refusedFile);
    if (result != kExportNeedsMagick && rowsRead) rowsRead();
    if (result != kExportNeedsMagick && workReleased) workReleased();
    return result;
  } catch (const std::bad_alloc&) {
    return kExportOutOfMemory;
  }
}

int encodeExportDirect(const QImage& image, const ExportEncoding& encoding, QByteArray& out, QSize& size,
                       const std::function<void()>& rowsRead, const std::function<void()>& workReleased) {
  out.clear();
  int result = kExportEncodeFailed;
  // The device form catches its own bad_alloc; this block covers the room reserved and the buffer
  // set up here. For 4000 by 3000 pixels that is 48,000,000 bytes plus 1,048,576.
  try {
    // No more than the pixels and the file's own parts: a compressed file
    // leaves the rest of the room untouched.
    reserveWholeFile(out, qint64(image.sizeInBytes()) + (qint64(1) << 20));
    QBuffer buffer(&out);
    buffer.open(QIODevice::ReadWrite);
    result = encodeExportDirect(image, encoding, buffer, size, rowsRead, workReleased);
    buffer.close();
  } catch (const std::bad_alloc&) {
    result = kExportOutOfMemory;
  }
  // A failed encoder may have left part of a file, so the caller gets either the whole file or an
  // empty array.
  if (result != kExportEncoded) out.clear();
  return result;
}

}  // namespace mtr::app
