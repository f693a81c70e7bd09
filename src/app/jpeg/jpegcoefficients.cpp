/*
 * Replaces three methods of libjpeg's memory manager so that a compressor's coefficient blocks lie
 * in one block of memory per export, or in planes laid out beforehand. The library first asks for
 * arrays, then has them realized, then accesses their rows; the handle it gets is the address of
 * an Array entry, by which later calls tell these arrays from the library's own. The compressor's
 * client_data leads each replaced method back to its state. During the output pass of a single
 * scan, rows already read are given back to the system.
 */
#include "app/jpeg/jpegcoefficients.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include <sys/mman.h>

#include <jerror.h>

#include "imaging/core/ovimage8.h"

namespace mtr::app::exportcoders {

// The spare 64 bytes leave room to move the start up to an aligned address. Any block held before
// is released first, so pointers into it end here.
void* WorkMemory::allocate(std::size_t bytes) {
  release();
  // libjpeg's memory manager aligns the arrays it makes for its SIMD code;
  // these are aligned at least as far, also when a small picture's come
  // from the heap.
  constexpr std::size_t kAlignment = 64;
  bytes = std::max<std::size_t>(1, bytes) + kAlignment;
  try {
    data_ = orv::image::allocatePixelMemory(bytes, true);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  // Set only once the allocation succeeded; after a failure both fields stay at null and zero, as
  // release left them.
  bytes_ = bytes;
  // With an address 16 bytes past a multiple of 64 this adds 48; the outer remainder turns a shift
  // of 64 into 0 where the address is aligned already. data_ keeps the unshifted address, which
  // release needs.
  return data_ + (kAlignment - reinterpret_cast<std::uintptr_t>(data_) % kAlignment) % kAlignment;
}

void WorkMemory::release() {
  orv::image::releasePixelMemory(data_, bytes_);
  data_ = nullptr;
  bytes_ = 0;
}

// For 100 x 50 pixels in 4:2:0, MCUs are 16 pixels square: 7 across, 4 down. Luma needs 13 x 7
// blocks, padded to 14 x 8 by its factors of 2; each chroma plane has 7 x 4.
bool CoefficientPlanes::layOut(const jpeg_compress_struct& info) {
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
  // The planes' row pointers are not set yet at this point, so after false the layout must not be
  // used.
  if (memoryBlocks == nullptr || !rowPointers) return false;
  // The components follow each other without a gap, in both the row pointers and the blocks, so
  // the two totals above are exactly what these loops use up.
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

void JpegCoefficients::Array::releaseBefore(JDIMENSION row, j_common_ptr info) {
  // Row 0 has nothing above it, and an array without rows has no first pointer to read below.
  if (info->is_decompressor || row == 0 || rows == 0) return;
  const auto* compress = reinterpret_cast<j_compress_ptr>(info);
  // Several scans, or a progressive file, read the rows again from the top, so their contents must
  // stay.
  if (compress->num_scans != 1 || compress->progressive_mode) return;
  constexpr std::uintptr_t kPage = std::uintptr_t(2) << 20;
  auto* base = reinterpret_cast<char*>(rowPointers[0]);
  // The start is rounded up and the end down, so a page shared with a neighbouring array or with
  // the current row is left alone. With the array at 3 MiB and the row at 9 MiB, the range is 4 to
  // 8 MiB and `released` becomes 5 MiB; the next call then begins at 8 MiB.
  const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(base) + released + kPage - 1) & ~(kPage - 1);
  const std::uintptr_t to = reinterpret_cast<std::uintptr_t>(rowPointers[row]) & ~(kPage - 1);
  // Also the way out for the arrays of presentPassedOver: all their rows share one address, so the
  // range is empty.
  if (to <= from) return;
  madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
  released = to - reinterpret_cast<std::uintptr_t>(base);
}

// Hands out the next free Array entry as the handle. Without planes its rows get their memory only
// in realize; with planes they point into the picture's at once.
jvirt_barray_ptr JpegCoefficients::request(j_common_ptr info, int pool, boolean preZero, JDIMENSION blocksPerRow,
                                           JDIMENSION rows, JDIMENSION maxAccess) {
  JpegCoefficients* self = of(info);
  if (self->count == kMaxArrays) {
    // Handles made here are the library's own, and realize and access pass them on to it.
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
    // A band starting at MCU row 10 begins at block row 20 in a component with a vertical factor
    // of 2, and at row 10 in one with a factor of 1.
    const JDIMENSION offset = plane ? self->firstMcuRow * JDIMENSION(plane->v) : 0;
    if (plane == nullptr || blocksPerRow != plane->blocksPerRow || offset + rows > plane->rows) {
      info->err->msg_code = JERR_BAD_VIRTUAL_ACCESS;
      // error_exit must not return: the lines below use `plane` without another test.
      info->err->error_exit(info);
    }
    array.rowPointers = plane->rowPointers + offset;
  }
  return reinterpret_cast<jvirt_barray_ptr>(&array);
}

// Gives all the requested arrays their rows in one allocation, once their sizes are known.
void JpegCoefficients::realize(j_common_ptr info) {
  JpegCoefficients* self = of(info);
  // The library still has to realize the arrays it keeps itself, such as those requested beyond
  // kMaxArrays.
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
    // Reported through the library's error manager, since this method has no result by which to
    // tell of a failure.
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

// Rows are always in memory, so an access is only a bounds check and a pointer; the rest works out
// which pass is running, to know when rows may be given back.
JBLOCKARRAY JpegCoefficients::access(j_common_ptr info, jvirt_barray_ptr pointer, JDIMENSION startRow,
                                     JDIMENSION rows, boolean writable) {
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
  // In an array of 8 rows, a writable access to rows 6 and 7 marks the storing as done. The first
  // pass's own read of those rows starts at 6 and so does not count as the output pass; only a
  // read from row 0 does.
  if (writable && startRow + rows == array->rows) self->stored = true;
  if (!writable && self->stored && startRow == 0) self->outputPass = true;
  if (!writable && self->outputPass) array->releaseBefore(startRow, info);
  return array->rowPointers + startRow;
}

// Call once per compressor, after it is created and before it requests arrays: a second call would
// save these replacements as the originals, and they would call themselves. This object must
// outlive the compressor's use of it.
void JpegCoefficients::install(j_compress_ptr info) {
  info->client_data = this;
  requestOriginal = info->mem->request_virt_barray;
  realizeOriginal = info->mem->realize_virt_arrays;
  accessOriginal = info->mem->access_virt_barray;
  info->mem->request_virt_barray = request;
  info->mem->realize_virt_arrays = realize;
  info->mem->access_virt_barray = access;
}

// Fills the entries directly instead of through request, so `count` is set here for access to
// recognise the handles. `out` needs room for one handle per component.
bool JpegCoefficients::presentPassedOver(const CoefficientPlanes& whole, jvirt_barray_ptr* out) {
  planes = &whole;
  firstMcuRow = 0;
  // The bands have stored every row: what is read now is the output pass.
  stored = true;
  count = whole.count;
  JDIMENSION widest = 1;
  std::size_t rowCount = 0;
  for (int c = 0; c < whole.count; ++c) {
    widest = std::max(widest, whole.planes[c].blocksPerRow);
    rowCount += whole.planes[c].rows;
  }
  // One row serves all components, so it is as wide as the widest; the parentheses zero its
  // blocks.
  zeroRow.reset(new (std::nothrow) JBLOCK[widest]());
  rowPointers.reset(new (std::nothrow) JBLOCKROW[std::max<std::size_t>(1, rowCount)]);
  if (!zeroRow || !rowPointers) return false;
  std::fill(rowPointers.get(), rowPointers.get() + rowCount, zeroRow.get());
  JBLOCKROW* next = rowPointers.get();
  for (int c = 0; c < whole.count; ++c) {
    arrays[c].blocksPerRow = whole.planes[c].blocksPerRow;
    arrays[c].rows = whole.planes[c].rows;
    arrays[c].rowPointers = next;
    next += whole.planes[c].rows;
    out[c] = reinterpret_cast<jvirt_barray_ptr>(&arrays[c]);
  }
  return true;
}

}  // namespace mtr::app::exportcoders
