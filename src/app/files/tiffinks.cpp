#include "app/files/tiffinks.h"

#include <QBuffer>
#include <QByteArray>

#include <cstdarg>
#include <cstdint>
#include <limits>
#include <memory>

#include <tiffio.h>

namespace mtr::app {
namespace {

// A directory is a few kilobytes; nothing in it needs more than this, and a
// damaged one must not make libtiff allocate what its counts claim.
constexpr tmsize_t kMaxDirectoryAlloc = tmsize_t(16) << 20;

// The four inks InkSet 1 names; any other count is another separation.
constexpr int kCmykInks = 4;

tmsize_t inksRead(thandle_t handle, void* data, tmsize_t size) {
  return tmsize_t(static_cast<QIODevice*>(handle)->read(static_cast<char*>(data), qint64(size)));
}

tmsize_t inksWrite(thandle_t, void*, tmsize_t) { return -1; }

toff_t inksSeek(thandle_t handle, toff_t offset, int whence) {
  auto* device = static_cast<QIODevice*>(handle);
  qint64 to = qint64(offset);
  switch (whence) {
    case SEEK_SET: break;
    case SEEK_CUR: to += device->pos(); break;
    case SEEK_END: to += device->size(); break;
    default: return toff_t(-1);
  }
  // Not past the end: a damaged directory's offsets point anywhere.
  return to >= 0 && to <= device->size() && device->seek(to) ? toff_t(to) : toff_t(-1);
}

int inksClose(thandle_t) { return 0; }

toff_t inksSize(thandle_t handle) { return toff_t(static_cast<QIODevice*>(handle)->size()); }

int inksMap(thandle_t, void**, toff_t*) { return 0; }

void inksUnmap(thandle_t, void*, toff_t) {}

// The file is only looked at: what libtiff finds odd in it is for the
// decoder to report, not for the terminal.
int inksQuiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// The kinds of picture GraphicsMagick's TIFF decoder reads. Its header read
// takes any other too, though the decode then fails: Lab of the ICC and ITU
// encodings, masks, colour filter arrays, linear raw data.
bool decodedKind(std::uint16_t photometric) {
  switch (photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_RGB:
    case PHOTOMETRIC_PALETTE:
    case PHOTOMETRIC_SEPARATED:
    case PHOTOMETRIC_YCBCR:
    case PHOTOMETRIC_CIELAB:
    case PHOTOMETRIC_LOGL:
    case PHOTOMETRIC_LOGLUV:
      return true;
    default:
      return false;
  }
}

}  // namespace

TiffInks tiffInks(QIODevice& device) {
  const std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(TIFFOpenOptionsAlloc(),
                                                                             TIFFOpenOptionsFree);
  if (!options) return TiffInks::kUnreadable;
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kMaxDirectoryAlloc);
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), inksQuiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), inksQuiet, nullptr);
  if (!device.seek(0)) return TiffInks::kUnreadable;
  // "m": never map the device, which is no file.
  TIFF* tiff = TIFFClientOpenExt("inks", "rm", &device, inksRead, inksWrite, inksSeek, inksClose, inksSize, inksMap,
                                 inksUnmap, options.get());
  if (tiff == nullptr) return TiffInks::kUnreadable;
  TiffInks inks = TiffInks::kNone;
  std::uint16_t photometric = 0;
  if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric)) {
    inks = TiffInks::kUnreadable;
  } else if (!decodedKind(photometric)) {
    inks = TiffInks::kNoPhoto;
  } else if (photometric == PHOTOMETRIC_SEPARATED) {
    std::uint16_t inkSet = INKSET_CMYK;
    std::uint16_t samples = 1;
    std::uint16_t extraCount = 0;
    std::uint16_t* extraKinds = nullptr;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_INKSET, &inkSet);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extraKinds);
    inks = inkSet == INKSET_CMYK && int(samples) - int(extraCount) == kCmykInks ? TiffInks::kCmyk : TiffInks::kOther;
  }
  TIFFClose(tiff);
  return inks;
}

TiffInks tiffInks(const void* data, std::size_t size) {
  if (data == nullptr || size == 0 || size > std::size_t(std::numeric_limits<qsizetype>::max())) {
    return TiffInks::kUnreadable;
  }
  const QByteArray bytes = QByteArray::fromRawData(static_cast<const char*>(data), qsizetype(size));
  QBuffer buffer;
  buffer.setData(bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return TiffInks::kUnreadable;
  return tiffInks(buffer);
}

}  // namespace mtr::app
