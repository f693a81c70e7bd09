#include "app/jpeg/jpegbandcoder.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <jerror.h>
// The entropy coder's three methods, to put the banded coder in its place.
#include <jpegint.h>

#include "imaging/core/ovimage8.h"
#include "imaging/core/thread.h"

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

// libjpeg's optimal-table builder: exported by the library, declared only in
// its private headers.
extern "C" void jpeg_gen_optimal_table(j_compress_ptr cinfo, JHUFF_TBL* htbl, long freq[]);

namespace mtr::app::exportcoders {
namespace {

// The coefficients' zig-zag order, in which run lengths are counted.
constexpr int kZigZag[DCTSIZE2] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
// The coder's and the counter's inner loops are shifts, masks and bit
// counts by amounts known only at run time: on processors with BMI2 (and
// AVX2 for the block's look for its nonzero coefficients) each takes one
// instruction where the baseline's take three, and the loops are made
// for both, the processor's chosen when a picture is encoded. The same
// integer arithmetic either way: the same bytes.
#if defined(__x86_64__) && defined(__GNUC__)
#define MTR_WIDE_CODER 1
#if defined(__clang__)
// Clang's run-time check knows no instruction set levels: the loops are
// made for the features they use, and each is asked for.
#define MTR_WIDE_TARGET __attribute__((noinline, target("avx2,bmi,bmi2,popcnt")))
#define MTR_WIDE_SUPPORTED()                                                                       \
  (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") && \
   __builtin_cpu_supports("popcnt"))
#else
#define MTR_WIDE_TARGET __attribute__((noinline, target("arch=x86-64-v3")))
#define MTR_WIDE_SUPPORTED() __builtin_cpu_supports("x86-64-v3")
#endif
#endif

std::atomic<bool> baselineCoderOverride{false};

bool wideCoder() {
#ifdef MTR_WIDE_CODER
  static const bool wide = MTR_WIDE_SUPPORTED();
  return wide && !baselineCoderOverride.load(std::memory_order_relaxed);
#else
  return false;
#endif
}

// The largest magnitude category of a quantised coefficient (8-bit samples).
constexpr int kMaxCoefficientBits = 10;

// For each byte of a block's mask of nonzero coefficients in their natural
// order, and each value of it, the same bits at the coefficients' places in
// the zig-zag order.
struct ZigZagBits {
  std::uint64_t at[8][256] = {};
  constexpr ZigZagBits() {
    int place[DCTSIZE2] = {};
    for (int k = 0; k < DCTSIZE2; ++k) place[kZigZag[k]] = k;
    for (int byte = 0; byte < 8; ++byte) {
      for (int value = 0; value < 256; ++value) {
        for (int bit = 0; bit < 8; ++bit) {
          if ((value >> bit) & 1) at[byte][value] |= std::uint64_t(1) << place[byte * 8 + bit];
        }
      }
    }
  }
};
constexpr ZigZagBits kZigZagBits;

// Bit k set where the AC coefficient k of the zig-zag order is not 0: the
// runs and the end of block that the coder and the counts walk. What
// libjpeg-turbo's own coder takes from its SIMD code, found here in eight
// looks at a table instead of 63 at the block.
inline __attribute__((always_inline)) std::uint64_t nonzeroAc(const JCOEF* block) {
  std::uint64_t natural = 0;
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128();
  for (int i = 0; i < 4; ++i) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i + 8));
    const __m128i zeros = _mm_packs_epi16(_mm_cmpeq_epi16(low, zero), _mm_cmpeq_epi16(high, zero));
    natural |= std::uint64_t(unsigned(_mm_movemask_epi8(zeros)) ^ 0xFFFFu) << (16 * i);
  }
#else
  for (int i = 0; i < DCTSIZE2; ++i) natural |= std::uint64_t(block[i] != 0) << i;
#endif
  std::uint64_t zigZag = 0;
  for (int byte = 0; byte < 8; ++byte) zigZag |= kZigZagBits.at[byte][(natural >> (8 * byte)) & 0xFF];
  return zigZag & ~std::uint64_t(1);
}

// Vectors of bytes whose growth leaves the new bytes as they are: the coder
// writes them itself, and zeroing them first cost a pass over each band's
// megabytes.
template <class T>
struct UnclearedPixelMemory : orv::image::PixelMemoryAllocator<T> {
  template <class U>
  struct rebind {
    using other = UnclearedPixelMemory<U>;
  };
  UnclearedPixelMemory() = default;
  template <class U>
  UnclearedPixelMemory(const UnclearedPixelMemory<U>&) noexcept {}
  template <class U>
  void construct(U*) noexcept {}
  template <class U, class... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
};

// Symbol frequencies of every Huffman table, as libjpeg counts them.
struct HuffmanCounts {
  long dc[NUM_HUFF_TBLS][257];
  long ac[NUM_HUFF_TBLS][257];
  // While a band is counted, its AC symbols go into four counts a table,
  // a coefficient's by its place in the zig-zag order: a grainy photo's
  // few commonest symbols follow each other, and one count each made every
  // count wait on the one before. foldLanes adds them into `ac`.
  std::uint32_t acLanes[NUM_HUFF_TBLS][4][256];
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

  void foldLanes() {
    for (int t = 0; t < NUM_HUFF_TBLS; ++t) {
      for (int lane = 0; lane < 4; ++lane) {
        for (int i = 0; i < 256; ++i) ac[t][i] += acLanes[t][lane][i];
      }
    }
    std::memset(acLanes, 0, sizeof acLanes);
  }

  __attribute__((always_inline)) void count(const JCOEF* block, int lastDc, long* dcCounts,
                                            std::uint32_t (*lanes)[256]) {
    const int dcBits = bitLength(unsigned(std::abs(int(block[0]) - lastDc)));
    if (dcBits > kMaxCoefficientBits + 1) valid = false;
    ++dcCounts[std::min(dcBits, kMaxCoefficientBits + 1)];
    std::uint64_t nonzero = nonzeroAc(block);
    int last = 0;
    while (nonzero != 0) {
      const int k = __builtin_ctzll(nonzero);
      nonzero &= nonzero - 1;
      int run = k - last - 1;
      last = k;
      for (; run > 15; run -= 16) ++lanes[0][0xF0];
      const int bits = bitLength(unsigned(std::abs(int(block[kZigZag[k]]))));
      if (bits > kMaxCoefficientBits) valid = false;
      ++lanes[k & 3][(run << 4) + std::min(bits, kMaxCoefficientBits)];
    }
    if (last < DCTSIZE2 - 1) ++lanes[0][0];
  }
};

// The first blocks of the band from MCU row `first` on, counted against 0
// by countMcu, counted again against the last blocks of the band before.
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
  bool outOfMemory = false;  // on its worker, in any of its steps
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

}  // namespace

// The entropy-coded bits of a band of MCU rows, before byte stuffing: whole
// bytes, and fewer than 32 bits left over.
struct EntropyBits {
  // A band's bits are megabytes: they come from the pixel memory, so that
  // the next photo's bands take the same buffers and they count with its
  // pictures.
  using Bytes = std::vector<unsigned char, UnclearedPixelMemory<unsigned char>>;
  Bytes bytes;
  std::uint64_t pending = 0;
  int pendingBits = 0;
  // Made on the workers once every band's length is known (prepare): the
  // whole bytes of the scan that lie in this band, shifted to where they
  // fall and stuffed; the band's first bits, which finish the byte the band
  // before began, and its last, which begin the next one's.
  bool prepared = false;
  Bytes stuffed;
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
    // Mapped pixel memory even when a band's bytes come to a little less:
    // from the heap, each worker's own kept the few megabytes of its last
    // band from photo to photo, most of a hundred megabytes over a batch.
    stuffed.resize(std::max(whole + whole / 128 + 16, orv::image::kPixelMemoryMappedFrom));
    std::size_t n = 0;
    std::size_t j = 0;
    // Eight bytes at a time where none of them is 0xFF, which needs no 0
    // after it: nearly all of a band's. The eight come from nine of the
    // band's bytes shifted by the head.
    for (; j + 9 <= bytes.size() && j + 8 <= whole; j += 8) {
      if (stuffed.size() - n < 16) stuffed.resize(stuffed.size() * 2);
      std::uint64_t word = 0;
      std::memcpy(&word, bytes.data() + j, sizeof word);
      word = __builtin_bswap64(word);
      if (head != 0) word = (word << head) | (std::uint64_t(bytes[j + 8]) >> (8 - head));
      // A byte of all ones is a 0 byte of the complement.
      const std::uint64_t complement = ~word;
      if (((complement - 0x0101010101010101u) & ~complement & 0x8080808080808080u) == 0) {
        const std::uint64_t out = __builtin_bswap64(word);
        std::memcpy(stuffed.data() + n, &out, sizeof out);
        n += 8;
        continue;
      }
      for (int i = 7; i >= 0; --i) {
        const auto byte = static_cast<unsigned char>(word >> (8 * i));
        stuffed[n++] = byte;
        if (byte == 0xFF) stuffed[n++] = 0;
      }
    }
    for (; j < whole; ++j) {
      if (stuffed.size() - n < 2) stuffed.resize(stuffed.size() * 2);
      const unsigned char byte =
          head == 0 ? bytes[j] : static_cast<unsigned char>((bytes[j] << head) | (bytes[j + 1] >> (8 - head)));
      stuffed[n++] = byte;
      if (byte == 0xFF) stuffed[n++] = 0;
    }
    stuffed.resize(n);
    tailBits = int((length - head) % 8);
    if (tailBits > 0) {
      const std::size_t at = std::size_t(head) + whole * 8;
      const unsigned two = (unsigned(bytes[at / 8]) << 8) | (at / 8 + 1 < bytes.size() ? bytes[at / 8 + 1] : 0u);
      tailValue = (two >> (16 - int(at % 8) - tailBits)) & ((1u << tailBits) - 1);
    }
    Bytes().swap(bytes);
    prepared = true;
  }

  // The most a block codes to: an 11-bit DC difference after its code, and
  // 63 AC coefficients of 10 bits after theirs with three runs of sixteen
  // zeros (bits of codes of up to 16 bits), whole bytes, and a word of them.
  static constexpr std::size_t kMostBytesOfABlock = (16 + 11 + 63 * (16 + 10) + 3 * 16 + 16) / 8 + 1 + 4;
};

namespace {

// The coder's bits on their way into a band's bytes.
struct BitSink {
  std::uint64_t pending = 0;  // the low `pendingBits` bits are the band's
  int pendingBits = 0;
  unsigned char* at = nullptr;
};

// One block as libjpeg's sequential Huffman coder codes it, into `sink`,
// which has room for kMostBytesOfABlock more bytes. Its state is kept in
// locals: as members, every byte written (which may alias anything) made
// the compiler store and load them again around each code. Each code goes
// in with its extra bits at once, and the word under way is stored after
// every code whether or not it is whole, the pointer moving on only when
// it is: no branch the coded bits decide.
inline __attribute__((always_inline)) void codeBlockBody(const JCOEF* block, int lastDc, const HuffmanCodes& dc,
                                                         const HuffmanCodes& ac, BitSink& sink) {
  std::uint64_t pending = sink.pending;
  unsigned pendingBits = unsigned(sink.pendingBits);
  unsigned char* at = sink.at;
  // Up to 27 bits after the fewer than 32 pending; `value` holds no others.
  const auto put = [&](std::uint64_t value, unsigned bits) {
    pending = (pending << bits) | value;
    pendingBits += bits;
    const unsigned whole = pendingBits >> 5;
    pendingBits &= 31;
    const std::uint32_t word = __builtin_bswap32(std::uint32_t(pending >> pendingBits));
    std::memcpy(at, &word, sizeof word);
    at += 4 * whole;
  };
  const auto putCode = [&](const HuffmanCodes& codes, unsigned symbol, unsigned value, unsigned bits) {
    put((std::uint64_t(codes.code[symbol]) << bits) | (value & ((1u << bits) - 1)), codes.length[symbol] + bits);
  };
  int difference = int(block[0]) - lastDc;
  const unsigned dcBits = unsigned(HuffmanCounts::bitLength(unsigned(std::abs(difference))));
  difference += difference >> 31;  // less one where negative
  putCode(dc, dcBits, unsigned(difference), dcBits);
  std::uint64_t nonzero = nonzeroAc(block);
  const bool endOfBlock = (nonzero >> (DCTSIZE2 - 1)) == 0;
  int last = 0;
  while (nonzero != 0) {
    const int k = __builtin_ctzll(nonzero);
    nonzero &= nonzero - 1;
    int run = k - last - 1;
    last = k;
    for (; run > 15; run -= 16) put(ac.code[0xF0], ac.length[0xF0]);
    int value = block[kZigZag[k]];
    // Not 0: 32 - clz is the magnitude's length.
    const unsigned bits = unsigned(32 - __builtin_clz(unsigned(std::abs(value))));
    value += value >> 31;
    putCode(ac, (unsigned(run) << 4) + bits, unsigned(value), bits);
  }
  if (endOfBlock) put(ac.code[0], ac.length[0]);
  sink.pending = pending;
  sink.pendingBits = int(pendingBits);
  sink.at = at;
}

using CodeBlock = void (*)(const JCOEF*, int, const HuffmanCodes&, const HuffmanCodes&, BitSink&);

__attribute__((noinline)) void codeBlockBaseline(const JCOEF* block, int lastDc, const HuffmanCodes& dc,
                                                 const HuffmanCodes& ac, BitSink& sink) {
  codeBlockBody(block, lastDc, dc, ac, sink);
}

#ifdef MTR_WIDE_CODER
MTR_WIDE_TARGET void codeBlockWide(const JCOEF* block, int lastDc, const HuffmanCodes& dc, const HuffmanCodes& ac,
                                   BitSink& sink) {
  codeBlockBody(block, lastDc, dc, ac, sink);
}
#endif

CodeBlock blockCoder() {
#ifdef MTR_WIDE_CODER
  if (wideCoder()) return codeBlockWide;
#endif
  return codeBlockBaseline;
}

// Codes MCU rows [first, end) in the order the scan codes them, each
// component's DC difference taken from the block before it in that order.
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
  bits.bytes.resize(std::max<std::size_t>(blocks * 64, EntropyBits::kMostBytesOfABlock));
  const CodeBlock codeBlock = blockCoder();
  BitSink sink;
  sink.at = bits.bytes.data();
  const unsigned char* roomEnd = bits.bytes.data() + bits.bytes.size();
  for (JDIMENSION mcuRow = first; mcuRow < end; ++mcuRow) {
    for (JDIMENSION mcu = 0; mcu < planes.mcusPerRow; ++mcu) {
      for (int c = 0; c < planes.count; ++c) {
        const CoefficientPlanes::Plane& plane = planes.planes[c];
        const HuffmanCodes& dc = *dcCodes[info.comp_info[c].dc_tbl_no];
        const HuffmanCodes& ac = *acCodes[info.comp_info[c].ac_tbl_no];
        for (int v = 0; v < plane.v; ++v) {
          const JBLOCKROW row = plane.rowPointers[mcuRow * plane.v + v] + mcu * plane.h;
          for (int h = 0; h < plane.h; ++h) {
            if (std::size_t(roomEnd - sink.at) < EntropyBits::kMostBytesOfABlock) {
              const std::size_t used = std::size_t(sink.at - bits.bytes.data());
              bits.bytes.resize(std::max(bits.bytes.size() * 2, used + EntropyBits::kMostBytesOfABlock));
              sink.at = bits.bytes.data() + used;
              roomEnd = bits.bytes.data() + bits.bytes.size();
            }
            codeBlock(row[h], lastDc[c], dc, ac, sink);
            lastDc[c] = row[h][0];
          }
        }
      }
    }
  }
  bits.bytes.resize(std::size_t(sink.at - bits.bytes.data()));
  bits.pendingBits = sink.pendingBits;
  bits.pending = sink.pending & ((std::uint64_t(1) << sink.pendingBits) - 1);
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

// A band's compressor, whose first pass hands each MCU to countMcu in place
// of libjpeg's own statistics (which the band's end would throw away, and
// which cost as much again as the rest of the band).
struct BandCoefficients : JpegCoefficients {
  HuffmanCounts* counts = nullptr;
  // The DC of the last block of each of the scan's components, 0 before
  // the band's first: countSeam puts that right once the band before is
  // done.
  int lastDc[MAX_COMPONENTS] = {};
};

// Counts one MCU's symbols as the scan codes them, while its blocks are
// fresh from the forward transform.
inline __attribute__((always_inline)) boolean countMcu(j_compress_ptr info, JBLOCKROW* blocks) {
  auto* self = static_cast<BandCoefficients*>(JpegCoefficients::of(reinterpret_cast<j_common_ptr>(info)));
  HuffmanCounts& counts = *self->counts;
  for (int b = 0; b < info->blocks_in_MCU; ++b) {
    const int c = info->MCU_membership[b];
    const jpeg_component_info* component = info->cur_comp_info[c];
    const JCOEF* block = blocks[b][0];
    counts.count(block, self->lastDc[c], counts.dc[component->dc_tbl_no], counts.acLanes[component->ac_tbl_no]);
    self->lastDc[c] = block[0];
  }
  return TRUE;
}

__attribute__((noinline)) boolean countMcuBaseline(j_compress_ptr info, JBLOCKROW* blocks) {
  return countMcu(info, blocks);
}

#ifdef MTR_WIDE_CODER
MTR_WIDE_TARGET boolean countMcuWide(j_compress_ptr info, JBLOCKROW* blocks) { return countMcu(info, blocks); }
#endif

decltype(jpeg_entropy_encoder::encode_mcu) mcuCounter() {
#ifdef MTR_WIDE_CODER
  if (wideCoder()) return countMcuWide;
#endif
  return countMcuBaseline;
}

// Runs a compressor over the band's rows up to the end of its first pass,
// which leaves the band's coefficients in the planes and their symbols
// counted in `counts`, and abandons it.
void compressBand(const QImage& image, const ExportEncoding& encoding, const CoefficientPlanes& planes,
                  JpegBand& band, HuffmanCounts& counts) {
  const int rowsPerMcu = planes.maxV * DCTSIZE;
  const int top = int(band.firstMcuRow) * rowsPerMcu;
  const int bottom = std::min(image.height(), int(band.endMcuRow) * rowsPerMcu);
  jpeg_compress_struct info;
  JpegError error;
  JpegDiscard discard;
  BandCoefficients coefficients;
  coefficients.planes = &planes;
  coefficients.firstMcuRow = band.firstMcuRow;
  coefficients.counts = &counts;
  useJpegErrors(info, error);
  if (setjmp(error.jump) != 0) {
    jpeg_destroy_compress(&info);
    std::memcpy(band.message, error.message, sizeof error.message);
    band.outOfMemory = jpegFailure(error) == kExportOutOfMemory;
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
  // The gathering pass has begun: its MCUs come here from now on.
  info.entropy->encode_mcu = mcuCounter();
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(image.constScanLine(top + int(info.next_scanline)));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_destroy_compress(&info);
  band.done = true;
}

// The banded encode's own records, made before its compressor's setjmp: a
// libjpeg error jumping back to it passes none of their destructors.
struct BandedEncode {
  std::vector<JpegBand> bands;
  std::unique_ptr<HuffmanCodes> codes[2][NUM_HUFF_TBLS];
  std::vector<EntropyBits> scan;
  std::vector<int> carryBits;
};

// Runs `step` on every band on the workers. A band that runs out of memory
// is marked so, and the others go on: no exception leaves a worker.
template <class Step>
void forEachBand(jpeg_compress_struct& info, std::vector<JpegBand>& bands, Step step) {
  runOrFail(info, [&] {
    orv::image::ThreadedForLoop_SE(int(bands.size()), int(bands.size()), [&](int begin, int end) {
      for (int b = begin; b < end; ++b) {
        try {
          step(std::size_t(b));
        } catch (const std::bad_alloc&) {
          bands[std::size_t(b)].outOfMemory = true;
        }
      }
    });
  });
  for (const JpegBand& band : bands) {
    if (band.outOfMemory) failOutOfMemory(info);
  }
}

int encodeInBands(const QImage& image, const ExportEncoding& encoding, JpegDestination& dest,
                  JpegCoefficients& coefficients, CoefficientPlanes& planes, char* message,
                  const std::function<void()>& rowsRead, const std::function<void()>& workReleased,
                  BandedEncode& work) {
  jpeg_compress_struct info;
  JpegError error;
  useJpegErrors(info, error);
  if (setjmp(error.jump) != 0) {
    jpeg_destroy_compress(&info);
    std::memcpy(message, error.message, sizeof error.message);
    return jpegFailure(error);
  }
  jpeg_create_compress(&info);
  coefficients.install(&info);
  writeInto(info, dest);
  configureJpeg(info, image.width(), image.height(), encoding, true);
  if (!planes.layOut(info)) failOutOfMemory(info);

  std::vector<JpegBand>& bands = work.bands;
  const int bandCount = int(std::min<JDIMENSION>(planes.mcuRows, JDIMENSION(orv::image::workerCount())));
  runOrFail(info, [&] { bands.resize(std::size_t(std::max(1, bandCount))); });
  for (std::size_t b = 0; b < bands.size(); ++b) {
    bands[b].firstMcuRow = JDIMENSION(std::size_t(planes.mcuRows) * b / bands.size());
    bands[b].endMcuRow = JDIMENSION(std::size_t(planes.mcuRows) * (b + 1) / bands.size());
  }
  forEachBand(info, bands, [&](std::size_t b) {
    JpegBand& band = bands[b];
    // Counted into a local record copied out once: the bands' records lie
    // side by side.
    HuffmanCounts counts;
    compressBand(image, encoding, planes, band, counts);
    if (!band.done) return;
    counts.foldLanes();
    band.counts = counts;
  });
  for (const JpegBand& band : bands) {
    if (!band.done) {
      std::memcpy(message, band.message, sizeof band.message);
      jpeg_destroy_compress(&info);
      return band.outOfMemory ? kExportOutOfMemory : kExportEncodeFailed;
    }
  }
  // The tables and the output come from the coefficients alone: `image` is
  // not read from here on.
  if (rowsRead) runOrFail(info, rowsRead);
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
  const HuffmanCodes* dcCodes[NUM_HUFF_TBLS] = {};
  const HuffmanCodes* acCodes[NUM_HUFF_TBLS] = {};
  runOrFail(info, [&] {
    for (int t = 0; t < NUM_HUFF_TBLS; ++t) {
      if (dcDone[t]) dcCodes[t] = (work.codes[0][t] = std::make_unique<HuffmanCodes>(*info.dc_huff_tbl_ptrs[t])).get();
      if (acDone[t]) acCodes[t] = (work.codes[1][t] = std::make_unique<HuffmanCodes>(*info.ac_huff_tbl_ptrs[t])).get();
    }
    work.scan.resize(bands.size());
    work.carryBits.assign(bands.size(), 0);
  });
  std::vector<EntropyBits>& scan = work.scan;
  forEachBand(info, bands, [&](std::size_t b) {
    codeBand(info, planes, dcCodes, acCodes, bands[b].firstMcuRow, bands[b].endMcuRow, scan[b]);
  });
  // The scan is all in the bands' bits now. The library's output pass below
  // walks rows of coefficients but passes over every block: the picture's
  // own (144 MB for 24 megapixels) go now, not after the bands are stuffed
  // and the file is written, while a batch renders its next photo.
  planes.memory.release();
  if (workReleased) runOrFail(info, workReleased);
  // Where each band starts in the scan is known now: the bands shift and
  // stuff their bytes on the workers, leaving only their seams to the pass.
  std::vector<int>& carryBits = work.carryBits;
  for (std::size_t b = 1; b < scan.size(); ++b) {
    carryBits[b] = int((carryBits[b - 1] + scan[b - 1].bitLength()) % 8);
  }
  forEachBand(info, bands, [&](std::size_t b) { scan[b].prepare(carryBits[b]); });
  info.optimize_coding = FALSE;
  jvirt_barray_ptr arrays[MAX_COMPONENTS] = {};
  if (!coefficients.presentPassedOver(planes, arrays)) failOutOfMemory(info);
  jpeg_write_coefficients(&info, arrays);
  coefficients.scan = &scan;
  coefficients.startPassOriginal = info.entropy->start_pass;
  info.entropy->start_pass = startBandedScan;
  writeIccMarkers(info, encoding.iccProfile);
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return kExportEncoded;
}

}  // namespace

int writeJpegInBands(const QImage& image, const ExportEncoding& encoding, JpegDestination& dest,
                     JpegCoefficients& coefficients, CoefficientPlanes& planes, char* message,
                     const std::function<void()>& rowsRead, const std::function<void()>& workReleased) {
  BandedEncode work;
  return encodeInBands(image, encoding, dest, coefficients, planes, message, rowsRead, workReleased, work);
}

void setBaselineCoderOverride(bool baseline) { baselineCoderOverride = baseline; }

}  // namespace mtr::app::exportcoders
