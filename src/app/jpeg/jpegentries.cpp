#include "app/jpeg/jpegentries.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

#include <jpeglib.h>

#include "app/jpeg/jpeghuffman.h"
#include "app/jpeg/jpegmadeuprow.h"

namespace mtr::app {
namespace {

constexpr int kMaxBlocksInMcu = 10;  // as libjpeg allows

using huffman::AcCodes;
using huffman::Codes;
using huffman::kLookBits;
using huffman::makeAcCodes;
using huffman::makeCodes;

// a + b and a - b, wrapping around as unsigned numbers do: the DC sums of
// a damaged file may pass the range of an int (libjpeg stops such a file
// itself, in the band whose rows pass it).
int wrapped(int a, int b) { return static_cast<int>(static_cast<unsigned>(a) + static_cast<unsigned>(b)); }
int wrappedDifference(int a, int b) {
  return static_cast<int>(static_cast<unsigned>(a) - static_cast<unsigned>(b));
}

struct BlockCodes {
  const Codes* dc = nullptr;
  const AcCodes* ac = nullptr;
  int component = 0;  // index in the scan
  // How the AC table can end a block of a row of no account.
  const madeuprow::AcEndings* endings = nullptr;
};

// Reads the scan's codes from a bit of its data on. The bits wait at the
// top of a 64-bit word; 0xFF 0x00 in the data is one byte 0xFF. A marker
// ends the data: zeros follow, as libjpeg supplies them, and taking any of
// them is reading past the data. Fill bytes before a stuffed zero (0xFF
// 0xFF 0x00), which libjpeg-turbo reads one way or another as it happens
// to have read ahead, are taken as a marker too, and a code no table has
// ends the reading: no entry is found past either, and the decode that
// reads such data leaves it to libjpeg's own reading (see
// readBlocksOurselves).
class CodeReader {
public:
  CodeReader(const unsigned char* data, std::size_t size, std::uint64_t at)
      : m_data(data), m_size(size), m_next(std::size_t(at >> 3)) {
    refill();
    drop(int(at & 7));
  }

  // One MCU, each block's DC difference added to sums[its place in the
  // MCU]. False at a code no table has, or past the data.
  bool mcuByPlace(const BlockCodes* blocks, int count, int* sums) {
    for (int b = 0; b < count; ++b) {
      if (!block(*blocks[b].dc, *blocks[b].ac, sums[b])) return false;
    }
    return m_bits >= m_zeros;
  }
  // One block, its DC difference added to `dc`.
  bool block(const BlockCodes& codes, int& dc) { return block(*codes.dc, *codes.ac, dc); }

  // The bit after those read: its byte times 8 plus its place in the byte.
  std::uint64_t position() const {
    const int unread = m_bits - m_zeros;
    const int bytes = (unread + 7) / 8;
    std::size_t at = m_next;
    for (int i = 0; i < bytes;) {
      --at;
      // A stuffed zero after 0xFF holds no bits.
      if (m_data[at] == 0 && at > 0 && m_data[at - 1] == 0xFF) continue;
      ++i;
    }
    return std::uint64_t(at) * 8 + std::uint64_t(bytes * 8 - unread);
  }

  bool metMarker() const { return m_marker; }

private:
  void drop(int n) {
    m_word <<= n;
    m_bits -= n;
  }

  void refill() {
    if (m_bits > 32) return;
    if (!m_marker && m_next + 8 <= m_size) {
      std::uint64_t eight;
      std::memcpy(&eight, m_data + m_next, 8);
      // Eight bytes none of which is 0xFF come in at once.
      const std::uint64_t inverse = ~eight;
      if (((inverse - 0x0101010101010101ull) & ~inverse & 0x8080808080808080ull) == 0) {
        const int take = (63 - m_bits) >> 3;
        m_word |= (__builtin_bswap64(eight) >> m_bits) & (~std::uint64_t(0) << (64 - m_bits - take * 8));
        m_next += std::size_t(take);
        m_bits += take * 8;
        return;
      }
    }
    while (m_bits <= 56) {
      unsigned byte = 0;
      if (!m_marker) {
        if (m_next >= m_size) {
          m_marker = true;
        } else if (m_data[m_next] != 0xFF) {
          byte = m_data[m_next++];
        } else if (m_next + 1 < m_size && m_data[m_next + 1] == 0) {
          byte = 0xFF;
          m_next += 2;
        } else {
          m_marker = true;
        }
      }
      if (m_marker) m_zeros += 8;
      m_word |= std::uint64_t(byte) << (56 - m_bits);
      m_bits += 8;
    }
  }

  bool slowSymbol(const Codes& codes, int& symbol) {
    for (int l = kLookBits + 1; l <= 16; ++l) {
      const auto code = std::int32_t(m_word >> (64 - l));
      if (code <= codes.maxCode[l]) {
        drop(l);
        symbol = codes.values[(code + codes.valueOffset[l]) & 0xFF];
        return true;
      }
    }
    return false;
  }

  // As libjpeg reads a block: the DC difference, then AC codes until an end
  // of block (a zero size with any run but 15) or the 63rd coefficient.
  bool block(const Codes& dcCodes, const AcCodes& acCodes, int& dc) {
    refill();
    int size;
    if (const unsigned found = dcCodes.look[m_word >> (64 - kLookBits)]; found != 0) {
      drop(int(found >> 8));
      size = int(found & 0xFF);
    } else if (!slowSymbol(dcCodes, size)) {
      return false;
    }
    if (size != 0) {
      const auto bits = int(m_word >> (64 - size));
      drop(size);
      dc = wrapped(dc, bits < (1 << (size - 1)) ? bits - (1 << size) + 1 : bits);
    }
    int k = 1;
    // The codes of one look, where the block goes on after all but the last
    // of them (a block ends at its 63rd coefficient as at an end of block).
    const auto takeLook = [&] {
      const std::uint32_t fast = acCodes.ac[unsigned(m_word >> (64 - kLookBits))];
      if (fast == 0 || k + int(fast >> 16) >= 64) return false;
      drop(int(fast & 0xFF));
      k += int(fast >> 8 & 0xFF);
      return true;
    };
    while (k < 64) {
      refill();
      // A refill leaves more bits than two looks take; else one code on its
      // own.
      if (takeLook()) {
        takeLook();
        continue;
      }
      const unsigned look = unsigned(m_word >> (64 - kLookBits));
      int symbol;
      if (const unsigned found = acCodes.look[look]; found != 0) {
        drop(int(found >> 8));
        symbol = int(found & 0xFF);
      } else if (!slowSymbol(acCodes, symbol)) {
        return false;
      }
      const int run = symbol >> 4;
      if (const int bits = symbol & 15; bits != 0) {
        drop(bits);
        k += run + 1;
      } else if (run != 15) {
        break;
      } else {
        k += 16;
      }
    }
    return m_bits >= m_zeros;
  }

  const unsigned char* m_data;
  std::size_t m_size;
  std::size_t m_next;
  std::uint64_t m_word = 0;
  int m_bits = 0;
  int m_zeros = 0;  // of m_bits, the zeros past a marker
  bool m_marker = false;
};

// An MCU's start met by a part's reading: where, the how-many-th of the
// part's, and the DC differences the part added up before it, for each
// place of a block in its MCUs (which component's they are depends on where
// the part's MCUs fall among the scan's: see Part::phase).
struct Mark {
  std::uint64_t at = 0;
  long mcu = 0;
  std::array<int, kMaxBlocksInMcu> sums{};
};

// The reading of one part of the data: from its first bit until the first
// MCU that starts at or after the next part's first bit. A part but the
// first starts where an MCU may not: its reading is right from the first
// MCU start the reading of the part before meets too.
struct Part {
  std::uint64_t from = 0;
  std::uint64_t to = 0;
  bool last = false;
  bool known = false;  // the first part, which starts at the scan's start
  // The MCU a part read alone stops at: the last one asked for.
  long stopAt = -1;
  std::vector<Mark> first;  // its first kMeetMarks MCU starts
  std::vector<Mark> spaced;  // every kMarkSpacing-th one
  Mark end;
  bool ended = false;  // at `end`; else it met a marker, or damage, first
  bool failed = false;
  // Once met, where its MCU starts fall among the scan's: at the block of
  // this place in the scan's MCUs (a part may settle on the blocks of
  // another place where blocks of several places share one table set:
  // every block then reads alike), of the scan's MCU its own MCU's count
  // plus mcuOffset.
  int phase = 0;
  long mcuOffset = 0;
  // Its first right MCU, and the DC value of each of the scan's components
  // there.
  long validFrom = 0;
  std::array<int, kMaxBlocksInMcu> metSums{};
  std::array<int, 4> dcAtMet{};
};

constexpr std::size_t kMeetMarks = 4096;
constexpr long kMarkSpacing = 128;
// A part whose reading goes wrong this often before meeting the one before
// is given up.
constexpr int kMostRestarts = 256;

}  // namespace

struct JpegScanCodes::Scan {
  const unsigned char* data = nullptr;
  std::size_t size = 0;
  std::size_t start = 0;  // of the scan's data
  std::size_t heightAt = 0;  // of the frame header's height
  std::array<Codes, 4> dcCodes;
  std::array<AcCodes, 4> acCodes;
  std::array<madeuprow::AcEndings, 4> acEndings;
  BlockCodes blocks[kMaxBlocksInMcu];
  int blockCount = 0;
  // The first block of each of the scan's components within an MCU.
  int firstBlock[4] = {};
  // Whether MCUs read from the block of each place on read as the scan's
  // do: each block of the MCU has the tables of the block that many places
  // on.
  bool alikeFrom[kMaxBlocksInMcu] = {};
  long mcusPerRow = 0;
  long mcuRows = 0;
  int rowsOfMcu = 0;
  long restartInterval = 0;  // MCUs, a whole number of them a row; 0 for none

  void read(Part& part) const;
  // read, with running out of memory for its marks a failure.
  void readCaught(Part& part) const {
    try {
      read(part);
    } catch (const std::bad_alloc&) {
      part.failed = true;
    }
  }
  bool meet(const Part& before, Part& part) const;
  // The scan's DC values at a mark of a part that has been met.
  std::array<int, 4> dcAt(const Part& part, const Mark& mark) const;
  // The entry of MCU `mcu`; read on from `before` (the entry of MCU
  // `beforeMcu`, an earlier one) where that is nearer than any mark.
  bool entry(const std::vector<Part>& parts, long mcu, JpegRowEntry& out, const JpegRowEntry* before = nullptr,
             long beforeMcu = 0) const;
  bool restartEntries(const std::vector<int>& rows, int parts, std::size_t leastPartBytes,
                      std::vector<JpegRowEntry>& out) const;
};

void JpegScanCodes::Scan::read(Part& part) const {
  std::uint64_t from = part.from;
  for (int restarts = 0; restarts <= kMostRestarts; ++restarts) {
    part.first.clear();
    part.spaced.clear();
    // A part's reading starts on a byte of data, not on the zero stuffed
    // after a 0xFF, so that the places it notes are those of any reading.
    const std::size_t byte = std::size_t(from >> 3);
    if (!part.known && byte > 0 && byte < size && data[byte] == 0 && data[byte - 1] == 0xFF) from = (from | 7) + 1;
    CodeReader reader(data, size, from);
    Mark here;
    for (;;) {
      here.at = reader.position();
      if ((!part.last && here.at >= part.to) || here.mcu == part.stopAt) {
        part.end = here;
        part.ended = true;
        return;
      }
      if (part.first.size() < kMeetMarks) part.first.push_back(here);
      if (here.mcu % kMarkSpacing == 0) part.spaced.push_back(here);
      if (!reader.mcuByPlace(blocks, blockCount, here.sums.data())) break;
      ++here.mcu;
    }
    // A marker ends the scan's data (a file may hold more after its
    // picture, a camera's preview for one): the parts after it are not the
    // picture's, and what comes before the marker is the scan's to its end,
    // or damage for libjpeg to tell. A reading from the scan's start that
    // goes wrong has met damage: what it read before stands, and libjpeg
    // tells the damage in the band whose rows hold it.
    if (reader.metMarker() || part.known) return;
    // The reading took bits that do not start an MCU for codes; it starts
    // again further on.
    from = (reader.position() / 8 + 1) * 8;
    if (from >= part.to) break;
  }
  part.failed = true;
}

std::array<int, 4> JpegScanCodes::Scan::dcAt(const Part& part, const Mark& mark) const {
  std::array<int, 4> dc = part.dcAtMet;
  for (int b = 0; b < blockCount; ++b) {
    int& value = dc[blocks[(b + part.phase) % blockCount].component];
    value = wrapped(value, wrappedDifference(mark.sums[b], part.metSums[b]));
  }
  return dc;
}

// Reads on from the end of the part before (whose reading is right from
// where it was met on) block by block until a block's start where the part
// started an MCU as well, MCUs from there reading as the scan's; from there
// on both readings are the same.
bool JpegScanCodes::Scan::meet(const Part& before, Part& part) const {
  if (!before.ended || part.first.empty()) return false;
  CodeReader reader(data, size, before.end.at);
  long mcu = before.end.mcu + before.mcuOffset;
  int place = before.phase;
  std::array<int, 4> dc = dcAt(before, before.end);
  std::size_t j = 0;
  for (;;) {
    const std::uint64_t at = reader.position();
    while (j < part.first.size() && part.first[j].at < at) ++j;
    if (j == part.first.size()) return false;
    if (part.first[j].at == at && alikeFrom[place]) {
      const Mark& met = part.first[j];
      part.phase = place;
      part.mcuOffset = mcu - met.mcu;
      part.validFrom = met.mcu;
      part.metSums = met.sums;
      part.dcAtMet = dc;
      return !part.ended || part.end.mcu >= met.mcu;
    }
    if (!reader.block(blocks[place], dc[blocks[place].component])) return false;
    if (++place == blockCount) {
      place = 0;
      ++mcu;
    }
  }
}

bool JpegScanCodes::Scan::entry(const std::vector<Part>& parts, long mcu, JpegRowEntry& out,
                                const JpegRowEntry* before, long beforeMcu) const {
  // Blocks counted from the scan's first.
  const auto blockOf = [this](const Part& part, long partMcu) {
    return (partMcu + part.mcuOffset) * blockCount + part.phase;
  };
  const long wanted = mcu * blockCount;
  for (std::size_t p = 0; p < parts.size(); ++p) {
    const Part& part = parts[p];
    // A part is right from where the one before met it up to where it met
    // the one after.
    if (wanted < blockOf(part, part.validFrom)) return false;
    if (p + 1 < parts.size() && wanted >= blockOf(parts[p + 1], parts[p + 1].validFrom)) continue;
    // The nearest mark at or before it from where the part's reading is
    // right (the one where it was met at least).
    const Mark* from = nullptr;
    for (const Mark& mark : part.first) {
      if (blockOf(part, mark.mcu) > wanted) break;
      if (mark.mcu >= part.validFrom) from = &mark;
    }
    for (const Mark& mark : part.spaced) {
      if (blockOf(part, mark.mcu) > wanted) break;
      if (mark.mcu >= part.validFrom && (from == nullptr || mark.mcu > from->mcu)) from = &mark;
    }
    if (from == nullptr) return false;
    std::uint64_t start = from->at;
    std::array<int, 4> dc = dcAt(part, *from);
    int place = part.phase;
    long block = blockOf(part, from->mcu);
    // Past the parts that met (where a part never met the one before), the
    // entries are read on one from the other, not each from the last mark.
    if (before != nullptr && beforeMcu <= mcu && beforeMcu * blockCount > block) {
      start = std::uint64_t(before->byte) * 8 + std::uint64_t(before->bit);
      std::copy(before->dc, before->dc + 4, dc.begin());
      place = 0;
      block = beforeMcu * blockCount;
    }
    CodeReader reader(data, size, start);
    for (; block < wanted; ++block) {
      if (!reader.block(blocks[place], dc[blocks[place].component])) return false;
      if (++place == blockCount) place = 0;
    }
    const std::uint64_t at = reader.position();
    out.byte = std::size_t(at >> 3);
    out.bit = int(at & 7);
    for (int c = 0; c < 4; ++c) out.dc[c] = dc[c];
    return out.byte < size;
  }
  return false;
}

// In a scan with restart markers a row begins after the marker that ends
// the intervals above it, on a whole byte and with every DC value 0. The
// markers are counted in parts at once, each part those whose code byte it
// holds, up to the first marker of another kind (the end of the scan).
bool JpegScanCodes::Scan::restartEntries(const std::vector<int>& rows, int parts, std::size_t leastPartBytes,
                                         std::vector<JpegRowEntry>& out) const {
  struct Found {
    std::vector<std::size_t> after;  // the byte after each restart marker
    bool ended = false;  // at another marker
    bool failed = false;  // out of memory
  };
  const std::size_t bytes = size - start;
  parts = int(std::clamp<std::size_t>(bytes / std::max<std::size_t>(leastPartBytes, 1), 1,
                                      std::size_t(std::max(parts, 1))));
  std::vector<Found> found(static_cast<std::size_t>(parts));
  const auto count = [&](int p) {
    const std::size_t from = start + bytes * std::size_t(p) / std::size_t(parts);
    const std::size_t to = start + bytes * std::size_t(p + 1) / std::size_t(parts);
    Found& part = found[std::size_t(p)];
    // A marker's code byte follows a 0xFF (the last of any fill bytes).
    for (std::size_t at = std::max(from, start + 1) - 1; at + 1 < to;) {
      const void* next = std::memchr(data + at, 0xFF, to - 1 - at);
      if (next == nullptr) break;
      at = std::size_t(static_cast<const unsigned char*>(next) - data);
      const unsigned code = data[at + 1];
      ++at;
      if (code == 0 || code == 0xFF) continue;
      if (code < 0xD0 || code > 0xD7) {
        part.ended = true;
        return;
      }
      part.after.push_back(at + 1);
    }
  };
  const auto countCaught = [&](int p) {
    try {
      count(p);
    } catch (const std::bad_alloc&) {
      found[std::size_t(p)].failed = true;
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(found.size());
  for (int p = 1; p < parts; ++p) {
    try {
      threads.emplace_back([&countCaught, p] { countCaught(p); });
    } catch (const std::system_error&) {
      break;
    }
  }
  countCaught(0);
  for (std::thread& thread : threads) thread.join();
  for (std::size_t p = threads.size() + 1; p < found.size(); ++p) countCaught(int(p));
  std::vector<std::size_t> after;
  for (const Found& part : found) {
    if (part.failed) return false;
    after.insert(after.end(), part.after.begin(), part.after.end());
    if (part.ended) break;
  }
  out.assign(rows.size(), JpegRowEntry{});
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const long restarts = long(rows[k]) * mcusPerRow / restartInterval;
    if (restarts < 1 || std::size_t(restarts) > after.size() || after[std::size_t(restarts) - 1] >= size) {
      out.clear();
      return false;
    }
    out[k].byte = after[std::size_t(restarts) - 1];
    out[k].restarts = restarts;
  }
  return true;
}

JpegScanCodes::JpegScanCodes() = default;
JpegScanCodes::~JpegScanCodes() = default;

namespace {

// Where the frame header's height is and where the scan's data start, from
// the markers before the first scan; false for anything else.
bool headerPlaces(const unsigned char* data, std::size_t size, std::size_t& heightAt, std::size_t& scanStart) {
  if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return false;
  std::size_t at = 2;
  heightAt = 0;
  for (;;) {
    if (at >= size || data[at] != 0xFF) return false;
    while (at < size && data[at] == 0xFF) ++at;
    if (at + 2 >= size) return false;
    const int marker = data[at++];
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;
    const std::size_t length = std::size_t(data[at]) << 8 | data[at + 1];
    if (length < 2 || at + length > size) return false;
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (length < 8 || heightAt != 0) return false;
      heightAt = at + 3;
    }
    at += length;
    if (marker == 0xDA) {
      scanStart = at;
      return heightAt != 0;
    }
  }
}

// Writes codes as a scan's data: 0xFF is followed by a stuffed zero.
class CodeWriter {
public:
  explicit CodeWriter(std::vector<unsigned char>& out) : m_out(out) {}
  void put(unsigned value, int bits) {
    if (bits == 0) return;
    m_word = m_word << bits | (value & ((1u << bits) - 1));
    m_bits += bits;
    while (m_bits >= 8) {
      m_bits -= 8;
      putByte((m_word >> m_bits) & 0xFF);
    }
  }
  // The bits written but not yet a whole byte, at the top of a byte.
  unsigned pending(int& bits) const {
    bits = m_bits;
    return unsigned(m_word << (8 - m_bits)) & 0xFF;
  }
  void putByte(unsigned byte) {
    m_out.push_back(static_cast<unsigned char>(byte));
    if (byte == 0xFF) m_out.push_back(0);
  }

private:
  std::vector<unsigned char>& m_out;
  std::uint64_t m_word = 0;
  int m_bits = 0;
};

}  // namespace

bool JpegScanCodes::read(const jpeg_decompress_struct& info, const unsigned char* data, std::size_t size) {
  m_scan.reset();
  if (info.progressive_mode || info.arith_code || info.data_precision != 8) {
    return false;
  }
  if (info.comps_in_scan != info.num_components || info.comps_in_scan < 1 || info.comps_in_scan > 4) return false;
  auto scan = std::make_unique<Scan>();
  if (!headerPlaces(data, size, scan->heightAt, scan->start)) return false;
  // libjpeg's memory source stopped reading the header where the scan's
  // data start.
  if (info.src == nullptr || info.src->next_input_byte != data + scan->start) return false;
  scan->data = data;
  scan->size = size;
  bool dcMade[4] = {};
  bool acMade[4] = {};
  const int maxH = info.max_h_samp_factor;
  const int maxV = info.max_v_samp_factor;
  if (maxH < 1 || maxV < 1) return false;
  for (int c = 0; c < info.comps_in_scan; ++c) {
    const jpeg_component_info* component = info.cur_comp_info[c];
    if (component == nullptr) return false;
    const int dcTable = component->dc_tbl_no;
    const int acTable = component->ac_tbl_no;
    if (dcTable < 0 || dcTable > 3 || acTable < 0 || acTable > 3) return false;
    if (info.dc_huff_tbl_ptrs[dcTable] == nullptr || info.ac_huff_tbl_ptrs[acTable] == nullptr) return false;
    if (!dcMade[dcTable]) {
      if (!makeCodes(*info.dc_huff_tbl_ptrs[dcTable], true, scan->dcCodes[dcTable])) return false;
      dcMade[dcTable] = true;
    }
    if (!acMade[acTable]) {
      if (!makeAcCodes(*info.ac_huff_tbl_ptrs[acTable], scan->acCodes[acTable])) return false;
      scan->acEndings[acTable] = madeuprow::acEndings(scan->acCodes[acTable].length);
      acMade[acTable] = true;
    }
    // One component alone is coded block by block, whatever its sampling:
    // only the usual one block an MCU is taken.
    const int blocks = info.comps_in_scan == 1 ? 1 : component->h_samp_factor * component->v_samp_factor;
    if (info.comps_in_scan == 1 && (component->h_samp_factor != maxH || component->v_samp_factor != maxV)) {
      return false;
    }
    scan->firstBlock[c] = scan->blockCount;
    for (int b = 0; b < blocks; ++b) {
      if (scan->blockCount == kMaxBlocksInMcu) return false;
      scan->blocks[scan->blockCount++] =
          BlockCodes{&scan->dcCodes[dcTable], &scan->acCodes[acTable], c, &scan->acEndings[acTable]};
    }
  }
  for (int place = 0; place < scan->blockCount; ++place) {
    bool alike = true;
    for (int b = 0; b < scan->blockCount; ++b) {
      const BlockCodes& shifted = scan->blocks[(b + place) % scan->blockCount];
      alike = alike && shifted.dc == scan->blocks[b].dc && shifted.ac == scan->blocks[b].ac;
    }
    scan->alikeFrom[place] = alike;
  }
  const long width = long(info.image_width);
  const long height = long(info.image_height);
  if (width < 1 || height < 1) return false;
  if (info.comps_in_scan == 1) {
    // A single component's blocks, in rows as libjpeg counts them for it.
    const jpeg_component_info* component = info.cur_comp_info[0];
    const long columns = (width * component->h_samp_factor + maxH - 1) / maxH;
    const long rows = (height * component->v_samp_factor + maxV - 1) / maxV;
    scan->mcusPerRow = (columns + 7) / 8;
    scan->mcuRows = (rows + 7) / 8;
    if (component->v_samp_factor != 1 || maxV != 1) return false;
    scan->rowsOfMcu = 8;
  } else {
    scan->mcusPerRow = (width + 8 * maxH - 1) / (8 * maxH);
    scan->mcuRows = (height + 8 * maxV - 1) / (8 * maxV);
    scan->rowsOfMcu = 8 * maxV;
  }
  scan->restartInterval = long(info.restart_interval);
  if (scan->restartInterval != 0 && scan->mcusPerRow % scan->restartInterval != 0) return false;
  m_scan = std::move(scan);
  return true;
}

int JpegScanCodes::rowsOfMcu() const { return m_scan ? m_scan->rowsOfMcu : 0; }

std::size_t JpegScanCodes::codedBytes() const { return m_scan ? m_scan->size - m_scan->start : 0; }

bool JpegScanCodes::rowsCanBeMade() const {
  if (!m_scan) return false;
  if (m_scan->restartInterval != 0) return true;
  for (int b = 0; b < m_scan->blockCount; ++b) {
    if (m_scan->blocks[b].endings->cheapest < 0) return false;
  }
  return true;
}

int JpegScanCodes::madeUpRows() const { return m_scan && m_scan->restartInterval == 0 ? m_scan->rowsOfMcu : 0; }

bool JpegScanCodes::entries(const std::vector<int>& rows, int parts, std::vector<JpegRowEntry>& out,
                            std::size_t leastPartBytes, std::pair<int, int>* chainedParts) const {
  out.clear();
  if (!m_scan || rows.empty()) return false;
  const Scan& scan = *m_scan;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    if (rows[k] <= 0 || rows[k] >= scan.mcuRows || (k > 0 && rows[k] <= rows[k - 1])) return false;
  }
  if (scan.restartInterval != 0) return scan.restartEntries(rows, parts, leastPartBytes, out);
  const std::uint64_t first = std::uint64_t(scan.start) * 8;
  const std::uint64_t bits = std::uint64_t(scan.size) * 8 - first;
  const std::uint64_t least = std::uint64_t(std::max<std::size_t>(leastPartBytes, 1)) * 8;
  parts = int(std::clamp<std::uint64_t>(bits / least, 1, std::uint64_t(std::max(parts, 1))));
  std::vector<Part> read(static_cast<std::size_t>(parts));
  for (int p = 0; p < parts; ++p) {
    read[p].from = (first + bits * std::uint64_t(p) / std::uint64_t(parts)) & ~std::uint64_t(7);
    read[p].to = (first + bits * std::uint64_t(p + 1) / std::uint64_t(parts)) & ~std::uint64_t(7);
    read[p].last = p + 1 == parts;
    read[p].known = p == 0;
  }
  // Read in one part, the codes are read no further than needed.
  if (parts == 1) read[0].stopAt = long(rows.back()) * scan.mcusPerRow;
  std::vector<std::thread> threads;
  threads.reserve(read.size());
  for (int p = 1; p < parts; ++p) {
    try {
      threads.emplace_back([&scan, &part = read[p]] { scan.readCaught(part); });
    } catch (const std::system_error&) {
      // Read here after the first.
      break;
    }
  }
  scan.readCaught(read[0]);
  for (std::thread& thread : threads) thread.join();
  for (std::size_t p = threads.size() + 1; p < read.size(); ++p) scan.readCaught(read[p]);
  // The parts whose readings are right from where the one before met them,
  // up to the one that met the marker after the scan's data. Past the last
  // of them, or where one went wrong or never met the one before, the
  // entries are read on from the last of them.
  std::size_t chained = 0;
  for (std::size_t p = 0; p < read.size(); ++p) {
    if (read[p].failed || (p > 0 && !scan.meet(read[p - 1], read[p]))) break;
    chained = p + 1;
    if (!read[p].ended) break;
  }
  if (chainedParts != nullptr) *chainedParts = {parts, int(chained)};
  if (chained == 0) return false;
  read.resize(chained);
  out.resize(rows.size());
  for (std::size_t k = 0; k < rows.size(); ++k) {
    if (!scan.entry(read, long(rows[k]) * scan.mcusPerRow, out[k], k > 0 ? &out[k - 1] : nullptr,
                    k > 0 ? long(rows[k - 1]) * scan.mcusPerRow : 0)) {
      out.clear();
      return false;
    }
  }
  return true;
}

bool JpegScanCodes::prefix(const JpegRowEntry& entry, int rows, std::vector<unsigned char>& out,
                           std::size_t& resume) const {
  if (!m_scan || rows < 1 || entry.byte >= m_scan->size || entry.bit < 0 || entry.bit > 7) return false;
  const Scan& scan = *m_scan;
  const int height = madeUpRows() + rows;
  if (height > 65535) return false;
  if (scan.restartInterval != 0) {
    if (entry.bit != 0) return false;
    out.assign(scan.data, scan.data + scan.start);
    out[scan.heightAt] = static_cast<unsigned char>(height >> 8);
    out[scan.heightAt + 1] = static_cast<unsigned char>(height & 0xFF);
    resume = entry.byte;
    return true;
  }
  // Each component's DC value is reached by differences in its blocks of
  // the row (where the table has no code for no difference, every block
  // takes one), and every block ends as cheaply as its AC table allows: at
  // once where it has an end of block.
  std::vector<int> differences[4];
  long bits = 0;
  for (int c = 0; c < 4; ++c) {
    long count = 0;
    for (int b = 0; b < scan.blockCount; ++b) count += scan.blocks[b].component == c ? scan.mcusPerRow : 0;
    if (count == 0) continue;
    const Codes& dc = *scan.blocks[scan.firstBlock[c]].dc;
    if (!madeuprow::dcDifferences(dc.length, entry.dc[c], count, differences[c])) return false;
    for (const int difference : differences[c]) {
      const int size = madeuprow::category(difference);
      bits += long(dc.length[size]) + size;
    }
  }
  for (int b = 0; b < scan.blockCount; ++b) {
    const madeuprow::AcEndings& endings = *scan.blocks[b].endings;
    if (endings.cheapest < 0) return false;
    bits += scan.mcusPerRow * long(endings.bits[endings.cheapest]);
  }
  // The row must end where the entry's bit sits in its byte, so that the
  // rest of the data follows byte for byte: blocks that end in another way
  // (one to a block, each in an MCU of its own) make up the difference.
  const int wanted = int(((entry.bit - bits) % 8 + 8) % 8);
  struct Added {
    int block = -1;
    int place = 0;  // of the ending taken instead of the cheapest
  };
  std::vector<Added> added;
  if (wanted != 0) {
    // The fewest other endings that reach the difference, over the
    // differences the tables offer, each the cheapest way there.
    Added way[8];
    int extra[8];
    std::fill(extra, extra + 8, -1);
    for (int b = 0; b < scan.blockCount; ++b) {
      const madeuprow::AcEndings& endings = *scan.blocks[b].endings;
      for (int place = 0; place < 8; ++place) {
        if (endings.bits[place] < 0 || place == endings.cheapest) continue;
        const int c = (place - endings.cheapest + 8) % 8;
        const int cost = endings.bits[place] - endings.bits[endings.cheapest];
        if (extra[c] < 0 || cost < extra[c]) {
          extra[c] = cost;
          way[c] = Added{b, place};
        }
      }
    }
    int steps[8];
    int previous[8];
    std::fill(steps, steps + 8, -1);
    steps[0] = 0;
    std::vector<int> queue = {0};
    for (std::size_t q = 0; q < queue.size(); ++q) {
      for (int c = 1; c < 8; ++c) {
        if (extra[c] < 0) continue;
        const int next = (queue[q] + c) % 8;
        if (steps[next] >= 0) continue;
        steps[next] = steps[queue[q]] + 1;
        previous[next] = c;
        queue.push_back(next);
      }
    }
    if (steps[wanted] < 0 || steps[wanted] > scan.mcusPerRow) return false;
    for (int r = wanted; r != 0; r = (r - previous[r] + 8) % 8) added.push_back(way[previous[r]]);
  }

  out.assign(scan.data, scan.data + scan.start);
  out[scan.heightAt] = static_cast<unsigned char>(height >> 8);
  out[scan.heightAt + 1] = static_cast<unsigned char>(height & 0xFF);
  CodeWriter writer(out);
  std::size_t taken[4] = {};
  for (long m = 0; m < scan.mcusPerRow; ++m) {
    for (int b = 0; b < scan.blockCount; ++b) {
      const BlockCodes& block = scan.blocks[b];
      const int value = differences[block.component][taken[block.component]++];
      const int size = madeuprow::category(value);
      writer.put(block.dc->code[size], block.dc->length[size]);
      writer.put(unsigned(value >= 0 ? value : value + (1 << size) - 1), size);
      const bool other = std::size_t(m) < added.size() && added[std::size_t(m)].block == b;
      for (const std::uint8_t symbol : block.endings->symbols[other ? added[std::size_t(m)].place : block.endings->cheapest]) {
        writer.put(block.ac->code[symbol], block.ac->length[symbol]);
        writer.put((1u << (symbol & 15)) - 1, symbol & 15);
      }
    }
  }
  int pending = 0;
  const unsigned high = writer.pending(pending);
  if (pending != entry.bit) return false;
  resume = entry.byte;
  if (entry.bit != 0) {
    // The entry's byte, its bits the row before took replaced by the last
    // of the row written here.
    const unsigned char byte = scan.data[entry.byte];
    writer.putByte(high | (byte & (0xFFu >> entry.bit)));
    resume = entry.byte + (byte == 0xFF ? 2 : 1);
  }
  return resume <= scan.size;
}

}  // namespace mtr::app
