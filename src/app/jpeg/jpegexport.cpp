#include "app/files/exportencoder.h"

#include <QDebug>
#include <QIODevice>

#include <Magick++.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <functional>
#include <memory>
#include <new>

#include "app/files/chunkedwriter.h"
#include "app/files/directencoders.h"
#include "app/files/imagefiles.h"
#include "app/jpeg/jpegbandcoder.h"

namespace mtr::app {
namespace exportcoders {
namespace {

// Everything between setjmp and the jump is plain data, so a libjpeg error
// leaves no destructor skipped; the writer and destination belong to the
// caller. kExportEncoded, or the failure with `message`.
int writeJpeg(const QImage& image, const ExportEncoding& encoding, bool optimize, JpegDestination& dest,
              JpegCoefficients& coefficients, char* message, const std::function<void()>* rowsRead) {
  jpeg_compress_struct info;
  JpegError error;
  useJpegErrors(info, error);
  if (setjmp(error.jump) != 0) {
    jpeg_destroy_compress(&info);
    std::memcpy(message, error.message, sizeof error.message);
    return jpegFailure(error);
  }
  jpeg_create_compress(&info);
  coefficients.install(&info);
  writeInto(info, dest);
  configureJpeg(info, image.width(), image.height(), encoding, optimize);
  jpeg_start_compress(&info, TRUE);
  writeIccMarkers(info, encoding.iccProfile);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(image.constScanLine(int(info.next_scanline)));
    jpeg_write_scanlines(&info, &row, 1);
  }
  // The optimised tables and the output come from the coefficients alone:
  // `image` is not read from here on.
  if (*rowsRead) runOrFail(info, *rowsRead);
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return kExportEncoded;
}

}  // namespace

int encodeJpeg(const QImage& image, const ExportEncoding& encoding, QIODevice& device,
               const std::function<void()>& rowsRead, const std::function<void()>& workReleased,
               const HeadSplice* splice, QByteArray* refusedFile) {
  // What the direct path matches exactly; GraphicsMagick writes the rest:
  // it reads a quality of 0 as its default, casts resolutions past 16 bits
  // its own way, and has profiles that fill whole markers counted apart.
  if (encoding.quality < 1 || encoding.quality > 100) return kExportNeedsMagick;
  if (!plainResolution(encoding) || encoding.dpiX > kMaxJpegDpi || encoding.dpiY > kMaxJpegDpi) {
    return kExportNeedsMagick;
  }
  if (encoding.iccProfile.size() >= qsizetype(kIccChunk)) return kExportNeedsMagick;
  // GraphicsMagick optimises the Huffman tables when a picture's samples fit
  // its memory limit.
  const MagickLib::magick_int64_t samples = MagickLib::magick_int64_t(image.width()) * image.height() * 3;
  const MagickLib::magick_int64_t limit = MagickLib::GetMagickResourceLimit(MagickLib::MemoryResource);
  const bool optimize = limit <= 0 || samples < limit;
  char message[JMSG_LENGTH_MAX] = {};
  ChunkedWriter writer(device, splice);
  const auto dest = std::make_unique<JpegDestination>();
  dest->writer = &writer;
  const auto coefficients = std::make_unique<JpegCoefficients>();
  // Optimised tables keep every coefficient anyway: those are made in bands
  // on the workers. A single compressor's own work is rows of a few blocks.
  const std::function<void()> rowsAndWork = [&] {
    if (rowsRead) rowsRead();
    if (workReleased) workReleased();
  };
  const int written = optimize ? writeJpegInBands(image, encoding, *dest, *coefficients,
                                                  *std::make_unique<CoefficientPlanes>(), message, rowsRead,
                                                  workReleased)
                               : writeJpeg(image, encoding, false, *dest, *coefficients, message, &rowsAndWork);
  if (written != kExportEncoded) {
    qDebug("JPEG encoding failed: %s", message);
    return writer.outOfMemory() ? kExportOutOfMemory : written;
  }
  if (!writer.flush()) return writer.outOfMemory() ? kExportOutOfMemory : kExportEncodeFailed;
  if (!writer.refused()) return kExportEncoded;
  if (refusedFile != nullptr) *refusedFile = writer.takeRefused();
  return kExportHeadRefused;
}

}  // namespace exportcoders

}  // namespace mtr::app
