#pragma once

// Where a JPEG export keeps its DCT coefficients: memory of its own in place
// of libjpeg's virtual block arrays.

#include <cstddef>
#include <cstdio>
#include <memory>
#include <vector>

#include <jpeglib.h>

namespace mtr::app::exportcoders {

struct EntropyBits;

// A block of memory for one export's working arrays, from the image
// library's pixel memory: a batch's next photo takes the same block again
// instead of a fresh mapping whose every page is faulted in and zeroed, and
// the block counts with the pictures in what the library keeps.
class WorkMemory {
public:
  WorkMemory() = default;
  ~WorkMemory() { release(); }
  WorkMemory(const WorkMemory&) = delete;
  WorkMemory& operator=(const WorkMemory&) = delete;

  // Zeroed memory of `bytes` bytes, or null.
  void* allocate(std::size_t bytes);
  void release();

private:
  unsigned char* data_ = nullptr;
  std::size_t bytes_ = 0;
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
  bool layOut(const jpeg_compress_struct& info);
};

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
    void releaseBefore(JDIMENSION row, j_common_ptr info);
  };
  static constexpr int kMaxArrays = MAX_COMPONENTS;
  Array arrays[kMaxArrays];
  int count = 0;
  bool stored = false;      // the first pass has stored the last rows
  bool outputPass = false;  // reading again from the top, after that
  WorkMemory memory;
  std::unique_ptr<JBLOCKROW[]> rowPointers;
  std::unique_ptr<JBLOCK[]> zeroRow;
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

  // Takes over the compressor's virtual block arrays.
  void install(j_compress_ptr info);
  // The whole picture's arrays, laid out as `whole`'s, for
  // jpeg_write_coefficients when the scan is coded already and the output
  // pass passes over every block: each row is one row of zero blocks, so
  // the coefficients' own memory may be gone. False without memory.
  bool presentPassedOver(const CoefficientPlanes& whole, jvirt_barray_ptr* out);

private:
  Array* own(jvirt_barray_ptr array) {
    auto* candidate = reinterpret_cast<Array*>(array);
    return candidate >= arrays && candidate < arrays + count ? candidate : nullptr;
  }

  static jvirt_barray_ptr request(j_common_ptr info, int pool, boolean preZero, JDIMENSION blocksPerRow,
                                  JDIMENSION rows, JDIMENSION maxAccess);
  static void realize(j_common_ptr info);
  static JBLOCKARRAY access(j_common_ptr info, jvirt_barray_ptr pointer, JDIMENSION startRow, JDIMENSION rows,
                            boolean writable);
};

}  // namespace mtr::app::exportcoders
