#pragma once

// How a row of MCUs of no account is coded with a scan's own Huffman tables:
// the row a band's own JPEG begins with (see JpegScanCodes::prefix), whose
// pixels nobody sees but whose codes must leave each DC value where the
// band's first row expects it and end on a given place in a byte. Tables
// made for a picture hold only the codes it uses: they may lack the end of
// a block (every block of a checkerboard of fine squares sets its last
// coefficient) or a DC difference of 0 (columns of blocks light and dark in
// turn), and the row is then made of the codes they have.

#include <cstdint>
#include <vector>

namespace mtr::app::madeuprow {

// The bits of a value's size category: 0 for 0, 1 for -1 and 1, 2 for -3
// to -2 and 2 to 3, and so on.
int category(int value);

// The AC codes a block can end with from its first coefficient on, the
// fewest bits for each place in a byte (bits modulo 8) they add up to: an
// end of block where the table has one, else zero runs of 16 and
// coefficients after runs that reach the 63rd. `lengths` are the code
// lengths of the table's 256 symbols (0 for none).
struct AcEndings {
  int bits[8] = {-1, -1, -1, -1, -1, -1, -1, -1};  // -1 where no ending adds up so
  std::vector<std::uint8_t> symbols[8];
  // The place of the fewest bits of all, -1 when the table cannot end a
  // block at all.
  int cheapest = -1;
};
AcEndings acEndings(const std::uint8_t* lengths);

// `count` DC differences (one for each block of a component in the row, in
// coding order) that add up to `value`, each of a size the DC table whose
// code lengths by size are `lengths` (16 of them) has a code for; false
// where none are found so (the value too far for the sizes, or the sizes
// unable to add up to it in that many).
bool dcDifferences(const std::uint8_t* lengths, int value, long count, std::vector<int>& out);

}  // namespace mtr::app::madeuprow
