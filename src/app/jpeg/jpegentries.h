#pragma once

// Ways into the middle of a JPEG's scan. A scan of Huffman codes without
// restart markers can only be read from its start: each code follows the
// one before it, and each block's DC value adds to the one before it. To
// decode a large picture in bands at once, a band's decompressor would have
// to read the codes of every row above its own first. Instead the codes
// alone are read here, in parts on several threads, to find where given
// rows of MCUs begin; each band then decodes a small JPEG of its own rows
// that libjpeg reads as any other. A scan with restart markers at the
// starts of rows is entered after the marker before a row, found without
// reading any code.

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

struct jpeg_decompress_struct;

namespace mtr::app {

// Where a row of MCUs begins in the scan's data: the byte and how many of
// its bits the row before took, and the DC value of each component there
// (what the row's first block of it adds its difference to).
struct JpegRowEntry {
  std::size_t byte = 0;
  int bit = 0;
  int dc[4] = {};
  // The restart markers before it (in a scan that has them).
  long restarts = 0;
};

class JpegScanCodes {
public:
  JpegScanCodes();
  ~JpegScanCodes();
  JpegScanCodes(const JpegScanCodes&) = delete;
  JpegScanCodes& operator=(const JpegScanCodes&) = delete;

  // Takes the scan whose header libjpeg read from `data` (jpeg_read_header
  // done, nothing decoded yet; the bytes stay the caller's). False for what
  // cannot be entered so: several scans, arithmetic code, restart
  // intervals that do not end with rows, a table missing or one libjpeg
  // would refuse, a scan of one component that is not one block an MCU, or
  // a header that does not lead where libjpeg's reading of it stopped.
  bool read(const jpeg_decompress_struct& info, const unsigned char* data, std::size_t size);

  // The rows of pixels an MCU row holds.
  int rowsOfMcu() const;
  // The bytes from the scan's data to the end of the file.
  std::size_t codedBytes() const;
  // Whether the tables can end every block of the row of no account a
  // band's own JPEG begins with (see prefix): with an end of block, or
  // where a table made for a picture lacks one (a checkerboard of fine
  // squares, stripes) with the codes it has up to the last coefficient.
  // False for a scan not to be entered, however its entries are found.
  bool rowsCanBeMade() const;
  // The rows of pixels of no account a band's own JPEG (see prefix) begins
  // with.
  int madeUpRows() const;

  // The entries of MCU rows `rows` (increasing, each after the first row),
  // with the scan's data read in up to `parts` parts at once, none shorter
  // than `leastPartBytes` (a part that goes wrong, or seldom never meets
  // the one before, is read again from there on). False where the data do
  // not lead there: a code no table has, or a marker, before the last of
  // them; the picture then has to be decoded as before.
  // With `chained`, how many parts were read at once (first) and how many
  // of them met the one before, in a chain from the first (second).
  bool entries(const std::vector<int>& rows, int parts, std::vector<JpegRowEntry>& out,
               std::size_t leastPartBytes = kLeastPartBytes, std::pair<int, int>* chained = nullptr) const;
  // Parts long enough that the one after a part meets it well before its
  // end, and that a thread's start costs little beside its reading.
  static constexpr std::size_t kLeastPartBytes = 128 * 1024;

  // The first bytes of a JPEG whose picture is madeUpRows() rows of no
  // account, then `rows` rows of pixels from `entry`'s on: the header with
  // that height, then (but with restart markers) the codes of one row of
  // MCUs, which leave each DC value as `entry` has it, and the entry's byte
  // joined to them. The scan's data from `resume` on follow, as they are;
  // with restart markers, whose numbers there go on from the entry's count,
  // not from 0 as libjpeg expects. False when the tables lack the codes
  // such a row needs (see jpegmadeuprow.h).
  bool prefix(const JpegRowEntry& entry, int rows, std::vector<unsigned char>& out, std::size_t& resume) const;

private:
  struct Scan;
  std::unique_ptr<Scan> m_scan;
};

}  // namespace mtr::app
