#include "app/files/directencoders.h"

#include <QIODevice>

#include <Magick++.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <tiffio.h>

namespace mtr::app::exportcoders {
namespace {

// The device libtiff writes into, and whether memory ran out on the way:
// in the device (a buffer that grows), which must throw nothing into
// libtiff's frames, or in libtiff itself, which says so only in its messages.
struct TiffTarget {
  QIODevice* device = nullptr;
  bool outOfMemory = false;
};

// libtiff writes through these into the device; it seeks back to the header
// to point at the directory it writes last.
tmsize_t tiffRead(thandle_t handle, void* data, tmsize_t size) {
  return tmsize_t(static_cast<TiffTarget*>(handle)->device->read(static_cast<char*>(data), qint64(size)));
}

tmsize_t tiffWrite(thandle_t handle, void* data, tmsize_t size) {
  auto* target = static_cast<TiffTarget*>(handle);
  try {
    return tmsize_t(target->device->write(static_cast<const char*>(data), qint64(size)));
  } catch (const std::bad_alloc&) {
    target->outOfMemory = true;
    return -1;
  }
}

toff_t tiffSeek(thandle_t handle, toff_t offset, int whence) {
  auto* target = static_cast<TiffTarget*>(handle);
  QIODevice* device = target->device;
  qint64 to = qint64(offset);
  switch (whence) {
    case SEEK_SET: break;
    case SEEK_CUR: to += device->pos(); break;
    case SEEK_END: to += device->size(); break;
    default: return toff_t(-1);
  }
  try {
    // A buffer sought past its end grows to reach it.
    return device->seek(to) ? toff_t(to) : toff_t(-1);
  } catch (const std::bad_alloc&) {
    target->outOfMemory = true;
    return toff_t(-1);
  }
}

int tiffClose(thandle_t) { return 0; }

toff_t tiffSize(thandle_t handle) { return toff_t(static_cast<TiffTarget*>(handle)->device->size()); }

int tiffMap(thandle_t, void**, toff_t*) { return 0; }

void tiffUnmap(thandle_t, void*, toff_t) {}

// Notes libtiff's own allocation failures ("Out of memory", "No space for
// ..."), and leaves the message to the handlers it calls anyway.
int tiffNoteError(TIFF*, void* handle, const char*, const char* format, va_list arguments) {
  char message[256];
  std::vsnprintf(message, sizeof message, format, arguments);
  if (strcasestr(message, "memory") != nullptr || strcasestr(message, "no space for") != nullptr) {
    static_cast<TiffTarget*>(handle)->outOfMemory = true;
  }
  return 0;
}

// Rows per strip near 64 KiB of pixels, as libtiff's own default aims for.
constexpr std::uint32_t kTiffStripBytes = 65536;

}  // namespace

int encodeTiff(const QImage& image, const ExportEncoding& encoding, QIODevice& device) {
  if (!plainResolution(encoding)) return kExportNeedsMagick;
  const auto width = std::uint32_t(image.width());
  const auto height = std::uint32_t(image.height());
  const std::uint32_t rowsPerStrip = std::clamp<std::uint32_t>(kTiffStripBytes / (4 * width), 1, height);
  // Made before the file is opened: running out of memory here leaves
  // nothing of libtiff's to close.
  std::vector<uchar> strip(std::size_t(rowsPerStrip) * width * 4);
  TiffTarget target;
  target.device = &device;
  const std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> openOptions(TIFFOpenOptionsAlloc(),
                                                                                 TIFFOpenOptionsFree);
  if (!openOptions) return kExportOutOfMemory;
  TIFFOpenOptionsSetErrorHandlerExtR(openOptions.get(), tiffNoteError, &target);
  TIFF* tiff = TIFFClientOpenExt("export", "w", &target, tiffRead, tiffWrite, tiffSeek, tiffClose, tiffSize, tiffMap,
                                 tiffUnmap, openOptions.get());
  if (tiff == nullptr) return target.outOfMemory ? kExportOutOfMemory : kExportEncodeFailed;
  // The tags GraphicsMagick writes, in its values: unassociated alpha, the
  // horizontal predictor under LZW, one page, its name as the software.
  const std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
  bool ok = TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width) && TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height) &&
            TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8) && TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4) &&
            TIFFSetField(tiff, TIFFTAG_COMPRESSION, encoding.tiffLzw ? COMPRESSION_LZW : COMPRESSION_NONE) &&
            TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
            TIFFSetField(tiff, TIFFTAG_DOCUMENTNAME, "") && TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip) &&
            TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
            TIFFSetField(tiff, TIFFTAG_PAGENUMBER, 0, 1) &&
            TIFFSetField(tiff, TIFFTAG_SOFTWARE, MagickLib::GetMagickVersion(nullptr)) &&
            TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra) &&
            TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
  if (ok && encoding.tiffLzw) ok = TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  if (ok && resolutionWritten(encoding)) {
    ok = TIFFSetField(tiff, TIFFTAG_XRESOLUTION, float(encoding.dpiX)) &&
         TIFFSetField(tiff, TIFFTAG_YRESOLUTION, float(encoding.dpiY)) &&
         TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  }
  if (ok && !encoding.iccProfile.isEmpty()) {
    ok = TIFFSetField(tiff, TIFFTAG_ICCPROFILE, std::uint32_t(encoding.iccProfile.size()),
                      encoding.iccProfile.constData());
  }
  for (std::uint32_t y = 0; ok && y < height; y += rowsPerStrip) {
    const std::uint32_t rows = std::min(rowsPerStrip, height - y);
    uchar* q = strip.data();
    for (std::uint32_t r = 0; r < rows; ++r) {
      const uchar* p = image.constScanLine(int(y + r));
      for (std::uint32_t x = 0; x < width; ++x, p += 4, q += 4) {
        q[0] = p[2];
        q[1] = p[1];
        q[2] = p[0];
        q[3] = p[3];
      }
    }
    ok = TIFFWriteEncodedStrip(tiff, y / rowsPerStrip, strip.data(), tmsize_t(rows) * width * 4) >= 0;
  }
  if (ok) ok = TIFFWriteDirectory(tiff) != 0;
  TIFFClose(tiff);
  if (target.outOfMemory) return kExportOutOfMemory;
  return ok ? kExportEncoded : kExportEncodeFailed;
}

}  // namespace mtr::app::exportcoders
