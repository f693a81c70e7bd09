#pragma once

// A scan's Huffman tables as the code readers use them: found by a look at
// the next bits for the short codes, by libjpeg's limits for the long ones.

#include <cstdint>
// jpeglib.h uses FILE and size_t without declaring them.
#include <cstdio>

#include <jpeglib.h>

namespace mtr::app::huffman {

// Codes of up to this many bits, with the extra bits of a coefficient
// after them, are read in one look.
constexpr int kLookBits = 12;

// One Huffman table, for reading codes and for writing them.
struct Codes {
  // (length << 8) | symbol of the code the next kLookBits bits begin with;
  // 0 where it is longer.
  std::uint16_t look[1 << kLookBits] = {};
  std::int32_t maxCode[18] = {};
  std::int32_t valueOffset[18] = {};
  std::uint8_t values[256] = {};
  // How each symbol is written: its code and length (0 for none).
  std::uint16_t code[256] = {};
  std::uint8_t length[256] = {};
};

// An AC table as the entry reader reads it: the codes the next kLookBits
// bits hold whole, each with its coefficient's extra bits, up to an end of
// block: (before << 16) | (steps << 8) | bits, where steps is how far they
// move along the block (an end of block 64) and before how far all but the
// last of them do; 0 where not even the first one ends within the look.
// Grainy photos at high quality spend some three bits a code, so that one
// look takes several codes where one a look made reading them almost as
// slow as decoding them. The block reader has looks of its own: the 4,096
// entries cost a small picture's decode more than it takes to read.
struct AcCodes : Codes {
  std::uint32_t ac[1 << kLookBits] = {};
};

// The table as libjpeg derives it, false where libjpeg would refuse it (a
// table of more codes than there are of their lengths, or a DC table with a
// symbol above 15). `codes` must be as made (every entry 0).
bool makeCodes(const JHUFF_TBL& table, bool dc, Codes& codes);

// makeCodes for an AC table, with the codes each look holds whole.
bool makeAcCodes(const JHUFF_TBL& table, AcCodes& codes);

}  // namespace mtr::app::huffman
