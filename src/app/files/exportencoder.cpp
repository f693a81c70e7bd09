#include "app/files/exportencoder.h"

#include <QBuffer>
#include <QDebug>
#include <QIODevice>

#include <Magick++.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <new>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include <sys/mman.h>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>
#include <zlib.h>
#include <tiffio.h>

#include "app/files/imagefiles.h"

namespace mtr::app {
namespace {

// Collects an encoder's small writes into large ones: a file is written
// unbuffered, and a library's every few kilobytes would each be a call.
// The first failed write is remembered and the rest are dropped.
class ChunkedWriter {
public:
  explicit ChunkedWriter(QIODevice& device) : device_(device), buffer_(kChunk) {}

  void write(const void* data, std::size_t length) {
    const auto* bytes = static_cast<const char*>(data);
    while (length > 0) {
      const std::size_t n = std::min(length, kChunk - used_);
      std::memcpy(buffer_.data() + used_, bytes, n);
      used_ += n;
      bytes += n;
      length -= n;
      if (used_ == kChunk) flush();
    }
  }

  bool flush() {
    if (used_ > 0 && good_) good_ = device_.write(buffer_.data(), qint64(used_)) == qint64(used_);
    used_ = 0;
    return good_;
  }

  bool good() const { return good_; }

private:
  static constexpr std::size_t kChunk = std::size_t(1) << 20;
  QIODevice& device_;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
  bool good_ = true;
};

// A resolution GraphicsMagick writes: both values positive, or both 0 (a
// photo that recorded none), which it leaves out of a PNG or TIFF. Other
// pairs it completes its own way.
bool plainResolution(const ExportEncoding& encoding) {
  if (!encoding.embedResolution) return true;
  return (encoding.dpiX > 0 && encoding.dpiY > 0) || (encoding.dpiX == 0 && encoding.dpiY == 0);
}

bool resolutionWritten(const ExportEncoding& encoding) {
  return encoding.embedResolution && encoding.dpiX > 0 && encoding.dpiY > 0;
}

// GraphicsMagick reads a PNG quality as zlib level x 10 plus the filter
// type; 5 asks for adaptive filtering, which it applies only above 50.
int magickPngQuality(int level) { return std::clamp(level, 0, 9) * 10 + 5; }

// ---- JPEG ---------------------------------------------------------------

// GraphicsMagick writes 4:4:4 from quality 90 up, libjpeg's 4:2:0 below.
constexpr int kFullChromaQuality = 90;
// An ICC profile goes out in APP2 markers of at most this many bytes of it
// (a marker holds 65533 bytes, less the 14-byte "ICC_PROFILE" head).
constexpr std::size_t kIccChunk = 65519;
constexpr int kIccMarker = JPEG_APP0 + 2;
constexpr std::size_t kOutputChunk = std::size_t(1) << 16;
constexpr int kDefaultJpegDpi = 72;
constexpr int kMaxJpegDpi = 65535;

// A block of memory for one export's working arrays, mapped fresh and given
// back when it goes. It is asked for in transparent huge pages and filled in
// at once: a 24-megapixel picture's arrays take tens of thousands of page
// faults otherwise, which cost more than the arithmetic done in them.
class WorkMemory {
public:
  WorkMemory() = default;
  ~WorkMemory() { release(); }
  WorkMemory(const WorkMemory&) = delete;
  WorkMemory& operator=(const WorkMemory&) = delete;

  // Zeroed memory of `bytes` bytes, or null.
  void* allocate(std::size_t bytes) {
    release();
    constexpr std::size_t kHugePage = std::size_t(2) << 20;
    length_ = (bytes + 2 * kHugePage - 1) / kHugePage * kHugePage;
    void* mapped = mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
      length_ = 0;
      return nullptr;
    }
    mapped_ = mapped;
    auto* aligned = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(mapped) + kHugePage - 1) &
                                            ~std::uintptr_t(kHugePage - 1));
    const std::size_t usable = length_ - std::size_t(aligned - static_cast<char*>(mapped));
    // Advice only: without huge pages or the populate call (older kernels)
    // the memory still works, page by page.
    madvise(aligned, usable, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
    madvise(aligned, usable, MADV_POPULATE_WRITE);
#endif
    return aligned;
  }

  void release() {
    if (mapped_ != nullptr) munmap(mapped_, length_);
    mapped_ = nullptr;
    length_ = 0;
  }

private:
  void* mapped_ = nullptr;
  std::size_t length_ = 0;
};

// libjpeg keeps every coefficient of the picture while it gathers the
// statistics of its optimised Huffman tables (a 24-megapixel picture: 144
// MB). Its memory manager's virtual block arrays are replaced by arrays in
// one WorkMemory; everything else stays the library's own.
struct JpegCoefficients {
  struct Array {
    JDIMENSION blocksPerRow = 0;
    JDIMENSION rows = 0;
    JBLOCKROW* rowPointers = nullptr;
    // Bytes from the array's start whose memory went back to the system.
    std::size_t released = 0;

    // The output pass of a single scan reads the rows once, top to bottom:
    // the whole huge pages above the row it reads now are given back, so
    // the array shrinks as the file is written rather than all at its end.
    // (The first pass reads each row too, as it stores it, for the tables'
    // statistics: nothing is given back then.)
    void releaseBefore(JDIMENSION row, j_common_ptr info) {
      if (info->is_decompressor || row == 0 || rows == 0) return;
      const auto* compress = reinterpret_cast<j_compress_ptr>(info);
      if (compress->num_scans != 1 || compress->progressive_mode) return;
      constexpr std::uintptr_t kPage = std::uintptr_t(2) << 20;
      auto* base = reinterpret_cast<char*>(rowPointers[0]);
      const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(base) + released + kPage - 1) & ~(kPage - 1);
      const std::uintptr_t to = reinterpret_cast<std::uintptr_t>(rowPointers[row]) & ~(kPage - 1);
      if (to <= from) return;
      madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
      released = to - reinterpret_cast<std::uintptr_t>(base);
    }
  };
  static constexpr int kMaxArrays = MAX_COMPONENTS;
  Array arrays[kMaxArrays];
  int count = 0;
  bool stored = false;      // the first pass has stored the last rows
  bool outputPass = false;  // reading again from the top, after that
  WorkMemory memory;
  std::unique_ptr<JBLOCKROW[]> rowPointers;
  // The library's own methods, for anything not ours.
  jvirt_barray_ptr (*requestOriginal)(j_common_ptr, int, boolean, JDIMENSION, JDIMENSION, JDIMENSION) = nullptr;
  void (*realizeOriginal)(j_common_ptr) = nullptr;
  JBLOCKARRAY (*accessOriginal)(j_common_ptr, jvirt_barray_ptr, JDIMENSION, JDIMENSION, boolean) = nullptr;

  static JpegCoefficients* of(j_common_ptr info) { return static_cast<JpegCoefficients*>(info->client_data); }

  Array* own(jvirt_barray_ptr array) {
    auto* candidate = reinterpret_cast<Array*>(array);
    return candidate >= arrays && candidate < arrays + count ? candidate : nullptr;
  }

  static jvirt_barray_ptr request(j_common_ptr info, int pool, boolean preZero, JDIMENSION blocksPerRow,
                                  JDIMENSION rows, JDIMENSION maxAccess) {
    JpegCoefficients* self = of(info);
    if (self->count == kMaxArrays) {
      return self->requestOriginal(info, pool, preZero, blocksPerRow, rows, maxAccess);
    }
    // Fresh mappings are zero, so a pre-zeroed array needs nothing more.
    Array& array = self->arrays[self->count++];
    array.blocksPerRow = blocksPerRow;
    array.rows = rows;
    return reinterpret_cast<jvirt_barray_ptr>(&array);
  }

  static void realize(j_common_ptr info) {
    JpegCoefficients* self = of(info);
    self->realizeOriginal(info);
    std::size_t blocks = 0;
    std::size_t rowCount = 0;
    for (int i = 0; i < self->count; ++i) {
      blocks += std::size_t(self->arrays[i].blocksPerRow) * self->arrays[i].rows;
      rowCount += self->arrays[i].rows;
    }
    auto* memory = static_cast<JBLOCK*>(self->memory.allocate(std::max<std::size_t>(1, blocks) * sizeof(JBLOCK)));
    self->rowPointers.reset(new (std::nothrow) JBLOCKROW[std::max<std::size_t>(1, rowCount)]);
    if (memory == nullptr || !self->rowPointers) {
      info->err->msg_code = JERR_OUT_OF_MEMORY;
      info->err->error_exit(info);
    }
    JBLOCKROW* next = self->rowPointers.get();
    for (int i = 0; i < self->count; ++i) {
      Array& array = self->arrays[i];
      array.rowPointers = next;
      for (JDIMENSION row = 0; row < array.rows; ++row) {
        *next++ = memory;
        memory += array.blocksPerRow;
      }
    }
  }

  static JBLOCKARRAY access(j_common_ptr info, jvirt_barray_ptr pointer, JDIMENSION startRow, JDIMENSION rows,
                            boolean writable) {
    JpegCoefficients* self = of(info);
    Array* array = self->own(pointer);
    if (array == nullptr) return self->accessOriginal(info, pointer, startRow, rows, writable);
    if (startRow + rows > array->rows) {
      info->err->msg_code = JERR_BAD_VIRTUAL_ACCESS;
      info->err->error_exit(info);
    }
    if (writable && startRow + rows == array->rows) self->stored = true;
    if (!writable && self->stored && startRow == 0) self->outputPass = true;
    if (!writable && self->outputPass) array->releaseBefore(startRow, info);
    return array->rowPointers + startRow;
  }

  void install(j_compress_ptr info) {
    info->client_data = this;
    requestOriginal = info->mem->request_virt_barray;
    realizeOriginal = info->mem->realize_virt_arrays;
    accessOriginal = info->mem->access_virt_barray;
    info->mem->request_virt_barray = request;
    info->mem->realize_virt_arrays = realize;
    info->mem->access_virt_barray = access;
  }
};

struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void jpegErrorExit(j_common_ptr info) {
  auto* error = reinterpret_cast<JpegError*>(info->err);
  info->err->format_message(info, error->message);
  std::longjmp(error->jump, 1);
}

void jpegSilence(j_common_ptr, int) {}

// Hands the encoder's output to a ChunkedWriter, a buffer at a time.
struct JpegDestination {
  jpeg_destination_mgr manager;
  ChunkedWriter* writer;
  JOCTET buffer[kOutputChunk];
};

void jpegInitDestination(j_compress_ptr info) {
  auto* dest = reinterpret_cast<JpegDestination*>(info->dest);
  dest->manager.next_output_byte = dest->buffer;
  dest->manager.free_in_buffer = kOutputChunk;
}

boolean jpegEmptyBuffer(j_compress_ptr info) {
  auto* dest = reinterpret_cast<JpegDestination*>(info->dest);
  // The whole buffer is full when libjpeg calls this.
  dest->writer->write(dest->buffer, kOutputChunk);
  jpegInitDestination(info);
  return TRUE;
}

void jpegTermDestination(j_compress_ptr info) {
  auto* dest = reinterpret_cast<JpegDestination*>(info->dest);
  dest->writer->write(dest->buffer, kOutputChunk - dest->manager.free_in_buffer);
}

// Everything between setjmp and the jump is plain data, so a libjpeg error
// leaves no destructor skipped; the writer and destination belong to the
// caller.
bool writeJpeg(const QImage& image, const ExportEncoding& encoding, bool optimize, JpegDestination& dest,
               JpegCoefficients& coefficients, char* message, const std::function<void()>* rowsRead) {
  jpeg_compress_struct info;
  JpegError error;
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = jpegErrorExit;
  error.manager.emit_message = jpegSilence;
  error.message[0] = '\0';
  if (setjmp(error.jump) != 0) {
    jpeg_destroy_compress(&info);
    std::memcpy(message, error.message, sizeof error.message);
    return false;
  }
  jpeg_create_compress(&info);
  coefficients.install(&info);
  dest.manager.init_destination = jpegInitDestination;
  dest.manager.empty_output_buffer = jpegEmptyBuffer;
  dest.manager.term_destination = jpegTermDestination;
  info.dest = &dest.manager;

  info.image_width = JDIMENSION(image.width());
  info.image_height = JDIMENSION(image.height());
  // Format_ARGB32's memory order; libjpeg-turbo takes it as it lies.
  info.input_components = 4;
  info.in_color_space = JCS_EXT_BGRA;
  jpeg_set_defaults(&info);
  // Dots per inch always: GraphicsMagick's 72 when none is embedded, and 1
  // for a resolution of 0 (a photo that recorded none).
  info.density_unit = 1;
  info.X_density = UINT16(encoding.embedResolution ? std::max(encoding.dpiX, 1) : kDefaultJpegDpi);
  info.Y_density = UINT16(encoding.embedResolution ? std::max(encoding.dpiY, 1) : kDefaultJpegDpi);
  jpeg_set_quality(&info, encoding.quality, TRUE);
  info.optimize_coding = optimize ? TRUE : FALSE;
  if (encoding.quality >= kFullChromaQuality) {
    for (int i = 0; i < MAX_COMPONENTS; ++i) {
      info.comp_info[i].h_samp_factor = 1;
      info.comp_info[i].v_samp_factor = 1;
    }
  }
  jpeg_start_compress(&info, TRUE);

  const auto* icc = reinterpret_cast<const JOCTET*>(encoding.iccProfile.constData());
  const std::size_t iccLength = std::size_t(encoding.iccProfile.size());
  for (std::size_t at = 0; at < iccLength; at += kIccChunk) {
    const std::size_t length = std::min(iccLength - at, kIccChunk);
    JOCTET marker[14 + kIccChunk];
    std::memcpy(marker, "ICC_PROFILE", 12);
    marker[12] = JOCTET(at / kIccChunk + 1);
    marker[13] = JOCTET(iccLength / kIccChunk + 1);
    std::memcpy(marker + 14, icc + at, length);
    jpeg_write_marker(&info, kIccMarker, marker, unsigned(length + 14));
  }

  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(image.constScanLine(int(info.next_scanline)));
    jpeg_write_scanlines(&info, &row, 1);
  }
  // The optimised tables and the output come from the coefficients alone:
  // `image` is not read from here on.
  if (*rowsRead) (*rowsRead)();
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

int encodeJpeg(const QImage& image, const ExportEncoding& encoding, QIODevice& device,
               const std::function<void()>& rowsRead) {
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
  ChunkedWriter writer(device);
  const auto dest = std::make_unique<JpegDestination>();
  dest->writer = &writer;
  const auto coefficients = std::make_unique<JpegCoefficients>();
  if (!writeJpeg(image, encoding, optimize, *dest, *coefficients, message, &rowsRead)) {
    qDebug("JPEG encoding failed: %s", message);
    return kExportEncodeFailed;
  }
  return writer.flush() ? kExportEncoded : kExportEncodeFailed;
}

// ---- PNG ----------------------------------------------------------------

// GraphicsMagick filters rows adaptively from level 5 up (quality 55 and
// more), not below.
constexpr int kAdaptiveFilterLevel = 5;
constexpr double kCentimetresPerInch = 2.54;

void pngAppend(png_structp png, png_bytep data, png_size_t length) {
  static_cast<ChunkedWriter*>(png_get_io_ptr(png))->write(data, length);
}

void pngFlush(png_structp) {}

void pngError(png_structp png, png_const_charp message) {
  qDebug("PNG encoding failed: %s", message);
  png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

// As writeJpeg: only plain data between setjmp and a libpng error.
bool writePng(const QImage& image, const ExportEncoding& encoding, ChunkedWriter& writer) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return false;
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
  return true;
}

int encodePng(const QImage& image, const ExportEncoding& encoding, QIODevice& device) {
  if (!plainResolution(encoding)) return kExportNeedsMagick;
  ChunkedWriter writer(device);
  if (!writePng(image, encoding, writer)) return kExportEncodeFailed;
  return writer.flush() ? kExportEncoded : kExportEncodeFailed;
}

// ---- TIFF ---------------------------------------------------------------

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

}  // namespace

int encodeExportWithMagick(const QImage& image, const ExportEncoding& encoding, QByteArray& out, QSize& size) {
  initializeMagick();
  if (image.isNull() || image.format() != QImage::Format_ARGB32) return kExportEncodeFailed;
  try {
    // Format_ARGB32 lies in memory as B, G, R, A on this little-endian
    // platform, rows of exactly 4 x width bytes.
    Magick::Image magick(unsigned(image.width()), unsigned(image.height()), "BGRA", Magick::CharPixel,
                         image.constBits());
    if (encoding.maxSide > 0 && encoding.maxSide < std::max(image.width(), image.height())) {
      magick.scale(Magick::Geometry(unsigned(encoding.maxSide), unsigned(encoding.maxSide)));
    }
    switch (encoding.format) {
      case 2:
        magick.compressType(encoding.tiffLzw ? Magick::LZWCompression : Magick::NoCompression);
        magick.defineValue("tiff", "alpha", "unassociated");
        break;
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
    magick.magick(encoding.format == 2 ? "tiff" : encoding.format == 4 ? "jpg" : "png");
    Magick::Blob blob;
    magick.write(&blob);
    out = QByteArray(static_cast<const char*>(blob.data()), qsizetype(blob.length()));
    size = QSize(int(magick.columns()), int(magick.rows()));
    return kExportEncoded;
  } catch (const std::exception& e) {
    qDebug("export encoding failed: %s", e.what());
    return kExportEncodeFailed;
  }
}

int encodeExportDirect(const QImage& image, const ExportEncoding& encoding, QIODevice& device, QSize& size,
                       const std::function<void()>& rowsRead) {
  initializeMagick();
  if (image.isNull() || image.format() != QImage::Format_ARGB32) return kExportEncodeFailed;
  if (encoding.maxSide > 0 && encoding.maxSide < std::max(image.width(), image.height())) {
    return kExportNeedsMagick;
  }
  size = image.size();
  int result = kExportEncodeFailed;
  switch (encoding.format) {
    case 2: result = encodeTiff(image, encoding, device); break;
    case 3: result = encodePng(image, encoding, device); break;
    case 4: return encodeJpeg(image, encoding, device, rowsRead);
    default: return kExportEncodeFailed;
  }
  if (result != kExportNeedsMagick && rowsRead) rowsRead();
  return result;
}

int encodeExportDirect(const QImage& image, const ExportEncoding& encoding, QByteArray& out, QSize& size,
                       const std::function<void()>& rowsRead) {
  out.clear();
  QBuffer buffer(&out);
  buffer.open(QIODevice::ReadWrite);
  const int result = encodeExportDirect(image, encoding, buffer, size, rowsRead);
  buffer.close();
  if (result != kExportEncoded) out.clear();
  return result;
}

}  // namespace mtr::app
