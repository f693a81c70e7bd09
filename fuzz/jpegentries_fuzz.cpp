// Arbitrary bytes as a JPEG whose scan is entered at rows of MCUs, as the
// window's decode in bands does: the codes read in one part and in parts
// of a few bytes that have to meet, the restart markers counted, and each
// band's first bytes made. Each must end, never crash or hang, and the
// entries found in parts must be those found in one, whatever the file.
// The same bytes are decoded by libjpeg twice, with its own reading of the
// codes and with the program's block reader: where the program's warns of
// nothing, libjpeg's does not either and the pixels are the same, and where
// libjpeg's warns, so does the program's; unless the program's reader gave
// the file back (as it does where it cannot be sure of reading as libjpeg
// would), and the program decodes it with libjpeg's own reading.

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>

#include "app/jpeg/jpegblockreader.h"
#include "app/jpeg/jpegentries.h"

namespace {

using mtr::app::JpegRowEntry;
using mtr::app::JpegScanCodes;

void check(bool condition) {
  if (!condition) std::abort();
}

struct Errors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  bool warned = false;
};

void errorExit(j_common_ptr info) { std::longjmp(reinterpret_cast<Errors*>(info->err)->jump, 1); }
// What the jump back says where the block reader gave the file back.
constexpr int kGivenBack = 2;
void givenBack(jpeg_decompress_struct& info) { std::longjmp(reinterpret_cast<Errors*>(info.err)->jump, kGivenBack); }
void noted(j_common_ptr info, int level) {
  if (level < 0) reinterpret_cast<Errors*>(info->err)->warned = true;
}

// A decompressor whose errors jump back to `errors` and whose warnings are
// noted there.
void createDecompress(jpeg_decompress_struct& info, Errors& errors) {
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = errorExit;
  errors.manager.emit_message = noted;
  jpeg_create_decompress(&info);
}

bool same(const std::vector<JpegRowEntry>& a, const std::vector<JpegRowEntry>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (a[k].byte != b[k].byte || a[k].bit != b[k].bit || a[k].restarts != b[k].restarts ||
        std::memcmp(a[k].dc, b[k].dc, sizeof a[k].dc) != 0) {
      return false;
    }
  }
  return true;
}

// The header read by libjpeg (plain C objects only between setjmp and the
// jump), then the scan taken as the decode in bands takes it.
bool readHeader(jpeg_decompress_struct& info, Errors& errors, const std::uint8_t* data, std::size_t size) {
  if (setjmp(errors.jump)) return false;
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  return jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK;
}

// Pictures decoded twice stay this small, so that each input stays quick.
constexpr unsigned long kMostComparedPixels = 1UL << 18;

enum class Decoded { kNot, kFailed, kDone, kGivenBack };

// The whole picture and the markers after it, through libjpeg, with the
// program's block reader where `own` (kNot where it does not take the scan,
// or the picture is not one to compare).
Decoded decodeInto(jpeg_decompress_struct& info, Errors& errors, const std::uint8_t* data, std::size_t size,
                   bool own, std::vector<unsigned char>& pixels) {
  if (const int jumped = setjmp(errors.jump)) return jumped == kGivenBack ? Decoded::kGivenBack : Decoded::kFailed;
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || jpeg_has_multiple_scans(&info) ||
      static_cast<unsigned long>(info.image_width) * info.image_height > kMostComparedPixels) {
    return Decoded::kNot;
  }
  jpeg_start_decompress(&info);
  if (own && !mtr::app::readBlocksOurselves(info, givenBack)) return Decoded::kNot;
  const std::size_t stride = std::size_t(info.output_width) * std::size_t(info.output_components);
  pixels.resize(stride * info.output_height);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = pixels.data() + stride * info.output_scanline;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  return Decoded::kDone;
}

struct Decode {
  Decoded decoded = Decoded::kNot;
  bool warned = false;
  std::vector<unsigned char> pixels;
};

Decode decode(const std::uint8_t* data, std::size_t size, bool own) {
  Decode out;
  jpeg_decompress_struct info;
  Errors errors;
  createDecompress(info, errors);
  out.decoded = decodeInto(info, errors, data, size, own, out.pixels);
  jpeg_destroy_decompress(&info);
  out.warned = errors.warned;
  return out;
}

void compareBlockReaders(const std::uint8_t* data, std::size_t size) {
  const Decode own = decode(data, size, true);
  if (own.decoded == Decoded::kNot || own.decoded == Decoded::kGivenBack) return;
  const Decode libjpeg = decode(data, size, false);
  check(libjpeg.decoded == own.decoded);
  if (own.decoded != Decoded::kDone) return;
  if (!own.warned) check(!libjpeg.warned && own.pixels == libjpeg.pixels);
  if (libjpeg.warned) check(own.warned);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  compareBlockReaders(data, size);
  jpeg_decompress_struct info;
  Errors errors;
  createDecompress(info, errors);
  JpegScanCodes codes;
  const bool taken = readHeader(info, errors, data, size) && codes.read(info, data, size);
  const int height = taken ? int(info.image_height) : 0;
  jpeg_destroy_decompress(&info);
  if (!taken) return 0;

  const int rowsOfMcu = codes.rowsOfMcu();
  check(rowsOfMcu > 0);
  const int mcuRows = (height + rowsOfMcu - 1) / rowsOfMcu;
  std::vector<int> rows;
  for (int k = 1; k <= 4; ++k) {
    const int row = int(long(mcuRows) * k / 5);
    if (row > 0 && row < mcuRows && (rows.empty() || row > rows.back())) rows.push_back(row);
  }
  if (rows.empty()) return 0;

  std::vector<JpegRowEntry> inOne;
  const bool found = codes.entries(rows, 1, inOne);
  for (const int parts : {3, 8}) {
    std::vector<JpegRowEntry> inParts;
    check(codes.entries(rows, parts, inParts, 16) == found);
    check(!found || same(inParts, inOne));
  }
  if (!found) return 0;
  for (std::size_t k = 0; k < inOne.size(); ++k) {
    check(inOne[k].byte < size && inOne[k].bit >= 0 && inOne[k].bit < 8);
    std::vector<unsigned char> prefix;
    std::size_t resume = 0;
    const int rowsAfter = height - rows[k] * rowsOfMcu;
    if (codes.prefix(inOne[k], rowsAfter, prefix, resume)) check(resume <= size && !prefix.empty());
  }
  return 0;
}
