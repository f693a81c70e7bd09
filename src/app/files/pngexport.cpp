#include "app/files/directencoders.h"

#include <QDebug>
#include <QIODevice>

#include <algorithm>
#include <csetjmp>
#include <cstring>

#include <png.h>
#include <zlib.h>

#include "app/files/chunkedwriter.h"

namespace mtr::app::exportcoders {
namespace {

// GraphicsMagick filters rows adaptively from level 5 up (quality 55 and
// more), not below.
constexpr int kAdaptiveFilterLevel = 5;
constexpr double kCentimetresPerInch = 2.54;

void pngAppend(png_structp png, png_bytep data, png_size_t length) {
  static_cast<ChunkedWriter*>(png_get_io_ptr(png))->write(data, length);
}

void pngFlush(png_structp) {}

// What libpng reported, kept in plain data (nothing that could throw runs
// in its callbacks) and logged after. Running out of memory it says only in
// its messages, and some of them (a profile it could not copy) are mere
// warnings after which it writes the file without that part.
struct PngOutcome {
  bool outOfMemory = false;
  char error[160] = {};
};

void notePngMemory(png_structp png, png_const_charp message) {
  if (message != nullptr && strcasestr(message, "memory") != nullptr) {
    static_cast<PngOutcome*>(png_get_error_ptr(png))->outOfMemory = true;
  }
}

void pngError(png_structp png, png_const_charp message) {
  auto* outcome = static_cast<PngOutcome*>(png_get_error_ptr(png));
  std::strncpy(outcome->error, message != nullptr ? message : "", sizeof outcome->error - 1);
  notePngMemory(png, message);
  png_longjmp(png, 1);
}

void pngWarning(png_structp png, png_const_charp message) { notePngMemory(png, message); }

// Only plain data between setjmp and a libpng error, so the jump skips no
// destructor; the writer and the outcome, which the jump must not leave
// indeterminate, belong to the caller.
int writePng(const QImage& image, const ExportEncoding& encoding, ChunkedWriter& writer, PngOutcome& outcome) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &outcome, pngError, pngWarning);
  if (png == nullptr) return kExportOutOfMemory;  // it fails for nothing else
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return outcome.outOfMemory || info == nullptr ? kExportOutOfMemory : kExportEncodeFailed;
  }
  png_set_write_fn(png, &writer, pngAppend, pngFlush);
  const int level = std::clamp(encoding.pngLevel, 0, 9);
  png_set_compression_level(png, level);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, level >= kAdaptiveFilterLevel ? PNG_ALL_FILTERS : PNG_FILTER_NONE);
  // zlib's default strategy: libpng picks Z_FILTERED for filtered rows,
  // which on a photo's grain searches as long and compresses no better.
  png_set_compression_strategy(png, Z_DEFAULT_STRATEGY);
  png_set_IHDR(png, info, png_uint_32(image.width()), png_uint_32(image.height()), 8, PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  // GraphicsMagick's white background colour and its resolution in dots a
  // metre, truncated.
  png_color_16 background{};
  background.red = background.green = background.blue = 255;
  png_set_bKGD(png, info, &background);
  if (resolutionWritten(encoding)) {
    png_set_pHYs(png, info, png_uint_32(100.0 * encoding.dpiX / kCentimetresPerInch),
                 png_uint_32(100.0 * encoding.dpiY / kCentimetresPerInch), PNG_RESOLUTION_METER);
  }
  if (!encoding.iccProfile.isEmpty()) {
    png_set_iCCP(png, info, "icm", PNG_COMPRESSION_TYPE_BASE,
                 reinterpret_cast<png_const_bytep>(encoding.iccProfile.constData()),
                 png_uint_32(encoding.iccProfile.size()));
  }
  png_write_info(png, info);
  // Format_ARGB32's memory order B, G, R, A.
  png_set_bgr(png);
  for (int y = 0; y < image.height(); ++y) {
    png_write_row(png, const_cast<png_bytep>(image.constScanLine(y)));
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return outcome.outOfMemory ? kExportOutOfMemory : kExportEncoded;
}

}  // namespace

int encodePng(const QImage& image, const ExportEncoding& encoding, QIODevice& device, const HeadSplice* splice,
              QByteArray* refusedFile) {
  if (!plainResolution(encoding)) return kExportNeedsMagick;
  ChunkedWriter writer(device, splice);
  PngOutcome outcome;
  const int written = writePng(image, encoding, writer, outcome);
  if (outcome.error[0] != '\0') qDebug("PNG encoding failed: %s", outcome.error);
  const bool flushed = written == kExportEncoded && writer.flush();
  if (writer.outOfMemory()) return kExportOutOfMemory;
  if (written != kExportEncoded) return written;
  if (!flushed) return kExportEncodeFailed;
  if (!writer.refused()) return kExportEncoded;
  if (refusedFile != nullptr) *refusedFile = writer.takeRefused();
  return kExportHeadRefused;
}

}  // namespace mtr::app::exportcoders
