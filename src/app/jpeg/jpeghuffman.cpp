#include "app/jpeg/jpeghuffman.h"

#include <climits>
#include <cstring>

namespace mtr::app::huffman {

// The table as libjpeg derives it, false where libjpeg would refuse it (a
// table of more codes than there are of their lengths, or a DC table with a
// symbol above 15).
bool makeCodes(const JHUFF_TBL& table, bool dc, Codes& codes) {
  int count = 0;
  for (int l = 1; l <= 16; ++l) count += table.bits[l];
  if (count > 256) return false;
  if (dc) {
    for (int i = 0; i < count; ++i) {
      if (table.huffval[i] > 15) return false;
    }
  }
  std::int32_t code = 0;
  int p = 0;
  for (int l = 1; l <= 16; ++l) {
    const int n = table.bits[l];
    if (n == 0) {
      codes.maxCode[l] = -1;
    } else {
      // libjpeg refuses a table whose codes of a length run out (the code
      // of all ones included), before any is placed here.
      if (code + n >= (std::int32_t(1) << l)) return false;
      codes.valueOffset[l] = p - code;
      for (int i = 0; i < n; ++i, ++p, ++code) {
        const std::uint8_t symbol = table.huffval[p];
        if (codes.length[symbol] == 0) {
          codes.length[symbol] = std::uint8_t(l);
          codes.code[symbol] = std::uint16_t(code);
        }
        if (l > kLookBits) continue;
        const int first = code << (kLookBits - l);
        for (int j = 0; j < 1 << (kLookBits - l); ++j) codes.look[first + j] = std::uint16_t(l << 8 | symbol);
      }
      codes.maxCode[l] = code - 1;
    }
    code <<= 1;
  }
  std::memcpy(codes.values, table.huffval, sizeof codes.values);
  codes.maxCode[17] = INT32_MAX;
  return true;
}

bool makeAcCodes(const JHUFF_TBL& table, AcCodes& codes) {
  if (!makeCodes(table, false, codes)) return false;
  for (int look = 0; look < 1 << kLookBits; ++look) {
    int bits = 0;
    int steps = 0;
    int before = 0;
    for (;;) {
      // The code at `bits`, its bits after the look's taken as zeros: a
      // code that ends within the look is found so all the same.
      const unsigned found = codes.look[(look << bits) & ((1 << kLookBits) - 1)];
      const int length = int(found >> 8);
      const int symbol = int(found & 0xFF);
      if (found == 0 || bits + length + (symbol & 15) > kLookBits) break;
      const int run = symbol >> 4;
      before = steps;
      steps += (symbol & 15) != 0 ? run + 1 : run == 15 ? 16 : 64;
      bits += length + (symbol & 15);
      if ((symbol & 15) == 0 && run != 15) break;
    }
    if (bits != 0) codes.ac[look] = std::uint32_t(before) << 16 | std::uint32_t(steps) << 8 | std::uint32_t(bits);
  }
  return true;
}

}  // namespace mtr::app::huffman
