#include "app/jpeg/jpegblockreader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <jpeglib.h>
#include <jerror.h>
#include <jpegint.h>

#include "app/jpeg/jpeghuffman.h"

namespace mtr::app {
namespace {

using huffman::Codes;
using huffman::kLookBits;

// The bits of a look for coefficients: two codes with their extra bits
// fit in this many often enough, and the tables of a luminance and a
// chrominance AC table stay in the first-level cache beside the rest.
constexpr int kPairBits = 11;

// The most whole data bytes libjpeg-turbo can hold read ahead of the codes
// at the scan's end: its bit buffer holds 64 bits, and after it filled them
// a code took at least one.
constexpr int kLibjpegBytesAhead = 7;

// A block's coefficients from zigzag order to natural order. Places past
// the 63rd are the 63rd, as in libjpeg's own order: a damaged block's run
// past the last coefficient lands there. A look's end of block moves 64
// places on and a run of sixteen zeros 16, each writing a zero where it
// lands (never over a coefficient read before: the block ends once a step
// reaches the 63rd), so the order runs on to 63 + 64.
struct NaturalOrder {
  int at[128] = {};
  constexpr NaturalOrder() {
    int k = 0;
    for (int sum = 0; sum < 15; ++sum) {
      // Diagonals of row + column = sum, up and down in turn.
      for (int i = 0; i <= sum; ++i) {
        const int row = sum % 2 == 0 ? sum - i : i;
        const int column = sum - row;
        if (row < 8 && column < 8) at[k++] = row * 8 + column;
      }
    }
    for (; k < 128; ++k) at[k] = 63;
  }
};
constexpr NaturalOrder kNatural;

// A coefficient's extra bits as its value, as JPEG sizes them.
int extended(int bits, int size) { return bits < (1 << (size - 1)) ? bits - (1 << size) + 1 : bits; }

// An AC code the next bits begin with, and its coefficient, where both end
// within `bits`: false where they go on past them.
struct Coefficient {
  int bits = 0;  // the code's and its extra bits'
  int steps = 0;  // how far on along the block its place is
  int value = 0;
};
bool coefficientAt(const Codes& codes, unsigned look, int bits, Coefficient& out) {
  if (bits <= 0) return false;
  const unsigned found = codes.look[(look << (kLookBits - bits)) & ((1u << kLookBits) - 1)];
  const int length = int(found >> 8);
  const int symbol = int(found & 0xFF);
  const int size = symbol & 15;
  if (found == 0 || length + size > bits) return false;
  const int run = symbol >> 4;
  out.bits = length + size;
  // A run of sixteen zeros steps 16 with value 0, an end of block 64.
  out.steps = size != 0 ? run + 1 : run == 15 ? 16 : 64;
  out.value = size != 0 ? extended(int(look >> (bits - out.bits)) & ((1 << size) - 1), size) : 0;
  return true;
}

// For each look at the next kPairBits bits: the AC codes it begins with,
// one or two, with their coefficients, as (second value << 48) | (first
// value << 32) | (second's steps << 24) | (first's steps << 16) | (the
// bits both take << 8) | the bits the first takes; where there is no
// second (after an end of block, or one that goes on past the look), steps
// 0 and the first's value again. 0 where even the first goes on past it.
// Grainy photos at high quality spend some three bits a code: two a look
// halve the looks, each of which waits for the one before.
void makeCoefficientLooks(const Codes& codes, std::uint64_t* looks) {
  for (unsigned look = 0; look < 1u << kPairBits; ++look) {
    looks[look] = 0;
    Coefficient first;
    if (!coefficientAt(codes, look, kPairBits, first)) continue;
    Coefficient second;
    const int rest = kPairBits - first.bits;
    // Without a second, the first's value again at its place.
    if (first.steps == 64 || !coefficientAt(codes, look & ((1u << rest) - 1), rest, second)) {
      second = Coefficient{0, 0, first.value};
    }
    const auto value = [](int v) {
      return std::uint64_t(static_cast<std::uint16_t>(static_cast<std::int16_t>(v)));
    };
    looks[look] = value(second.value) << 48 | value(first.value) << 32 | std::uint64_t(second.steps) << 24 |
                  std::uint64_t(first.steps) << 16 | std::uint64_t(first.bits + second.bits) << 8 |
                  std::uint64_t(first.bits);
  }
}

// The decompressor's entropy decoder while this reader reads its blocks.
// Lives in the decompressor's image pool, freed with it.
struct BlockReader {
  jpeg_entropy_decoder pub;  // first: libjpeg knows the reader by it

  j_decompress_ptr info = nullptr;
  // The bits wait at the top of a 64-bit word; 0xFF 0x00 in the data is one
  // byte 0xFF (and so are 0xFF fill bytes before the 0x00). A marker ends
  // the data: zeros follow, as libjpeg supplies them, and taking any of
  // them is reading past the data.
  std::uint64_t word = 0;
  int bits = 0;
  int zeros = 0;  // of bits, those past a marker
  bool marker = false;
  // Where the source's present buffer begins (or the scan's data, in the
  // first one): the reader can give back bytes down to here.
  const JOCTET* bufferStart = nullptr;
  long mcusLeft = 0;
  // Called where the reader cannot be sure of reading as libjpeg would.
  UnsureReading unsure = nullptr;

  int blocks = 0;
  int componentOf[D_MAX_BLOCKS_IN_MCU] = {};
  const Codes* dcOf[D_MAX_BLOCKS_IN_MCU] = {};
  const Codes* acOf[D_MAX_BLOCKS_IN_MCU] = {};
  const std::uint64_t* looksOf[D_MAX_BLOCKS_IN_MCU] = {};
  int lastDc[MAX_COMPS_IN_SCAN] = {};
  JBLOCK unused = {};  // where the blocks libjpeg skips go

  // libjpeg-turbo reads an MCU whose data lies well before the end of the
  // source's buffer on a faster path, which takes a fill byte 0xFF before
  // a stuffed zero for a marker (and then hands the MCU, over the blocks
  // it wrote, to its slower path), and a code no table has for symbol 0
  // without a warning where its slower path warns. Which path meets such
  // data depends on how far ahead of the codes it has read: the file goes
  // back to libjpeg's own reading.
  [[noreturn]] void giveBack() {
    (*unsure)(*info);
    // An unsure reading that returned: the decode stops as at an error.
    ERREXIT(info, JERR_NOT_COMPILED);
    std::abort();
  }

  // The next byte of the source; -1 where it has none (a source that would
  // suspend: the program's never do).
  int sourceByte() {
    jpeg_source_mgr& source = *info->src;
    if (source.bytes_in_buffer == 0) {
      if (!(*source.fill_input_buffer)(info)) return -1;
      bufferStart = source.next_input_byte;
    }
    --source.bytes_in_buffer;
    return *source.next_input_byte++;
  }

  // The next byte of data, as libjpeg reads it: 0xFF then 0 is one byte
  // 0xFF; 0xFF then anything else is a marker (after any fill bytes 0xFF),
  // which libjpeg then holds unread; 0xFF, fill bytes, then 0 is read one
  // way by libjpeg's faster path and another by its slower one.
  unsigned dataByte() {
    int byte = sourceByte();
    if (byte == 0xFF) {
      byte = sourceByte();
      if (byte == 0) return 0xFF;
      if (byte == 0xFF) {
        do {
          byte = sourceByte();
        } while (byte == 0xFF);
        if (byte == 0) giveBack();
      }
      if (byte > 0) info->unread_marker = byte;
      marker = true;
      return 0;
    }
    if (byte >= 0) return unsigned(byte);
    marker = true;
    return 0;
  }

  // The bits byte by byte, up to at least 57 of them.
  [[gnu::noinline]] void refillBytes() {
    while (bits <= 56) {
      const unsigned byte = marker ? 0 : dataByte();
      if (marker) zeros += 8;
      word |= std::uint64_t(byte) << (56 - bits);
      bits += 8;
    }
  }

  // The reading of a block keeps the word and its count in registers: Bits
  // is its copy of them, handed back to the reader's own around the rare
  // steps that go through the reader.
  struct Bits {
    std::uint64_t word;
    int bits;
    void drop(int n) {
      word <<= n;
      bits -= n;
    }
    int take(int n) {
      const auto value = int(word >> (64 - n));
      drop(n);
      return value;
    }
    unsigned top() const { return unsigned(word >> (64 - kLookBits)); }
    unsigned pairTop() const { return unsigned(word >> (64 - kPairBits)); }
  };

  // At least 33 bits after: as many as a code and its extra bits take.
  void refill(Bits& r) {
    if (r.bits > 32) return;
    jpeg_source_mgr& source = *info->src;
    if (!marker && source.bytes_in_buffer >= 8) {
      std::uint64_t eight;
      std::memcpy(&eight, source.next_input_byte, 8);
      // Eight bytes none of which is 0xFF come in at once.
      const std::uint64_t inverse = ~eight;
      if (((inverse - 0x0101010101010101ull) & ~inverse & 0x8080808080808080ull) == 0) {
        const int bytes = (63 - r.bits) >> 3;
        r.word |= (__builtin_bswap64(eight) >> r.bits) & (~std::uint64_t(0) << (64 - r.bits - bytes * 8));
        source.next_input_byte += bytes;
        source.bytes_in_buffer -= std::size_t(bytes);
        r.bits += bytes * 8;
        return;
      }
    }
    word = r.word;
    bits = r.bits;
    refillBytes();
    r.word = word;
    r.bits = bits;
  }

  // A code of the table, looked up by the top bits where it is short and by
  // its length's limit where it is long. A code no table has is libjpeg's
  // to read (see giveBack).
  int symbol(const Codes& codes, Bits& r) {
    if (const unsigned found = codes.look[r.top()]; found != 0) {
      r.drop(int(found >> 8));
      return int(found & 0xFF);
    }
    for (int length = kLookBits + 1; length <= 16; ++length) {
      const auto code = std::int32_t(r.word >> (64 - length));
      if (code <= codes.maxCode[length]) {
        r.drop(length);
        return codes.values[(code + codes.valueOffset[length]) & 0xFF];
      }
    }
    giveBack();
  }

  // Block `b` of the MCU: its DC difference added to its component's, then
  // AC codes until an end of block or the 63rd coefficient.
  void block(int b, JCOEF* out) {
    Bits r{word, bits};
    refill(r);
    const int size = symbol(*dcOf[b], r);
    int& dc = lastDc[componentOf[b]];
    if (size != 0) {
      // Wrapping as libjpeg's int does: a damaged file's sums may pass it.
      dc = int(unsigned(dc) + unsigned(extended(r.take(size), size)));
    }
    out[0] = static_cast<JCOEF>(dc);
    const std::uint64_t* looks = looksOf[b];
    const Codes& ac = *acOf[b];
    int k = 0;
    for (;;) {
      refill(r);
      // Two looks to a refill, where each takes all its codes.
      int look = 0;
      for (; look < 2; ++look) {
        const std::uint64_t found = looks[r.pairTop()];
        if (found == 0) break;
        // Both codes' bits taken at once, the second's given back in the
        // rare look whose first coefficient ends the block.
        const Bits before = r;
        r.drop(int(found >> 8 & 0xFF));
        const int first = k + int(found >> 16 & 0xFF);
        out[kNatural.at[first]] = static_cast<JCOEF>(found >> 32);
        if (first >= 63) {
          r = before;
          r.drop(int(found & 0xFF));
          word = r.word;
          bits = r.bits;
          return;
        }
        k = first + int(found >> 24 & 0xFF);
        out[kNatural.at[k]] = static_cast<JCOEF>(found >> 48);
        if (k >= 63) {
          word = r.word;
          bits = r.bits;
          return;
        }
      }
      if (look == 2) continue;
      // A code or extra bits past the look: the code on its own.
      refill(r);
      const int code = symbol(ac, r);
      const int run = code >> 4;
      if (const int extra = code & 15; extra != 0) {
        k += run + 1;
        out[kNatural.at[k]] = static_cast<JCOEF>(extended(r.take(extra), extra));
      } else if (run == 15) {
        k += 16;
      } else {
        k = 63;
      }
      if (k >= 63) {
        word = r.word;
        bits = r.bits;
        return;
      }
    }
  }

  // The whole data bytes from the source's place up to the marker after
  // them (or the end of the source's present buffer), counted up to
  // `most`; a fill byte before a stuffed zero among them is libjpeg's to
  // read.
  int dataBytesToMarker(int most) {
    const jpeg_source_mgr& source = *info->src;
    const JOCTET* at = source.next_input_byte;
    const JOCTET* const end = at + source.bytes_in_buffer;
    int count = 0;
    while (count < most && at < end) {
      if (at[0] != 0xFF) {
        ++at;
        ++count;
        continue;
      }
      const JOCTET* code = at + 1;
      while (code < end && code[0] == 0xFF) ++code;
      if (code == end || code[0] != 0) break;
      if (code != at + 1) giveBack();
      at = code + 1;
      ++count;
    }
    return count;
  }

  // After the scan's last block, libjpeg reads the markers after it from
  // where its own reading of the codes left the source: it warns of any
  // data bytes it finds before the next marker, but its read-ahead may
  // have swallowed up to kLibjpegBytesAhead of them, as many as the way it
  // read the codes before happened to take. With none, libjpeg is quiet:
  // the source is left at the marker. With more than it can swallow, it
  // warns: the source is left just after the last byte whose bits the
  // codes took (its padding to the byte included), for libjpeg to warn of
  // the bytes after it. In between, the file is libjpeg's to read.
  void endScan() {
    if (bits < zeros) return;  // warned of already
    const int ahead = (bits - zeros) / 8;
    const int stray = ahead + (marker ? 0 : dataBytesToMarker(kLibjpegBytesAhead + 1 - ahead));
    if (stray == 0) return;
    if (stray <= kLibjpegBytesAhead || !giveBackUnused(ahead)) giveBack();
  }

  // The source put back by the `unused` whole bytes the reader took but
  // the codes did not, and a marker read past them unread again; false
  // where they lie before the source's present buffer.
  bool giveBackUnused(int unused) {
    jpeg_source_mgr& source = *info->src;
    const JOCTET* at = source.next_input_byte;
    if (marker) {
      if (info->unread_marker == 0 || at - bufferStart < 2) return false;
      --at;  // the marker's code
      while (at > bufferStart && at[-1] == 0xFF) --at;
      if (at[0] != 0xFF) return false;
    }
    for (; unused > 0; --unused) {
      if (at == bufferStart) return false;
      --at;
      if (at[0] == 0 && at > bufferStart && at[-1] == 0xFF) {
        --at;
        while (at > bufferStart && at[-1] == 0xFF) --at;
      } else if (at[0] == 0 && at == bufferStart) {
        return false;  // whether a 0xFF before it in another buffer made it one
      }
    }
    source.bytes_in_buffer += std::size_t(source.next_input_byte - at);
    source.next_input_byte = at;
    info->unread_marker = 0;
    return true;
  }
};

boolean decodeMcu(j_decompress_ptr info, JBLOCKROW* mcu) {
  auto& reader = *reinterpret_cast<BlockReader*>(info->entropy);
  // Once the data ran out, the rest of the scan stays zero (flat grey), as
  // libjpeg leaves it.
  if (!reader.pub.insufficient_data) {
    for (int b = 0; b < reader.blocks; ++b) reader.block(b, mcu != nullptr ? mcu[b][0] : reader.unused);
    if (reader.bits < reader.zeros) {
      WARNMS(info, JWRN_HIT_MARKER);
      reader.pub.insufficient_data = TRUE;
    }
  }
  if (--reader.mcusLeft == 0) reader.endScan();
  return TRUE;
}

void noScanStart(j_decompress_ptr) {}

}  // namespace

bool readBlocksOurselves(jpeg_decompress_struct& info, UnsureReading unsure) {
  if (unsure == nullptr || info.entropy == nullptr || info.progressive_mode || info.arith_code ||
      info.restart_interval != 0 || info.data_precision != 8 || jpeg_has_multiple_scans(&info) ||
      info.input_iMCU_row != 0 || info.unread_marker != 0 || info.blocks_in_MCU < 1 ||
      info.blocks_in_MCU > D_MAX_BLOCKS_IN_MCU || info.comps_in_scan < 1 || info.comps_in_scan > MAX_COMPS_IN_SCAN ||
      info.src == nullptr) {
    return false;
  }
  // Everything in the decompressor's image pool, freed with it; only the
  // tables the scan uses are made, each once.
  const auto common = reinterpret_cast<j_common_ptr>(&info);
  const auto allocate = [&](std::size_t size) { return (*info.mem->alloc_large)(common, JPOOL_IMAGE, size); };
  auto* reader = new (allocate(sizeof(BlockReader))) BlockReader;
  const Codes* dcMade[NUM_HUFF_TBLS] = {};
  const Codes* acMade[NUM_HUFF_TBLS] = {};
  const std::uint64_t* looksMade[NUM_HUFF_TBLS] = {};
  for (int b = 0; b < info.blocks_in_MCU; ++b) {
    const int component = info.MCU_membership[b];
    if (component < 0 || component >= info.comps_in_scan) return false;
    const jpeg_component_info& scanned = *info.cur_comp_info[component];
    const int dcTable = scanned.dc_tbl_no;
    const int acTable = scanned.ac_tbl_no;
    if (dcTable < 0 || dcTable >= NUM_HUFF_TBLS || acTable < 0 || acTable >= NUM_HUFF_TBLS ||
        info.dc_huff_tbl_ptrs[dcTable] == nullptr || info.ac_huff_tbl_ptrs[acTable] == nullptr) {
      return false;
    }
    if (dcMade[dcTable] == nullptr) {
      auto* codes = new (allocate(sizeof(Codes))) Codes();
      if (!huffman::makeCodes(*info.dc_huff_tbl_ptrs[dcTable], true, *codes)) return false;
      dcMade[dcTable] = codes;
    }
    if (acMade[acTable] == nullptr) {
      auto* codes = new (allocate(sizeof(Codes))) Codes();
      if (!huffman::makeCodes(*info.ac_huff_tbl_ptrs[acTable], false, *codes)) return false;
      auto* looks = static_cast<std::uint64_t*>(allocate(sizeof(std::uint64_t) << kPairBits));
      makeCoefficientLooks(*codes, looks);
      acMade[acTable] = codes;
      looksMade[acTable] = looks;
    }
    reader->componentOf[b] = component;
    reader->dcOf[b] = dcMade[dcTable];
    reader->acOf[b] = acMade[acTable];
    reader->looksOf[b] = looksMade[acTable];
  }
  reader->blocks = info.blocks_in_MCU;
  reader->info = &info;
  reader->unsure = unsure;
  reader->bufferStart = info.src->next_input_byte;
  reader->mcusLeft = long(info.MCUs_per_row) * long(info.MCU_rows_in_scan);
  reader->pub.start_pass = noScanStart;
  reader->pub.decode_mcu = decodeMcu;
  reader->pub.insufficient_data = FALSE;
  info.entropy = &reader->pub;
  return true;
}

}  // namespace mtr::app
