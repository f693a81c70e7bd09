#include "app/files/directencoders.h"

#include <QIODevice>

#include <Magick++.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <tiffio.h>

namespace mtr::app::exportcoders {
namespace {

// libtiff writes through these into the device; it seeks back to the header
// to point at the directory it writes last.
tmsize_t tiffRead(thandle_t handle, void* data, tmsize_t size) {
  return tmsize_t(static_cast<QIODevice*>(handle)->read(static_cast<char*>(data), qint64(size)));
}

tmsize_t tiffWrite(thandle_t handle, void* data, tmsize_t size) {
  return tmsize_t(static_cast<QIODevice*>(handle)->write(static_cast<const char*>(data), qint64(size)));
}

toff_t tiffSeek(thandle_t handle, toff_t offset, int whence) {
  auto* device = static_cast<QIODevice*>(handle);
  qint64 to = qint64(offset);
  switch (whence) {
    case SEEK_SET: break;
    case SEEK_CUR: to += device->pos(); break;
    case SEEK_END: to += device->size(); break;
    default: return toff_t(-1);
  }
  return device->seek(to) ? toff_t(to) : toff_t(-1);
}

int tiffClose(thandle_t) { return 0; }

toff_t tiffSize(thandle_t handle) { return toff_t(static_cast<QIODevice*>(handle)->size()); }

int tiffMap(thandle_t, void**, toff_t*) { return 0; }

void tiffUnmap(thandle_t, void*, toff_t) {}

// Rows per strip near 64 KiB of pixels, as libtiff's own default aims for.
constexpr std::uint32_t kTiffStripBytes = 65536;

}  // namespace

int encodeTiff(const QImage& image, const ExportEncoding& encoding, QIODevice& device) {
  if (!plainResolution(encoding)) return kExportNeedsMagick;
  TIFF* tiff = TIFFClientOpen("export", "w", &device, tiffRead, tiffWrite, tiffSeek, tiffClose, tiffSize, tiffMap,
                              tiffUnmap);
  if (tiff == nullptr) return kExportEncodeFailed;
  const auto width = std::uint32_t(image.width());
  const auto height = std::uint32_t(image.height());
  const std::uint32_t rowsPerStrip = std::clamp<std::uint32_t>(kTiffStripBytes / (4 * width), 1, height);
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
  std::vector<uchar> strip(std::size_t(rowsPerStrip) * width * 4);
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
  return ok ? kExportEncoded : kExportEncodeFailed;
}

}  // namespace mtr::app::exportcoders
