#include "app/files/exportencoder.h"

#include <QBuffer>
#include <QDebug>
#include <QIODevice>

#include <Magick++.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include <sys/mman.h>

#include <jpeglib.h>
#include <jerror.h>
// The entropy coder's three methods, to put the banded coder in its place.
#include <jpegint.h>
#include <png.h>
#include <zlib.h>
#include <tiffio.h>

#include "app/files/imagefiles.h"
#include "imaging/core/thread.h"

namespace mtr::app {
namespace {

// Collects an encoder's small writes into large ones: a file is written
// unbuffered, and a library's every few kilobytes would each be a call.
// The first failed write is remembered and the rest are dropped.
class ChunkedWriter {
public:
  explicit ChunkedWriter(QIODevice& device, const JpegHeadSplice* splice = nullptr)
      : device_(device), buffer_(kChunk), splice_(splice) {}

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
    if (splice_ != nullptr && good_) {
      // The first chunk holds the file's segments up to its scan (a
      // profile and the tables are far smaller): they are replaced before
      // anything reaches the device.
      const JpegHeadSplice& splice = *splice_;
      splice_ = nullptr;
      const QByteArray prefix = QByteArray::fromRawData(buffer_.data(), qsizetype(used_));
      QByteArray head;
      qsizetype tailStart = 0;
      if (splice(prefix, head, tailStart) && tailStart >= 0 && tailStart <= qsizetype(used_)) {
        good_ = device_.write(head) == head.size();
        const qint64 tail = qint64(used_) - tailStart;
        if (good_ && tail > 0) good_ = device_.write(buffer_.data() + tailStart, tail) == tail;
        used_ = 0;
        return good_;
      }
      // Refused: the file is kept whole in memory for the caller instead,
      // and nothing reaches the device.
      refused_ = true;
    }
    if (refused_) {
      refusedBytes_.append(buffer_.data(), qsizetype(used_));
      used_ = 0;
      return good_;
    }
    if (used_ > 0 && good_) good_ = device_.write(buffer_.data(), qint64(used_)) == qint64(used_);
    used_ = 0;
    return good_;
  }

  bool good() const { return good_; }
  bool refused() const { return refused_; }
  QByteArray takeRefused() { return std::move(refusedBytes_); }

private:
  static constexpr std::size_t kChunk = std::size_t(1) << 20;
  QIODevice& device_;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
  bool good_ = true;
  const JpegHeadSplice* splice_ = nullptr;
  bool refused_ = false;
  QByteArray refusedBytes_;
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

// Where a picture's DCT coefficients lie: per component, libjpeg's virtual
// block arrays for a compressor of the whole picture (block rows padded to
// the component's sampling factors), each row a pointer into one WorkMemory.
struct CoefficientPlanes {
  struct Plane {
    int h = 1;
    int v = 1;
    JDIMENSION blocksPerRow = 0;
    JDIMENSION rows = 0;
    JBLOCKROW* rowPointers = nullptr;
  };
  int count = 0;
  int maxH = 1;
  int maxV = 1;
  JDIMENSION mcusPerRow = 0;
  JDIMENSION mcuRows = 0;
  Plane planes[MAX_COMPONENTS];
  WorkMemory memory;
  std::unique_ptr<JBLOCKROW[]> rowPointers;

  // The layout libjpeg gives a picture of this size in `info`'s sampling;
  // false without memory.
  bool layOut(const jpeg_compress_struct& info) {
    count = info.num_components;
    maxH = maxV = 1;
    for (int c = 0; c < count; ++c) {
      maxH = std::max(maxH, info.comp_info[c].h_samp_factor);
      maxV = std::max(maxV, info.comp_info[c].v_samp_factor);
    }
    const auto roundUp = [](std::size_t a, std::size_t b) { return (a + b - 1) / b; };
    mcusPerRow = JDIMENSION(roundUp(info.image_width, std::size_t(maxH) * DCTSIZE));
    mcuRows = JDIMENSION(roundUp(info.image_height, std::size_t(maxV) * DCTSIZE));
    std::size_t blocks = 0;
    std::size_t rowCount = 0;
    for (int c = 0; c < count; ++c) {
      Plane& plane = planes[c];
      plane.h = info.comp_info[c].h_samp_factor;
      plane.v = info.comp_info[c].v_samp_factor;
      const std::size_t across = roundUp(std::size_t(info.image_width) * plane.h, std::size_t(maxH) * DCTSIZE);
      const std::size_t down = roundUp(std::size_t(info.image_height) * plane.v, std::size_t(maxV) * DCTSIZE);
      plane.blocksPerRow = JDIMENSION(roundUp(across, plane.h) * plane.h);
      plane.rows = JDIMENSION(roundUp(down, plane.v) * plane.v);
      blocks += std::size_t(plane.blocksPerRow) * plane.rows;
      rowCount += plane.rows;
    }
    auto* memoryBlocks = static_cast<JBLOCK*>(memory.allocate(std::max<std::size_t>(1, blocks) * sizeof(JBLOCK)));
    rowPointers.reset(new (std::nothrow) JBLOCKROW[std::max<std::size_t>(1, rowCount)]);
    if (memoryBlocks == nullptr || !rowPointers) return false;
    JBLOCKROW* next = rowPointers.get();
    for (int c = 0; c < count; ++c) {
      Plane& plane = planes[c];
      plane.rowPointers = next;
      for (JDIMENSION row = 0; row < plane.rows; ++row) {
        *next++ = memoryBlocks;
        memoryBlocks += plane.blocksPerRow;
      }
    }
    return true;
  }
};

struct EntropyBits;

// libjpeg keeps every coefficient of the picture while it gathers the
// statistics of its optimised Huffman tables (a 24-megapixel picture: 144
// MB). Its memory manager's virtual block arrays are replaced by arrays in
// one WorkMemory, or by a band of the rows of CoefficientPlanes; everything
// else stays the library's own.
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
  // With planes, the arrays asked for are rows of them from the band's first
  // MCU row on, not memory of their own.
  const CoefficientPlanes* planes = nullptr;
  JDIMENSION firstMcuRow = 0;
  // The scan's entropy-coded bands, written in the library's output pass in
  // place of its own coding.
  const std::vector<EntropyBits>* scan = nullptr;
  void (*startPassOriginal)(j_compress_ptr, boolean) = nullptr;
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
    const int index = self->count;
    Array& array = self->arrays[self->count++];
    array.blocksPerRow = blocksPerRow;
    array.rows = rows;
    if (self->planes != nullptr) {
      // A band asks for its components' arrays in order, each as wide as the
      // whole picture's and reaching at most to its end.
      const CoefficientPlanes::Plane* plane = index < self->planes->count ? &self->planes->planes[index] : nullptr;
      const JDIMENSION offset = plane ? self->firstMcuRow * JDIMENSION(plane->v) : 0;
      if (plane == nullptr || blocksPerRow != plane->blocksPerRow || offset + rows > plane->rows) {
        info->err->msg_code = JERR_BAD_VIRTUAL_ACCESS;
        info->err->error_exit(info);
      }
      array.rowPointers = plane->rowPointers + offset;
    }
    return reinterpret_cast<jvirt_barray_ptr>(&array);
  }

  static void realize(j_common_ptr info) {
    JpegCoefficients* self = of(info);
    self->realizeOriginal(info);
    if (self->planes != nullptr) return;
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
    // A band's compressor is abandoned after its first pass, whose rows are
    // the picture's: it gives nothing back.
    if (self->planes != nullptr && !self->stored) return array->rowPointers + startRow;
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

  // The whole picture's arrays, for jpeg_write_coefficients.
  void presentWhole(const CoefficientPlanes& whole, jvirt_barray_ptr* out) {
    planes = &whole;
    firstMcuRow = 0;
    // The bands have stored every row: what is read now is the output pass.
    stored = true;
    count = whole.count;
    for (int c = 0; c < whole.count; ++c) {
      arrays[c].blocksPerRow = whole.planes[c].blocksPerRow;
      arrays[c].rows = whole.planes[c].rows;
      arrays[c].rowPointers = whole.planes[c].rowPointers;
      out[c] = reinterpret_cast<jvirt_barray_ptr>(&arrays[c]);
    }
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

// Errors end in a jump back to the caller's setjmp with the message kept;
// warnings are not shown.
void useJpegErrors(jpeg_compress_struct& info, JpegError& error) {
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = jpegErrorExit;
  error.manager.emit_message = jpegSilence;
  error.message[0] = '\0';
}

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

void writeInto(jpeg_compress_struct& info, JpegDestination& dest) {
  dest.manager.init_destination = jpegInitDestination;
  dest.manager.empty_output_buffer = jpegEmptyBuffer;
  dest.manager.term_destination = jpegTermDestination;
  info.dest = &dest.manager;
}

// A band's compressor writes only headers before it is abandoned: they go
// into a small buffer, over and over.
struct JpegDiscard {
  jpeg_destination_mgr manager;
  JOCTET buffer[4096];
};

void jpegDiscardInit(j_compress_ptr info) {
  auto* dest = reinterpret_cast<JpegDiscard*>(info->dest);
  dest->manager.next_output_byte = dest->buffer;
  dest->manager.free_in_buffer = sizeof dest->buffer;
}

boolean jpegDiscardEmpty(j_compress_ptr info) {
  jpegDiscardInit(info);
  return TRUE;
}

void jpegDiscardTerm(j_compress_ptr) {}

// The settings GraphicsMagick gives libjpeg, for the whole picture or a
// band of its rows.
void configureJpeg(jpeg_compress_struct& info, int width, int height, const ExportEncoding& encoding,
                   bool optimize) {
  info.image_width = JDIMENSION(width);
  info.image_height = JDIMENSION(height);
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
}

void writeIccMarkers(jpeg_compress_struct& info, const QByteArray& profile) {
  const auto* icc = reinterpret_cast<const JOCTET*>(profile.constData());
  const std::size_t iccLength = std::size_t(profile.size());
  for (std::size_t at = 0; at < iccLength; at += kIccChunk) {
    const std::size_t length = std::min(iccLength - at, kIccChunk);
    JOCTET marker[14 + kIccChunk];
    std::memcpy(marker, "ICC_PROFILE", 12);
    marker[12] = JOCTET(at / kIccChunk + 1);
    marker[13] = JOCTET(iccLength / kIccChunk + 1);
    std::memcpy(marker + 14, icc + at, length);
    jpeg_write_marker(&info, kIccMarker, marker, unsigned(length + 14));
  }
}

// Everything between setjmp and the jump is plain data, so a libjpeg error
// leaves no destructor skipped; the writer and destination belong to the
// caller.
bool writeJpeg(const QImage& image, const ExportEncoding& encoding, bool optimize, JpegDestination& dest,
               JpegCoefficients& coefficients, char* message, const std::function<void()>* rowsRead) {
  jpeg_compress_struct info;
  JpegError error;
  useJpegErrors(info, error);
  if (setjmp(error.jump) != 0) {
    jpeg_destroy_compress(&info);
    std::memcpy(message, error.message, sizeof error.message);
    return false;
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
  if (*rowsRead) (*rowsRead)();
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

// ---- JPEG in bands --------------------------------------------------------
//
// With optimised tables most of an encode is its first pass: colour
// conversion, subsampling, DCT and quantisation of every block, which
// depends on nothing but the block's own pixels. A band of whole MCU rows,
// given to a compressor of its own, therefore yields exactly the
// coefficients the whole picture's compressor would make for those rows.
// The bands run on the workers and leave their coefficients in one set of
// planes, counting their Huffman symbols as they go; the counts are summed
// and the tables made from them as libjpeg makes them. The scan is then
// coded in the same bands on the workers, each band shifted to the bit it
// starts at and stuffed, and libjpeg's output pass over the planes
// (jpeg_write_coefficients) writes the headers with the bands' bytes in
// place of its own coding: the same bytes as a single compressor writes.

}  // namespace
}  // namespace mtr::app

// libjpeg's optimal-table builder: exported by the library, declared only in
// its private headers.
extern "C" void jpeg_gen_optimal_table(j_compress_ptr cinfo, JHUFF_TBL* htbl, long freq[]);

namespace mtr::app {
namespace {

// The coefficients' zig-zag order, in which run lengths are counted.
constexpr int kZigZag[DCTSIZE2] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
// The largest magnitude category of a quantised coefficient (8-bit samples).
constexpr int kMaxCoefficientBits = 10;

// Symbol frequencies of every Huffman table, as libjpeg counts them.
struct HuffmanCounts {
  long dc[NUM_HUFF_TBLS][257];
  long ac[NUM_HUFF_TBLS][257];
  bool valid = true;

  HuffmanCounts() { std::memset(this, 0, offsetof(HuffmanCounts, valid)); }

  void add(const HuffmanCounts& other) {
    for (int t = 0; t < NUM_HUFF_TBLS; ++t) {
      for (int i = 0; i < 257; ++i) {
        dc[t][i] += other.dc[t][i];
        ac[t][i] += other.ac[t][i];
      }
    }
    valid = valid && other.valid;
  }

  // The number of bits of a magnitude: 0 for 0.
  static int bitLength(unsigned magnitude) { return magnitude == 0 ? 0 : 32 - __builtin_clz(magnitude); }

  void count(const JCOEF* block, int lastDc, long* dcCounts, long* acCounts) {
    const int dcBits = bitLength(unsigned(std::abs(int(block[0]) - lastDc)));
    if (dcBits > kMaxCoefficientBits + 1) valid = false;
    ++dcCounts[std::min(dcBits, kMaxCoefficientBits + 1)];
    // The nonzero coefficients in zig-zag order, one bit each.
    std::uint64_t nonzero = 0;
    for (int k = 1; k < DCTSIZE2; ++k) nonzero |= std::uint64_t(block[kZigZag[k]] != 0) << k;
    int last = 0;
    while (nonzero != 0) {
      const int k = __builtin_ctzll(nonzero);
      nonzero &= nonzero - 1;
      int run = k - last - 1;
      last = k;
      for (; run > 15; run -= 16) ++acCounts[0xF0];
      const int bits = bitLength(unsigned(std::abs(int(block[kZigZag[k]]))));
      if (bits > kMaxCoefficientBits) valid = false;
      ++acCounts[(run << 4) + std::min(bits, kMaxCoefficientBits)];
    }
    if (last < DCTSIZE2 - 1) ++acCounts[0];
  }
};

// Counts the symbols of MCU rows [first, end) in the order the scan codes
// them, each component's DC difference taken from the block before it in
// that order.
void gatherCounts(const jpeg_compress_struct& info, const CoefficientPlanes& planes, JDIMENSION first,
                  JDIMENSION end, HuffmanCounts& counts) {
  // The first block of each component is counted against 0 here: the band
  // before may still be under way. countSeam puts that right afterwards.
  int lastDc[MAX_COMPONENTS] = {};
  for (JDIMENSION mcuRow = first; mcuRow < end; ++mcuRow) {
    for (JDIMENSION mcu = 0; mcu < planes.mcusPerRow; ++mcu) {
      for (int c = 0; c < planes.count; ++c) {
        const CoefficientPlanes::Plane& plane = planes.planes[c];
        long* dcCounts = counts.dc[info.comp_info[c].dc_tbl_no];
        long* acCounts = counts.ac[info.comp_info[c].ac_tbl_no];
        for (int v = 0; v < plane.v; ++v) {
          const JBLOCKROW row = plane.rowPointers[mcuRow * plane.v + v] + mcu * plane.h;
          for (int h = 0; h < plane.h; ++h) {
            counts.count(row[h], lastDc[c], dcCounts, acCounts);
            lastDc[c] = row[h][0];
          }
        }
      }
    }
  }
}

// The first blocks of the band from MCU row `first` on, counted against 0
// by gatherCounts, counted again against the last blocks of the band before.
void countSeam(const jpeg_compress_struct& info, const CoefficientPlanes& planes, JDIMENSION first,
               HuffmanCounts& counts) {
  for (int c = 0; c < planes.count; ++c) {
    const CoefficientPlanes::Plane& plane = planes.planes[c];
    const int firstDc = plane.rowPointers[first * plane.v][0][0];
    const int lastDc = plane.rowPointers[first * plane.v - 1][plane.blocksPerRow - 1][0];
    long* dcCounts = counts.dc[info.comp_info[c].dc_tbl_no];
    const int wrong = HuffmanCounts::bitLength(unsigned(std::abs(firstDc)));
    const int right = HuffmanCounts::bitLength(unsigned(std::abs(firstDc - lastDc)));
    if (right > kMaxCoefficientBits + 1) counts.valid = false;
    --dcCounts[std::min(wrong, kMaxCoefficientBits + 1)];
    ++dcCounts[std::min(right, kMaxCoefficientBits + 1)];
  }
}

struct JpegBand {
  JDIMENSION firstMcuRow = 0;
  JDIMENSION endMcuRow = 0;
  bool done = false;
  char message[JMSG_LENGTH_MAX] = {};
  HuffmanCounts counts;
};

// A Huffman table as a code and its length for each symbol, derived from
// its counts of codes per length and its symbols as libjpeg derives them.
struct HuffmanCodes {
  unsigned code[256] = {};
  unsigned char length[256] = {};

  explicit HuffmanCodes(const JHUFF_TBL& table) {
    unsigned char sizes[257] = {};
    unsigned codes[257] = {};
    int count = 0;
    for (int bits = 1; bits <= 16; ++bits) {
      for (int i = 0; i < table.bits[bits] && count < 256; ++i) sizes[count++] = static_cast<unsigned char>(bits);
    }
    unsigned next = 0;
    int size = sizes[0];
    for (int p = 0; sizes[p] != 0;) {
      while (sizes[p] == size) codes[p++] = next++;
      next <<= 1;
      ++size;
    }
    for (int p = 0; p < count; ++p) {
      code[table.huffval[p]] = codes[p];
      length[table.huffval[p]] = sizes[p];
    }
  }
};

// The entropy-coded bits of a band of MCU rows, before byte stuffing: whole
// bytes, and fewer than 32 bits left over.
struct EntropyBits {
  std::vector<unsigned char> bytes;
  std::uint64_t pending = 0;
  int pendingBits = 0;
  // Made on the workers once every band's length is known (prepare): the
  // whole bytes of the scan that lie in this band, shifted to where they
  // fall and stuffed; the band's first bits, which finish the byte the band
  // before began, and its last, which begin the next one's.
  bool prepared = false;
  std::vector<unsigned char> stuffed;
  int headBits = 0;
  unsigned headValue = 0;
  int tailBits = 0;
  unsigned tailValue = 0;

  std::int64_t bitLength() const { return std::int64_t(bytes.size()) * 8 + pendingBits; }

  // `carryBits`: how many bits of an unfinished byte stand before the band
  // in the scan.
  void prepare(int carryBits) {
    const std::int64_t length = bitLength();
    const int head = (8 - carryBits) % 8;
    if (length < head + 8) return;  // written bit by bit
    // The leftover bits go into the bytes, the last one filled from the top.
    for (; pendingBits >= 8; pendingBits -= 8) bytes.push_back(static_cast<unsigned char>(pending >> (pendingBits - 8)));
    if (pendingBits > 0) bytes.push_back(static_cast<unsigned char>(pending << (8 - pendingBits)));
    pending = 0;
    pendingBits = 0;
    headBits = head;
    headValue = head == 0 ? 0 : unsigned(bytes[0]) >> (8 - head);
    const std::size_t whole = std::size_t((length - head) / 8);
    stuffed.reserve(whole + whole / 128 + 16);
    for (std::size_t j = 0; j < whole; ++j) {
      const unsigned char byte =
          head == 0 ? bytes[j] : static_cast<unsigned char>((bytes[j] << head) | (bytes[j + 1] >> (8 - head)));
      stuffed.push_back(byte);
      if (byte == 0xFF) stuffed.push_back(0);
    }
    tailBits = int((length - head) % 8);
    if (tailBits > 0) {
      const std::size_t at = std::size_t(head) + whole * 8;
      const unsigned two = (unsigned(bytes[at / 8]) << 8) | (at / 8 + 1 < bytes.size() ? bytes[at / 8 + 1] : 0u);
      tailValue = (two >> (16 - int(at % 8) - tailBits)) & ((1u << tailBits) - 1);
    }
    std::vector<unsigned char>().swap(bytes);
    prepared = true;
  }

  void put(unsigned value, int bits) {
    pending = (pending << bits) | (value & ((1u << bits) - 1));
    pendingBits += bits;
    if (pendingBits >= 32) {
      pendingBits -= 32;
      const auto word = std::uint32_t(pending >> pendingBits);
      if (bytes.capacity() - bytes.size() < 4) bytes.reserve(bytes.capacity() * 2 + 4);
      bytes.push_back(static_cast<unsigned char>(word >> 24));
      bytes.push_back(static_cast<unsigned char>(word >> 16));
      bytes.push_back(static_cast<unsigned char>(word >> 8));
      bytes.push_back(static_cast<unsigned char>(word));
      pending &= (std::uint64_t(1) << pendingBits) - 1;
    }
  }

  // One block as libjpeg's sequential Huffman coder codes it.
  void code(const JCOEF* block, int lastDc, const HuffmanCodes& dc, const HuffmanCodes& ac) {
    int difference = int(block[0]) - lastDc;
    const int dcBits = HuffmanCounts::bitLength(unsigned(std::abs(difference)));
    if (difference < 0) --difference;
    put(dc.code[dcBits], dc.length[dcBits]);
    if (dcBits != 0) put(unsigned(difference), dcBits);
    std::uint64_t nonzero = 0;
    for (int k = 1; k < DCTSIZE2; ++k) nonzero |= std::uint64_t(block[kZigZag[k]] != 0) << k;
    int last = 0;
    while (nonzero != 0) {
      const int k = __builtin_ctzll(nonzero);
      nonzero &= nonzero - 1;
      int run = k - last - 1;
      last = k;
      for (; run > 15; run -= 16) put(ac.code[0xF0], ac.length[0xF0]);
      int value = block[kZigZag[k]];
      const int bits = HuffmanCounts::bitLength(unsigned(std::abs(value)));
      if (value < 0) --value;
      const int symbol = (run << 4) + bits;
      put(ac.code[symbol], ac.length[symbol]);
      put(unsigned(value), bits);
    }
    if (last < DCTSIZE2 - 1) put(ac.code[0], ac.length[0]);
  }
};

// Codes MCU rows [first, end) as gatherCounts counts them.
void codeBand(const jpeg_compress_struct& info, const CoefficientPlanes& planes, const HuffmanCodes* const* dcCodes,
              const HuffmanCodes* const* acCodes, JDIMENSION first, JDIMENSION end, EntropyBits& out) {
  // Coded into a local record and moved out at the end: the bands' records
  // lie side by side, and their bit counters written on every symbol would
  // share cache lines between the workers.
  EntropyBits bits;
  int lastDc[MAX_COMPONENTS] = {};
  std::size_t blocks = 0;
  for (int c = 0; c < planes.count; ++c) {
    const CoefficientPlanes::Plane& plane = planes.planes[c];
    if (first > 0) lastDc[c] = plane.rowPointers[first * plane.v - 1][plane.blocksPerRow - 1][0];
    blocks += std::size_t(end - first) * plane.v * plane.blocksPerRow;
  }
  // A grainy photo at the highest quality codes to about 60 bytes a block.
  bits.bytes.reserve(blocks * 64);
  for (JDIMENSION mcuRow = first; mcuRow < end; ++mcuRow) {
    for (JDIMENSION mcu = 0; mcu < planes.mcusPerRow; ++mcu) {
      for (int c = 0; c < planes.count; ++c) {
        const CoefficientPlanes::Plane& plane = planes.planes[c];
        const HuffmanCodes& dc = *dcCodes[info.comp_info[c].dc_tbl_no];
        const HuffmanCodes& ac = *acCodes[info.comp_info[c].ac_tbl_no];
        for (int v = 0; v < plane.v; ++v) {
          const JBLOCKROW row = plane.rowPointers[mcuRow * plane.v + v] + mcu * plane.h;
          for (int h = 0; h < plane.h; ++h) {
            bits.code(row[h], lastDc[c], dc, ac);
            lastDc[c] = row[h][0];
          }
        }
      }
    }
  }
  out = std::move(bits);
}

// The library's output pass with the bands' bits in place of its own coding:
// MCUs are passed over, and the pass's end writes the bands one after the
// other, each 0xFF followed by 0x00 and the last byte filled with ones, as
// the library's coder ends a scan.
boolean skipMcu(j_compress_ptr, JBLOCKROW*) { return TRUE; }

void writeBandedScan(j_compress_ptr info) {
  const auto* self = static_cast<JpegCoefficients*>(info->client_data);
  jpeg_destination_mgr* dest = info->dest;
  const auto put = [&](unsigned char byte) {
    *dest->next_output_byte++ = byte;
    if (--dest->free_in_buffer == 0 && !dest->empty_output_buffer(info)) {
      info->err->msg_code = JERR_CANT_SUSPEND;
      info->err->error_exit(reinterpret_cast<j_common_ptr>(info));
    }
  };
  const auto putStuffed = [&](unsigned char byte) {
    put(byte);
    if (byte == 0xFF) put(0);
  };
  std::uint32_t carry = 0;  // fewer than 8 bits not yet written
  int carryBits = 0;
  const auto putBits = [&](std::uint64_t value, int bits) {
    while (bits > 0) {
      const int take = std::min(bits, 8);
      bits -= take;
      carry = (carry << take) | std::uint32_t((value >> bits) & ((1u << take) - 1));
      carryBits += take;
      if (carryBits >= 8) {
        carryBits -= 8;
        putStuffed(static_cast<unsigned char>(carry >> carryBits));
        carry &= (1u << carryBits) - 1;
      }
    }
  };
  const auto putAll = [&](const unsigned char* data, std::size_t length) {
    while (length > 0) {
      const std::size_t n = std::min(length, dest->free_in_buffer);
      std::memcpy(dest->next_output_byte, data, n);
      dest->next_output_byte += n;
      dest->free_in_buffer -= n;
      data += n;
      length -= n;
      if (dest->free_in_buffer == 0 && !dest->empty_output_buffer(info)) {
        info->err->msg_code = JERR_CANT_SUSPEND;
        info->err->error_exit(reinterpret_cast<j_common_ptr>(info));
      }
    }
  };
  for (const EntropyBits& band : *self->scan) {
    if (band.prepared) {
      putBits(band.headValue, band.headBits);
      putAll(band.stuffed.data(), band.stuffed.size());
      putBits(band.tailValue, band.tailBits);
      continue;
    }
    if (carryBits == 0) {
      for (const unsigned char byte : band.bytes) putStuffed(byte);
    } else {
      for (const unsigned char byte : band.bytes) {
        carry = (carry << 8) | byte;
        putStuffed(static_cast<unsigned char>(carry >> carryBits));
        carry &= (1u << carryBits) - 1;
      }
    }
    putBits(band.pending, band.pendingBits);
  }
  if (carryBits > 0) putStuffed(static_cast<unsigned char>((carry << (8 - carryBits)) | (0xFFu >> carryBits)));
}

void startBandedScan(j_compress_ptr info, boolean gatherStatistics) {
  const auto* self = static_cast<JpegCoefficients*>(info->client_data);
  self->startPassOriginal(info, gatherStatistics);
  info->entropy->encode_mcu = skipMcu;
  info->entropy->finish_pass = writeBandedScan;
}

// Runs a compressor over the band's rows up to the end of its first pass,
// which leaves the band's coefficients in the planes, and abandons it.
void compressBand(const QImage& image, const ExportEncoding& encoding, const CoefficientPlanes& planes,
                  JpegBand& band) {
  const int rowsPerMcu = planes.maxV * DCTSIZE;
  const int top = int(band.firstMcuRow) * rowsPerMcu;
  const int bottom = std::min(image.height(), int(band.endMcuRow) * rowsPerMcu);
  jpeg_compress_struct info;
  JpegError error;
  JpegDiscard discard;
  JpegCoefficients coefficients;
  coefficients.planes = &planes;
  coefficients.firstMcuRow = band.firstMcuRow;
  useJpegErrors(info, error);
  if (setjmp(error.jump) != 0) {
    jpeg_destroy_compress(&info);
    std::memcpy(band.message, error.message, sizeof error.message);
    return;
  }
  jpeg_create_compress(&info);
  coefficients.install(&info);
  discard.manager.init_destination = jpegDiscardInit;
  discard.manager.empty_output_buffer = jpegDiscardEmpty;
  discard.manager.term_destination = jpegDiscardTerm;
  info.dest = &discard.manager;
  // Optimised coding keeps the whole coefficient buffer: the planes.
  configureJpeg(info, image.width(), bottom - top, encoding, true);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(image.constScanLine(top + int(info.next_scanline)));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_destroy_compress(&info);
  band.done = true;
}

// The banded encode; false with `message` on a libjpeg error or without
// memory. `info` is set up to the destination, as for writeJpeg.
bool writeJpegInBands(const QImage& image, const ExportEncoding& encoding, JpegDestination& dest,
                      JpegCoefficients& coefficients, CoefficientPlanes& planes, char* message,
                      const std::function<void()>& rowsRead) {
  jpeg_compress_struct info;
  JpegError error;
  useJpegErrors(info, error);
  if (setjmp(error.jump) != 0) {
    jpeg_destroy_compress(&info);
    std::memcpy(message, error.message, sizeof error.message);
    return false;
  }
  jpeg_create_compress(&info);
  coefficients.install(&info);
  writeInto(info, dest);
  configureJpeg(info, image.width(), image.height(), encoding, true);
  if (!planes.layOut(info)) {
    info.err->msg_code = JERR_OUT_OF_MEMORY;
    info.err->error_exit(reinterpret_cast<j_common_ptr>(&info));
  }

  const int bandCount = int(std::min<JDIMENSION>(planes.mcuRows, JDIMENSION(orv::image::workerCount())));
  std::vector<JpegBand> bands(std::size_t(std::max(1, bandCount)));
  for (std::size_t b = 0; b < bands.size(); ++b) {
    bands[b].firstMcuRow = JDIMENSION(std::size_t(planes.mcuRows) * b / bands.size());
    bands[b].endMcuRow = JDIMENSION(std::size_t(planes.mcuRows) * (b + 1) / bands.size());
  }
  orv::image::ThreadedForLoop_SE(int(bands.size()), int(bands.size()), [&](int begin, int end) {
    for (int b = begin; b < end; ++b) {
      JpegBand& band = bands[std::size_t(b)];
      compressBand(image, encoding, planes, band);
      if (!band.done) continue;
      // Counted at once, while the band's coefficients are fresh, into a
      // local record copied out once (the bands' records lie side by side).
      HuffmanCounts counts;
      gatherCounts(info, planes, band.firstMcuRow, band.endMcuRow, counts);
      band.counts = counts;
    }
  });
  for (const JpegBand& band : bands) {
    if (!band.done) {
      std::memcpy(message, band.message, sizeof band.message);
      jpeg_destroy_compress(&info);
      return false;
    }
  }
  // The tables and the output come from the coefficients alone: `image` is
  // not read from here on.
  if (rowsRead) rowsRead();
  for (std::size_t b = 1; b < bands.size(); ++b) countSeam(info, planes, bands[b].firstMcuRow, bands[b].counts);
  HuffmanCounts total;
  for (const JpegBand& band : bands) total.add(band.counts);
  if (!total.valid) {
    info.err->msg_code = JERR_BAD_DCT_COEF;
    info.err->error_exit(reinterpret_cast<j_common_ptr>(&info));
  }
  // Only the tables the scan uses are made anew, as libjpeg's gathering pass
  // makes them.
  bool dcDone[NUM_HUFF_TBLS] = {};
  bool acDone[NUM_HUFF_TBLS] = {};
  for (int c = 0; c < info.num_components; ++c) {
    const int dcTable = info.comp_info[c].dc_tbl_no;
    const int acTable = info.comp_info[c].ac_tbl_no;
    if (!dcDone[dcTable]) {
      if (info.dc_huff_tbl_ptrs[dcTable] == nullptr) {
        info.dc_huff_tbl_ptrs[dcTable] = jpeg_alloc_huff_table(reinterpret_cast<j_common_ptr>(&info));
      }
      jpeg_gen_optimal_table(&info, info.dc_huff_tbl_ptrs[dcTable], total.dc[dcTable]);
      dcDone[dcTable] = true;
    }
    if (!acDone[acTable]) {
      if (info.ac_huff_tbl_ptrs[acTable] == nullptr) {
        info.ac_huff_tbl_ptrs[acTable] = jpeg_alloc_huff_table(reinterpret_cast<j_common_ptr>(&info));
      }
      jpeg_gen_optimal_table(&info, info.ac_huff_tbl_ptrs[acTable], total.ac[acTable]);
      acDone[acTable] = true;
    }
  }
  // The bands are coded with those tables on the workers too; the library's
  // output pass writes the headers and the bands' bits one after the other.
  std::unique_ptr<HuffmanCodes> codes[2][NUM_HUFF_TBLS];
  const HuffmanCodes* dcCodes[NUM_HUFF_TBLS] = {};
  const HuffmanCodes* acCodes[NUM_HUFF_TBLS] = {};
  for (int t = 0; t < NUM_HUFF_TBLS; ++t) {
    if (dcDone[t]) dcCodes[t] = (codes[0][t] = std::make_unique<HuffmanCodes>(*info.dc_huff_tbl_ptrs[t])).get();
    if (acDone[t]) acCodes[t] = (codes[1][t] = std::make_unique<HuffmanCodes>(*info.ac_huff_tbl_ptrs[t])).get();
  }
  std::vector<EntropyBits> scan(bands.size());
  orv::image::ThreadedForLoop_SE(int(bands.size()), int(bands.size()), [&](int begin, int end) {
    for (int b = begin; b < end; ++b) {
      const JpegBand& band = bands[std::size_t(b)];
      codeBand(info, planes, dcCodes, acCodes, band.firstMcuRow, band.endMcuRow, scan[std::size_t(b)]);
    }
  });
  // Where each band starts in the scan is known now: the bands shift and
  // stuff their bytes on the workers, leaving only their seams to the pass.
  std::vector<int> carryBits(scan.size(), 0);
  for (std::size_t b = 1; b < scan.size(); ++b) {
    carryBits[b] = int((carryBits[b - 1] + scan[b - 1].bitLength()) % 8);
  }
  orv::image::ThreadedForLoop_SE(int(scan.size()), int(scan.size()), [&](int begin, int end) {
    for (int b = begin; b < end; ++b) scan[std::size_t(b)].prepare(carryBits[std::size_t(b)]);
  });
  info.optimize_coding = FALSE;
  jvirt_barray_ptr arrays[MAX_COMPONENTS] = {};
  coefficients.presentWhole(planes, arrays);
  jpeg_write_coefficients(&info, arrays);
  coefficients.scan = &scan;
  coefficients.startPassOriginal = info.entropy->start_pass;
  info.entropy->start_pass = startBandedScan;
  writeIccMarkers(info, encoding.iccProfile);
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

int encodeJpeg(const QImage& image, const ExportEncoding& encoding, QIODevice& device,
               const std::function<void()>& rowsRead, const JpegHeadSplice* splice = nullptr,
               QByteArray* refusedFile = nullptr) {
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
  // on the workers.
  const bool written = optimize ? writeJpegInBands(image, encoding, *dest, *coefficients,
                                                   *std::make_unique<CoefficientPlanes>(), message, rowsRead)
                                : writeJpeg(image, encoding, false, *dest, *coefficients, message, &rowsRead);
  if (!written) {
    qDebug("JPEG encoding failed: %s", message);
    return kExportEncodeFailed;
  }
  if (!writer.flush()) return kExportEncodeFailed;
  if (!writer.refused()) return kExportEncoded;
  if (refusedFile != nullptr) *refusedFile = writer.takeRefused();
  return kExportHeadRefused;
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

int encodeJpegWithHead(const QImage& image, const ExportEncoding& encoding, QIODevice& device,
                       const JpegHeadSplice& splice, const std::function<void()>& rowsRead,
                       QByteArray* refusedFile) {
  initializeMagick();
  if (image.isNull() || image.format() != QImage::Format_ARGB32 || encoding.format != 4) return kExportEncodeFailed;
  if (encoding.maxSide > 0 && encoding.maxSide < std::max(image.width(), image.height())) {
    return kExportNeedsMagick;
  }
  return encodeJpeg(image, encoding, device, rowsRead, &splice, refusedFile);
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
