#include "app/jpeg/jpegdecoder.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include <jpeglib.h>
#include <jerror.h>
#include <jpegint.h>

#include "app/color/cmyktorgb.h"
#include "app/jpeg/jpegbandplan.h"
#include "app/jpeg/jpegblockreader.h"
#include "app/jpeg/jpegentries.h"
#include "app/jpeg/jpegjoinedsource.h"
#include "imaging/core/thread.h"

namespace mtr::app {
namespace {

// Where an arithmetic-coded scan's data has run out, the decoder takes zero
// bytes: an encoder leaves out the zero bytes its data would end with. The
// bytes of such a file are handed to libjpeg up to each marker but a
// restart marker, so that the zero bytes the decoder asks for past it are
// handed over here and counted (see fillArithmeticData).
struct ArithmeticSource {
  jpeg_source_mgr manager;
  const JOCTET* data = nullptr;
  std::size_t size = 0;
  std::size_t next = 0;  // where the next stretch of the data begins
  JOCTET zero = 0;
};

// libjpeg reports errors by calling error_exit, which must not return; the
// decode jumps back out of it. Warnings (corrupt data, a file cut short)
// only raise a flag: such files go to GraphicsMagick, whose handling of them
// the program keeps, once jpegScanDataCut has turned away those cut off
// inside the picture.
struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  bool warned = false;
  // A scan met a marker before its last block: every block after it
  // decodes from no data.
  bool cut = false;
  // The components (a bit for each index) that appeared in a scan so far.
  unsigned scanned = 0;
  // An arithmetic-coded scan under way (see watchedDecodeMcu).
  struct ArithmeticScan {
    int number = 0;
    boolean (*decodeMcu)(j_decompress_ptr, JBLOCKROW*) = nullptr;
    long mcus = 0;          // MCUs of the scan decoded so far
    bool decoding = false;  // inside the decoder's method for an MCU
    // The MCU under way begins a restart interval: libjpeg reads the
    // interval's marker first, while the restart number it expects is the
    // one noted here.
    bool restartDue = false;
    int restartNumber = 0;
    // Past the marker: the zero bytes supplied, and the blocks decoded and
    // the decisions of even odds among them (see zeroBytesAllowed), from
    // the MCU that took the first zero byte on.
    long zeros = 0;
    long blocks = 0;
    long evenOdds = 0;
    // What the MCU under way may take before it ends.
    double allowed = 0;
  } arithmetic;
  ArithmeticSource source;
  // The rows a decode owes the sink from where the program's block reader
  // gave the file back (the first not handed over yet, and the end).
  int resumeRow = 0;
  int resumeTo = 0;
};

void decodeErrorExit(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1); }

// What the jump back says when the decode stopped at a cut.
constexpr int kStoppedAtCut = 2;
// What the jump back says when the program's block reader gave the file back
// to libjpeg's own reading of the codes.
constexpr int kGivenBack = 3;

void givenBack(jpeg_decompress_struct& info) {
  std::longjmp(reinterpret_cast<JpegErrors*>(info.err)->jump, kGivenBack);
}

// The program's block reader costs some 0.03 ms to set up (its tables) and
// gains some 0.07 us on every block it reads: from about 500 blocks on it
// pays (a 320 x 240 photo of 1,800 blocks decodes a fifth faster). Below
// this many blocks in the scan libjpeg alone reads them.
constexpr long kBlocksForOwnReader = 1024;

bool ownReaderPays(const jpeg_decompress_struct& info) {
  return long(info.MCUs_per_row) * long(info.MCU_rows_in_scan) * long(info.blocks_in_MCU) >= kBlocksForOwnReader;
}

bool restartMarker(int marker) { return marker >= JPEG_RST0 && marker <= JPEG_RST0 + 7; }

void jpegMessage(j_common_ptr info, int level) {
  if (level >= 0) return;
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  errors->warned = true;
  if (!info->is_decompressor) return;
  const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
  switch (info->err->msg_code) {
    case JWRN_HIT_MARKER:
      // A block wanted data and met the marker now unread (the memory
      // source shows the end of the data as an end marker). Only at a
      // restart marker does libjpeg pick the picture up again: the rest of
      // that interval is lost, not the rest of the scan. Anywhere else the
      // scan's data stopped early, whatever follows.
      if (!(restartMarker(decompress->unread_marker) && decompress->restart_interval != 0)) errors->cut = true;
      break;
    case JWRN_MUST_RESYNC:
      // Where the next interval should begin another kind of marker stands:
      // the scan ends there, with intervals still to come.
      if (!restartMarker(info->err->msg_parm.i[0])) errors->cut = true;
      break;
    case JWRN_ARITH_BAD_CODE:
      // Zero bytes supplied past the end of the scan's data: what an
      // encoder left out never decodes to an invalid code, and the decoder
      // stops decoding the scan's blocks here.
      if (errors->arithmetic.zeros != 0 ||
          (decompress->unread_marker != 0 && !restartMarker(decompress->unread_marker))) {
        errors->cut = true;
      }
      break;
    default: break;
  }
}

void jpegSilent(j_common_ptr) {}

// A progressive file may hold any number of scans, each a pass over the whole
// picture: a few kilobytes can cost minutes. GraphicsMagick's reader stops
// after 100 by default; the direct decode leaves such files to it.
constexpr int kMaxScans = 100;

// Whether an arithmetic-coded scan's data stopped early is told by the
// zero bytes its decoder takes past the end of the data. An encoder leaves
// out only zero bytes, so a whole scan takes back what they carry: the
// last bytes of the coder's final value (at most two, with the two bytes
// the decoder reads ahead of its decisions: four in all), the likeliest
// decisions of the content that follows (a run of them costs next to
// nothing, and less the longer it runs: steady content, a gradient or an
// even area, codes to zero bits), and the decisions of even odds (signs of
// coefficients, the refinements of DC values), a whole bit each. A scan
// whose data was cut decodes its rest from zeros through statistics of the
// content before the cut, whose likeliest decisions are not the picture's:
// it takes a byte or more a block.
//
// What remains: a cut that leaves out only the last bytes of a scan's data
// (most cuts of up to eight bytes, one in ten of up to 64) cannot be told
// from a whole scan, and neither can a cut whose rest decodes as cheaply as
// a whole scan's: the rest of a scan of DC refinements (one bit of even
// odds a block, whatever the picture), of a scan cut inside an even area
// whose statistics foretell more of it, or of the last restart interval of
// a scan of high frequencies whose statistics foretell ends of blocks; and
// a progressive file cut before a scan's first byte of data reads as one
// whose last scan adds nothing. Such files load with the rows after the cut
// wrong (or short of the last scans' detail).
constexpr double kFinalBytes = 4;
// Bytes a run of likeliest decisions costs, for each time it doubles, and
// for each block beyond the time the coder's estimate can get no surer
// (about a thirty-thousandth of a bit a decision, a few decisions a block).
constexpr double kRunBytesPerDoubling = 1.5;
constexpr double kRunBytesPerBlock = 1.0 / 65536;

double zeroBytesAllowed(long blocks, long evenOdds) {
  return kFinalBytes - kRunBytesPerDoubling + kRunBytesPerDoubling * std::log2(1.0 + double(blocks)) +
         kRunBytesPerBlock * double(blocks) + double(evenOdds) / 8;
}

// The most bytes of zeros one MCU can take, however its decisions come out
// (a coefficient's decisions are fewer than 36, and a decision made from
// zero bits costs less than two bits): the decode stops there even before
// the MCU ends.
constexpr double kMostBytesPerBlock = DCTSIZE2 * 36 * 2 / 8;

int zeroAcCoefficients(const JCOEF* block) {
  int zeros = 0;
  for (int k = 1; k < DCTSIZE2; ++k) zeros += block[k] == 0 ? 1 : 0;
  return zeros;
}

// The arithmetic decoder's method for an MCU, watched: the restart marker
// it may read first, and what the MCU took past the end of the data. Its
// decisions of even odds are the signs of the AC coefficients it makes
// non-zero (every other coefficient it touches is refined, not made, or is
// a DC value, whose sign has odds of its own), or one refinement bit a
// block in a scan that refines DC values.
boolean watchedDecodeMcu(j_decompress_ptr info, JBLOCKROW* blocks) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  auto& scan = errors->arithmetic;
  const int count = std::min(info->blocks_in_MCU, D_MAX_BLOCKS_IN_MCU);
  scan.restartDue = info->restart_interval != 0 && scan.mcus != 0 && scan.mcus % long(info->restart_interval) == 0;
  scan.restartNumber = info->marker->next_restart_num;
  const bool pastBefore = scan.zeros != 0;
  const long blocksBefore = pastBefore ? scan.blocks : 0;
  scan.allowed = zeroBytesAllowed(blocksBefore + count, scan.evenOdds) + kMostBytesPerBlock * count;
  int zerosBefore = 0;
  for (int b = 0; b < count; ++b) zerosBefore += zeroAcCoefficients(blocks[b][0]);
  scan.decoding = true;
  const boolean decoded = scan.decodeMcu(info, blocks);
  scan.decoding = false;
  ++scan.mcus;
  if (scan.zeros == 0) return decoded;
  scan.blocks = blocksBefore + count;
  if (info->progressive_mode && info->Ss == 0 && info->Ah != 0) {
    scan.evenOdds += count;
  } else {
    int zerosAfter = 0;
    for (int b = 0; b < count; ++b) zerosAfter += zeroAcCoefficients(blocks[b][0]);
    scan.evenOdds += zerosBefore - zerosAfter;
  }
  if (double(scan.zeros) > zeroBytesAllowed(scan.blocks, scan.evenOdds)) {
    errors->cut = true;
    std::longjmp(errors->jump, kStoppedAtCut);
  }
  return decoded;
}

// The first marker at or after `from` but a restart marker (a 0xFF
// followed by a code that is neither a stuffed zero nor a restart number,
// after any 0xFF fill bytes), or the end of the data.
std::size_t stretchEnd(const JOCTET* data, std::size_t size, std::size_t from) {
  for (std::size_t at = from; at < size; ++at) {
    if (data[at] != 0xFF) continue;
    std::size_t code = at + 1;
    while (code < size && data[code] == 0xFF) ++code;
    if (code == size) return at;
    if (data[code] != 0 && !restartMarker(data[code])) return at;
    at = code;
  }
  return size;
}

void serveStretch(ArithmeticSource& source, std::size_t from) {
  const std::size_t end = stretchEnd(source.data, source.size, from + 1);
  source.manager.next_input_byte = source.data + from;
  source.manager.bytes_in_buffer = end - from;
  source.next = end;
}

// libjpeg asks for more bytes. Inside an MCU of an arithmetic-coded scan
// (but while it reads the restart marker that begins an interval), the
// decoder has met the marker after its data: it takes one zero byte, and
// the decode stops once the MCU took more than it can. Anywhere else the
// marker comes next, and the data after it; past the end of the data, an
// end marker with a warning, as libjpeg's memory source hands over.
boolean fillArithmeticData(j_decompress_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  auto& source = errors->source;
  auto& scan = errors->arithmetic;
  const bool readingRestart = scan.restartDue && info->marker->next_restart_num == scan.restartNumber;
  if (scan.decoding && !readingRestart) {
    if (double(++scan.zeros) > scan.allowed) {
      errors->cut = true;
      std::longjmp(errors->jump, kStoppedAtCut);
    }
    source.manager.next_input_byte = &source.zero;
    source.manager.bytes_in_buffer = 1;
    return TRUE;
  }
  if (source.next >= source.size) {
    static const JOCTET kEnd[2] = {0xFF, JPEG_EOI};
    WARNMS(info, JWRN_JPEG_EOF);
    source.manager.next_input_byte = kEnd;
    source.manager.bytes_in_buffer = 2;
    return TRUE;
  }
  serveStretch(source, source.next);
  return TRUE;
}

// Markers between scans skip what they do not keep; skipped past the end
// of the data, the end marker comes next.
void skipArithmeticData(j_decompress_ptr info, long count) {
  auto& source = reinterpret_cast<JpegErrors*>(info->err)->source;
  if (count <= 0) return;
  if (std::size_t(count) <= source.manager.bytes_in_buffer) {
    source.manager.next_input_byte += count;
    source.manager.bytes_in_buffer -= std::size_t(count);
    return;
  }
  const std::size_t to = source.next + (std::size_t(count) - source.manager.bytes_in_buffer);
  source.manager.bytes_in_buffer = 0;
  if (to >= source.size) {
    source.next = source.size;
    return;
  }
  serveStretch(source, to);
}

void noSourceStep(j_decompress_ptr) {}

// After the header of an arithmetic-coded file (read through libjpeg's
// memory source over `data`), its scans' bytes come through `errors`'s
// source, from where the header's reading stopped.
void serveArithmeticData(jpeg_decompress_struct& info, JpegErrors& errors, const void* data, std::size_t size) {
  if (!info.arith_code) return;
  ArithmeticSource& source = errors.source;
  source.data = static_cast<const JOCTET*>(data);
  source.size = size;
  const auto at = reinterpret_cast<std::uintptr_t>(info.src->next_input_byte);
  const auto begin = reinterpret_cast<std::uintptr_t>(source.data);
  // The memory source hands over an end marker of its own past the data.
  const std::size_t from = at >= begin && at <= begin + size ? std::size_t(at - begin) : size;
  source.manager.init_source = noSourceStep;
  source.manager.fill_input_buffer = fillArithmeticData;
  source.manager.skip_input_data = skipArithmeticData;
  source.manager.resync_to_restart = jpeg_resync_to_restart;
  source.manager.term_source = noSourceStep;
  const std::size_t end = stretchEnd(source.data, size, from);
  source.manager.next_input_byte = source.data + from;
  source.manager.bytes_in_buffer = end - from;
  source.next = end;
  info.src = &source.manager;
}

// libjpeg calls this before each row it decodes or puts out, and (for a
// file of several scans) once right after each scan's header, before the
// scan's first block: the scan under way and the row it reached are known.
void jpegProgress(j_common_ptr info) {
  const auto decompress = reinterpret_cast<j_decompress_ptr>(info);
  if (decompress->input_scan_number > kMaxScans) decodeErrorExit(info);
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  // Nothing after a cut changes the verdict: a few bytes claiming a huge
  // picture of many scans would otherwise cost every pass over it.
  if (errors->cut) std::longjmp(errors->jump, kStoppedAtCut);
  for (int i = 0; i < decompress->comps_in_scan; ++i) {
    if (decompress->cur_comp_info[i] != nullptr) errors->scanned |= 1u << decompress->cur_comp_info[i]->component_index;
  }
  // Each scan's entropy decoder is watched from its first block on (the
  // start of a progressive scan sets the decoder's method anew).
  auto& scan = errors->arithmetic;
  if (!decompress->arith_code || decompress->entropy == nullptr) return;
  if (decompress->entropy->decode_mcu != watchedDecodeMcu) {
    scan.decodeMcu = decompress->entropy->decode_mcu;
    decompress->entropy->decode_mcu = watchedDecodeMcu;
    scan.number = 0;
  }
  if (scan.number != decompress->input_scan_number) {
    const auto method = scan.decodeMcu;
    scan = JpegErrors::ArithmeticScan{};
    scan.decodeMcu = method;
    scan.number = decompress->input_scan_number;
  }
}

// Whether every component of the picture appeared in a scan: a file cut
// between two scans of one component each, and ended there, never sends
// the rest, which would decode flat.
bool everyComponentScanned(const jpeg_decompress_struct& info, const JpegErrors& errors) {
  const unsigned all = info.num_components >= 32 ? ~0u : (1u << info.num_components) - 1u;
  return (errors.scanned & all) == all;
}

bool validDenominator(int denominator) {
  return denominator == 1 || denominator == 2 || denominator == 4 || denominator == 8;
}

// Rows handed to a sink at a time: few enough to stay in the cache.
constexpr int kRowBatch = 16;

bool cmykSpace(J_COLOR_SPACE space) { return space == JCS_CMYK || space == JCS_YCCK; }

// What a decode keeps outside the frame of its setjmp: the rows of a batch
// as libjpeg gives them and, for CMYK, as R, G, B with the conversion; a
// row of a band's own JPEG that is not handed on.
struct DecodeBuffers {
  std::vector<unsigned char> rows;
  std::vector<unsigned char> unused;
  std::vector<unsigned char> rgb;
  std::unique_ptr<CmykToRgb> cmyk;
};

// The conversion of a CMYK or YCCK file (which libjpeg gives as CMYK):
// through its embedded profile when asked and there is one.
void makeCmykConversion(jpeg_decompress_struct& info, bool throughProfile, DecodeBuffers& buffers) {
  JOCTET* profile = nullptr;
  unsigned int length = 0;
  if (!throughProfile || !jpeg_read_icc_profile(&info, &profile, &length)) {
    profile = nullptr;
    length = 0;
  }
  try {
    buffers.cmyk = std::make_unique<CmykToRgb>(info.saw_Adobe_marker != FALSE, profile, length);
  } catch (...) {
    std::free(profile);
    throw;
  }
  std::free(profile);
}

// Pictures of at least this many pixels decode in bands when the sink
// takes them: below it a second decompressor's setup costs more than the
// rows it takes over.
constexpr long long kBandPixels = 4000000;

// What the header of a decode settles for its rows.
struct DecodeSetup {
  bool bgra = false;
  bool cmyk = false;
  // The first row of each band after the first, on boundaries of libjpeg's
  // rows of blocks; none when the picture decodes in one.
  std::vector<int> starts;
  // The scan's codes when each band after the first is entered where its
  // rows begin, else null (each reads from the scan's start).
  std::unique_ptr<JpegScanCodes> codes;
  // The parts the codes are read in.
  int parts = 1;
  // The file, for libjpeg's own decode where the program's block reader
  // gives it back.
  const void* data = nullptr;
  std::size_t size = 0;
};

// Where a picture splits into bands, none to decode it whole: only a large
// picture of one scan in Huffman code, whose rows each later band's
// decompressor reaches by reading, not making, the rows before them, or
// enters directly when `codes` is given, and only as many bands as the
// processors the program may use let gain (see jpegbandplan.h). Several
// scans are read whole before any row comes out, arithmetic code has a
// decoder of its own, and CMYK takes a conversion of its own.
std::vector<int> bandStarts(const jpeg_decompress_struct& info, bool cmyk, const JpegRowSink& sink,
                            const JpegScanCodes* codes, int processors) {
  const int taken = sink.bandsTaken();
  if (taken < 2 || cmyk || info.scale_denom != 1 || info.progressive_mode || info.arith_code) return {};
  if (static_cast<long long>(info.output_width) * info.output_height < kBandPixels) return {};
  const int rowsOfBlocks = info.max_v_samp_factor * info.min_DCT_scaled_size;
  const int height = static_cast<int>(info.output_height);
  if (rowsOfBlocks <= 0 || height < 4 * rowsOfBlocks) return {};
  const double codedBytesPerPixel =
      codes != nullptr ? double(codes->codedBytes()) / (double(info.output_width) * info.output_height) : 0.0;
  return jpegBandStarts(height, rowsOfBlocks, taken, codes != nullptr, processors, codedBytesPerPixel);
}

// How far the first of the bands entered at their rows goes. Until the
// entries are found it goes on from band to band, decoding each band's
// rows itself rather than waiting; once they are (or once they cannot be),
// it ends with the band it is in, the later bands starting each on a
// thread of its own (or, where none can be found, at the picture's end:
// the first band decodes it whole, as one band would).
class FirstBand {
public:
  FirstBand(const std::vector<int>& starts, int height) : m_starts(starts), m_height(height) {}
  // At `at`, the end of the rows it has: where it goes on to (`at` where it
  // ends there).
  int next(int at) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_settled) return std::max(at, m_end);
    if (m_taken < m_starts.size()) ++m_taken;
    return endOfTaken();
  }
  // Once the entries are settled: `later(k)` tells whether band k of those
  // after the first can be entered. Returns how many of them the first
  // band decodes: those it is in or past, and any after them that cannot.
  template <class Enterable>
  std::size_t settle(bool found, Enterable later) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_settled = true;
    if (!found) m_taken = m_starts.size();
    while (m_taken < m_starts.size() && !later(m_taken)) ++m_taken;
    m_end = endOfTaken();
    return m_taken;
  }

private:
  int endOfTaken() const { return m_taken < m_starts.size() ? m_starts[m_taken] : m_height; }

  const std::vector<int>& m_starts;
  const int m_height;
  std::mutex m_mutex;
  bool m_settled = false;
  std::size_t m_taken = 0;  // bands after the first it decodes
  int m_end = 0;
};

// Everything between setjmp and the jumps back uses plain C objects only;
// `buffers` and `sink` live in the caller's frame. Reads the header and
// begins the sink.
bool runHeader(jpeg_decompress_struct& info, JpegErrors& errors, const void* data, std::size_t size,
               int denominator, long long maxPixels, bool cmykThroughProfile, DecodeBuffers& buffers,
               JpegRowSink* sink, int& width, int& height, DecodeSetup& setup) {
  if (setjmp(errors.jump)) return false;
  jpeg_mem_src(&info, static_cast<const unsigned char*>(data), static_cast<unsigned long>(size));
  if (sink != nullptr && cmykThroughProfile) jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return false;
  serveArithmeticData(info, errors, data, size);
  const bool cmyk = cmykSpace(info.jpeg_color_space);
  if (info.jpeg_color_space != JCS_GRAYSCALE && info.jpeg_color_space != JCS_YCbCr &&
      info.jpeg_color_space != JCS_RGB && !cmyk) {
    return false;
  }
  if (info.num_components != (info.jpeg_color_space == JCS_GRAYSCALE ? 1 : cmyk ? 4 : 3)) return false;
  if (static_cast<long long>(info.image_width) * info.image_height > maxPixels) return false;
  const bool bgra = sink != nullptr && !cmyk && info.jpeg_color_space != JCS_GRAYSCALE && sink->takesBgra();
  info.out_color_space = info.jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE
                         : cmyk                                 ? JCS_CMYK
                         : bgra                                 ? JCS_EXT_BGRA
                                                                : JCS_RGB;
  info.scale_num = 1;
  info.scale_denom = static_cast<unsigned>(denominator);
  jpeg_calc_output_dimensions(&info);
  width = static_cast<int>(info.output_width);
  height = static_cast<int>(info.output_height);
  if (sink == nullptr) return !errors.warned;
  const int channels = cmyk ? 3 : info.output_components;
  if (cmyk) {
    makeCmykConversion(info, cmykThroughProfile, buffers);
    sink->convertedFromCmyk(buffers.cmyk->throughProfile());
  }
  if (!sink->begin(width, height, channels)) return false;
  setup.bgra = bgra;
  setup.cmyk = cmyk;
  setup.data = data;
  setup.size = size;
  if (!jpeg_has_multiple_scans(&info)) {
    // The processors the program may use (overridden by tests).
    const int processors = orv::image::workerCount();
    setup.parts = jpegEntryParts(processors);
    // A sink that takes more bands than three has them only where each
    // can be entered at its rows.
    if (sink->bandsTaken() > 3 && static_cast<long long>(width) * height >= kBandPixels) {
      setup.codes = std::make_unique<JpegScanCodes>();
      if (!setup.codes->read(info, static_cast<const unsigned char*>(data), size) ||
          setup.codes->rowsOfMcu() != info.max_v_samp_factor * info.min_DCT_scaled_size ||
          !setup.codes->rowsCanBeMade()) {
        setup.codes.reset();
      }
    }
    setup.starts = bandStarts(info, cmyk, *sink, setup.codes.get(), processors);
    if (setup.starts.empty()) setup.codes.reset();
  }
  if (!setup.starts.empty()) sink->bands(setup.starts);
  return true;
}

// Decodes rows [from, to) of the picture whose header `info` has read into
// the sink; a decode that reaches the last row reads the data to its end.
// Stops, false, once `stop` is set (by another band's decode). With `lead`,
// the decompressor's picture is a band's own: its first `lead` rows are
// none of the sink's, and its next row is row `from`. With `band`, the
// rows go on past `to` to where it says.
bool decodeRestAlone(const jpeg_decompress_struct& given, const DecodeSetup& setup, DecodeBuffers& buffers,
                     JpegRowSink& sink, int from, int to, const std::atomic<bool>* stop, FirstBand* band);

// Where the program's block reader cannot be sure of reading the file as
// libjpeg would (see readBlocksOurselves), it gives the file back: the rows
// not yet handed over come from libjpeg's own decode of the whole file,
// read up to them, so that the pixels and the warnings are libjpeg's
// whichever way the decode went (in one band, or in bands, entered at
// their rows or read from the scan's start). The rows handed over before
// came from blocks read as libjpeg reads them. Only damaged files pay.
bool runRows(jpeg_decompress_struct& info, JpegErrors& errors, const DecodeSetup& setup, DecodeBuffers& buffers,
             JpegRowSink& sink, int from, int until, const std::atomic<bool>* stop, int lead = 0,
             FirstBand* band = nullptr, bool ownReader = true) {
  if (const int jumped = setjmp(errors.jump)) {
    if (jumped != kGivenBack) return false;
    return decodeRestAlone(info, setup, buffers, sink, errors.resumeRow, errors.resumeTo, stop, band);
  }
  errors.resumeRow = from;
  errors.resumeTo = until;
  // Set after the jump's place: nothing reads it once libjpeg jumps back.
  int to = until;
  const int width = static_cast<int>(info.output_width);
  const int decoded = info.output_components;
  const std::size_t stride = std::size_t(width) * std::size_t(decoded);
  if (!setup.bgra) buffers.rows.resize(stride * kRowBatch);
  if (setup.cmyk) buffers.rgb.resize(std::size_t(width) * 3 * kRowBatch);
  jpeg_start_decompress(&info);
  // A file of several scans has been read whole by now (one of a single
  // scan has every component in it).
  if (errors.cut || (jpeg_has_multiple_scans(&info) && !everyComponentScanned(info, errors))) return false;
  // A scan of Huffman codes without restart intervals is read by the
  // program's faster reader where it pays; libjpeg makes the pixels as
  // always.
  if (ownReader && setup.data != nullptr && ownReaderPays(info)) readBlocksOurselves(info, givenBack);
  // The sink's row of the decompressor's row 0.
  int shift = 0;
  if (lead > 0) {
    buffers.unused.resize(stride);
    JSAMPROW row = buffers.unused.data();
    while (info.output_scanline < static_cast<JDIMENSION>(lead)) {
      if (jpeg_read_scanlines(&info, &row, 1) != 1) return false;
    }
    shift = from - lead;
  } else if (from > 0 && jpeg_skip_scanlines(&info, static_cast<JDIMENSION>(from)) != static_cast<JDIMENSION>(from)) {
    return false;
  }
  for (;;) {
    if (static_cast<int>(info.output_scanline) + shift >= to) {
      const int further = band != nullptr ? band->next(to) : to;
      if (further <= to) break;
      to = further;
    }
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) return false;
    const int first = static_cast<int>(info.output_scanline) + shift;
    errors.resumeRow = first;
    errors.resumeTo = to;
    int count = 0;
    while (count < kRowBatch && first + count < to) {
      JSAMPROW row = setup.bgra ? sink.rowTarget(first + count) : buffers.rows.data() + stride * std::size_t(count);
      if (row == nullptr) return false;
      if (jpeg_read_scanlines(&info, &row, 1) != 1) return false;
      ++count;
    }
    if (errors.warned || errors.cut) return false;
    const unsigned char* pixels = setup.bgra ? sink.rowTarget(first) : buffers.rows.data();
    if (setup.cmyk) {
      buffers.cmyk->convert(pixels, buffers.rgb.data(), std::size_t(width) * std::size_t(count));
      pixels = buffers.rgb.data();
    }
    if (!sink.rows(pixels, first, count)) return false;
  }
  if (static_cast<JDIMENSION>(to - shift) < info.output_height) return !errors.warned && !errors.cut;
  jpeg_finish_decompress(&info);
  return !errors.warned && !errors.cut;
}

// The header of a later band's decompressor, set up as the first's: the
// picture's, `height` rows high.
bool runBandHeader(jpeg_decompress_struct& info, JpegErrors& errors, const void* data, std::size_t size,
                   JoinedSource* joined, J_COLOR_SPACE space, int width, int height) {
  if (setjmp(errors.jump)) return false;
  if (joined != nullptr) {
    info.src = &joined->manager;
  } else {
    jpeg_mem_src(&info, static_cast<const unsigned char*>(data), static_cast<unsigned long>(size));
  }
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return false;
  info.out_color_space = space;
  info.scale_num = 1;
  info.scale_denom = 1;
  jpeg_calc_output_dimensions(&info);
  return static_cast<int>(info.output_width) == width && static_cast<int>(info.output_height) == height;
}

// A decompressor reporting to `errors` and stopping at the scan limit.
void createDecompress(jpeg_decompress_struct& info, JpegErrors& errors, jpeg_progress_mgr& progress) {
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = decodeErrorExit;
  errors.manager.emit_message = jpegMessage;
  errors.manager.output_message = jpegSilent;
  progress = jpeg_progress_mgr{};
  progress.progress_monitor = jpegProgress;
  jpeg_create_decompress(&info);
  info.progress = &progress;
}

// The header of libjpeg's own decode of the whole file, set up as `given`.
bool runAloneHeader(jpeg_decompress_struct& info, JpegErrors& errors, const void* data, std::size_t size,
                    const jpeg_decompress_struct& given) {
  if (setjmp(errors.jump)) return false;
  jpeg_mem_src(&info, static_cast<const unsigned char*>(data), static_cast<unsigned long>(size));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return false;
  info.out_color_space = given.out_color_space;
  info.scale_num = given.scale_num;
  info.scale_denom = given.scale_denom;
  jpeg_calc_output_dimensions(&info);
  return true;
}

// Rows [from, to) of the picture (and on, where `band` says) from libjpeg's
// own decode of the whole file, set up as `given` was.
bool decodeRestAlone(const jpeg_decompress_struct& given, const DecodeSetup& setup, DecodeBuffers& buffers,
                     JpegRowSink& sink, int from, int to, const std::atomic<bool>* stop, FirstBand* band) {
  jpeg_decompress_struct info;
  JpegErrors errors;
  jpeg_progress_mgr progress;
  createDecompress(info, errors, progress);
  bool decoded = false;
  try {
    decoded = runAloneHeader(info, errors, setup.data, setup.size, given) &&
              runRows(info, errors, setup, buffers, sink, from, to, stop, 0, band, false);
  } catch (...) {
    jpeg_destroy_decompress(&info);
    throw;
  }
  jpeg_destroy_decompress(&info);
  return decoded;
}

// Whether the data ran out before the last block. Every block is decoded,
// as cheaply as libjpeg allows: a file of one scan at an eighth of its size
// (each block's mean alone, one row at a time), so that a few bytes claiming
// a huge picture cost no more than a row of it; a file of several scans into
// libjpeg's coefficient arrays, which its decode fills the same way.
bool scanDataCut(jpeg_decompress_struct& info, JpegErrors& errors, const void* data, std::size_t size) {
  if (const int stopped = setjmp(errors.jump)) return stopped == kStoppedAtCut;
  jpeg_mem_src(&info, static_cast<const unsigned char*>(data), static_cast<unsigned long>(size));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return false;
  serveArithmeticData(info, errors, data, size);
  if (jpeg_has_multiple_scans(&info)) {
    jpeg_read_coefficients(&info);
    return errors.cut || !everyComponentScanned(info, errors);
  }
  info.scale_num = 1;
  info.scale_denom = 8;
  info.do_fancy_upsampling = FALSE;
  jpeg_start_decompress(&info);
  // Freed with the decompressor, also when an error jumps out.
  JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                             info.output_width * JDIMENSION(info.output_components), 1);
  while (info.output_scanline < info.output_height && !errors.cut) jpeg_read_scanlines(&info, row, 1);
  return errors.cut;
}

bool adobeMarker(jpeg_decompress_struct& info, JpegErrors& errors, const void* data, std::size_t size) {
  if (setjmp(errors.jump)) return false;
  jpeg_mem_src(&info, static_cast<const unsigned char*>(data), static_cast<unsigned long>(size));
  return jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK && info.saw_Adobe_marker;
}

// Rows [from, to) on a decompressor of its own over the same bytes, read
// from the scan's start or, with `entry`, from the row of MCUs above them.
bool decodeLaterBand(const void* data, std::size_t size, J_COLOR_SPACE space, const DecodeSetup& setup,
                     int width, int height, JpegRowSink& sink, int from, int to, const std::atomic<bool>& stop,
                     const JpegRowEntry* entry) {
  // A band's own JPEG: rows of no account (whose codes set the DC values
  // the entry's row adds to), then the row above the band (which smooth
  // chroma upsampling takes rows of), the band, and the row below it.
  const int rowsOfMcu = setup.codes ? setup.codes->rowsOfMcu() : 0;
  const int madeUp = setup.codes ? setup.codes->madeUpRows() : 0;
  const int top = from - rowsOfMcu;
  const int bottom = to == height ? height : std::min(height, to + rowsOfMcu);
  std::vector<unsigned char> prefix;
  std::size_t resume = 0;
  if (entry != nullptr && (top < 0 || !setup.codes->prefix(*entry, bottom - top, prefix, resume))) {
    entry = nullptr;
  }
  jpeg_decompress_struct info;
  JpegErrors errors;
  jpeg_progress_mgr progress;
  createDecompress(info, errors, progress);
  JoinedSource joined;
  DecodeBuffers buffers;
  bool decoded = false;
  try {
    if (entry != nullptr) {
      joinSources(joined, prefix, static_cast<const unsigned char*>(data) + resume, size - resume, entry->restarts);
      decoded = runBandHeader(info, errors, data, size, &joined, space, width, madeUp + bottom - top) &&
                runRows(info, errors, setup, buffers, sink, from, to, &stop, madeUp + rowsOfMcu);
    } else {
      decoded = runBandHeader(info, errors, data, size, nullptr, space, width, height) &&
                runRows(info, errors, setup, buffers, sink, from, to, &stop);
    }
  } catch (...) {
    jpeg_destroy_decompress(&info);
    throw;
  }
  jpeg_destroy_decompress(&info);
  return decoded;
}

// The picture in bands at once: the first on `info`, here, each later one
// on a thread of its own (after the first here when no thread can be had).
// Any failing stops the others. Read from the scan's start, every block's
// data is read by the last band's decompressor, so that the decode fails
// for whatever damage it would fail for in one band. Entered at their rows,
// the bands start once a thread has found where, the first band going on
// meanwhile into the rows of those after it (see FirstBand); where it could
// not, the first band decodes every row, as one band would, and the others
// never start (each reading from the scan's start would cost more than the
// decode in one). The first band reads the rows above the second's, each
// band the row above and below its own, and the last the data to their
// end.
bool decodeInBands(jpeg_decompress_struct& info, JpegErrors& errors, DecodeBuffers& buffers, const void* data,
                   std::size_t size, const DecodeSetup& setup, int width, int height, JpegRowSink& sink) {
  std::atomic<bool> stop{false};
  const std::size_t later = setup.starts.size();
  // Plain flags, not a vector<bool>: each thread writes its own.
  std::unique_ptr<bool[]> decoded(new bool[later]());
  std::vector<std::exception_ptr> failures(later);
  std::vector<JpegRowEntry> entries;
  // Where each band ends, and which bands the band before decodes instead
  // (an entered band whose row of no account the tables cannot write).
  std::vector<int> ends(later);
  for (std::size_t k = 0; k < later; ++k) ends[k] = k + 1 < later ? setup.starts[k + 1] : height;
  std::unique_ptr<bool[]> taken(new bool[later]());
  const J_COLOR_SPACE space = info.out_color_space;
  const auto decodeBand = [&](std::size_t k) {
    const int to = ends[k];
    try {
      decoded[k] = decodeLaterBand(data, size, space, setup, width, height, sink, setup.starts[k], to, stop,
                                   entries.empty() ? nullptr : &entries[k]);
    } catch (...) {
      failures[k] = std::current_exception();
    }
    if (!decoded[k]) stop.store(true);
  };
  std::vector<std::thread> threads(later);
  const auto startBands = [&] {
    for (std::size_t k = 0; k < later; ++k) {
      if (taken[k]) continue;
      try {
        threads[k] = std::thread(decodeBand, k);
      } catch (const std::system_error&) {
      }
    }
  };
  // Finds the entries, then starts the bands the first band has not
  // reached. A band whose own JPEG cannot be made is decoded by the band
  // before it, which goes on to the next band's start: read from the scan's
  // start it would read every row above it once more.
  FirstBand firstBand(setup.starts, height);
  const auto enterable = [&](std::size_t k) {
    std::vector<unsigned char> prefix;
    std::size_t resume = 0;
    return setup.codes->prefix(entries[k], setup.codes->rowsOfMcu(), prefix, resume);
  };
  const auto settle = [&](bool found) {
    if (!found) entries.clear();
    const std::size_t byFirst = firstBand.settle(found, enterable);
    for (std::size_t k = 0; k < later; ++k) taken[k] = k < byFirst;
    for (std::size_t k = later; k-- > byFirst + 1;) {
      if (enterable(k)) continue;
      taken[k] = true;
      ends[k - 1] = ends[k];
    }
    startBands();
  };
  std::thread entering;
  if (setup.codes) {
    try {
      entering = std::thread([&] {
        bool found = false;
        try {
          std::vector<int> rows(later);
          for (std::size_t k = 0; k < later; ++k) rows[k] = setup.starts[k] / setup.codes->rowsOfMcu() - 1;
          found = setup.codes->entries(rows, setup.parts, entries);
        } catch (const std::bad_alloc&) {
        }
        settle(found);
      });
    } catch (const std::system_error&) {
      settle(false);
    }
  } else {
    startBands();
  }
  const auto joinAll = [&] {
    if (entering.joinable()) entering.join();
    for (std::thread& thread : threads) {
      if (thread.joinable()) thread.join();
    }
  };
  bool first = false;
  try {
    first = runRows(info, errors, setup, buffers, sink, 0, setup.starts.front(), &stop, 0,
                    setup.codes ? &firstBand : nullptr);
  } catch (...) {
    stop.store(true);
    joinAll();
    throw;
  }
  if (!first) stop.store(true);
  if (entering.joinable()) entering.join();
  for (std::size_t k = 0; k < later; ++k) {
    if (threads[k].joinable()) {
      threads[k].join();
    } else if (taken[k]) {
      decoded[k] = true;
    } else if (first) {
      decodeBand(k);
    }
  }
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
  return first && std::all_of(decoded.get(), decoded.get() + later, [](bool band) { return band; });
}

bool decode(const void* data, std::size_t size, int denominator, long long maxPixels, bool cmykThroughProfile,
            JpegRowSink* sink, int& width, int& height) {
  if (data == nullptr || size == 0 || !validDenominator(denominator)) return false;
  jpeg_decompress_struct info;
  JpegErrors errors;
  jpeg_progress_mgr progress;
  createDecompress(info, errors, progress);
  DecodeBuffers buffers;
  DecodeSetup setup;
  bool decoded = false;
  try {
    decoded = runHeader(info, errors, data, size, denominator, maxPixels, cmykThroughProfile, buffers, sink, width,
                        height, setup);
    if (decoded && sink != nullptr) {
      decoded = setup.starts.empty()
                    ? runRows(info, errors, setup, buffers, *sink, 0, height, nullptr)
                    : decodeInBands(info, errors, buffers, data, size, setup, width, height, *sink);
    }
  } catch (...) {
    // The sink's or the buffer's; libjpeg's own memory goes with it.
    jpeg_destroy_decompress(&info);
    throw;
  }
  jpeg_destroy_decompress(&info);
  return decoded;
}

// The whole picture in one buffer.
class BufferSink : public JpegRowSink {
public:
  explicit BufferSink(DecodedJpeg& out) : m_out(out) {}
  bool begin(int width, int height, int channels) override {
    m_out.width = width;
    m_out.height = height;
    m_out.channels = channels;
    m_out.pixels.resize(std::size_t(width) * std::size_t(height) * std::size_t(channels));
    return true;
  }
  bool rows(const unsigned char* pixels, int first, int count) override {
    const std::size_t stride = std::size_t(m_out.width) * std::size_t(m_out.channels);
    std::copy(pixels, pixels + stride * std::size_t(count), m_out.pixels.begin() + std::ptrdiff_t(stride * first));
    return true;
  }

private:
  DecodedJpeg& m_out;
};

}  // namespace

bool decodeJpeg(const void* data, std::size_t size, int scaleDenominator, long long maxPixels, DecodedJpeg& out,
                bool cmykThroughProfile) {
  BufferSink sink(out);
  int width = 0;
  int height = 0;
  return decode(data, size, scaleDenominator, maxPixels, cmykThroughProfile, &sink, width, height);
}

bool decodeJpegRows(const void* data, std::size_t size, int scaleDenominator, long long maxPixels,
                    JpegRowSink& sink, bool cmykThroughProfile) {
  int width = 0;
  int height = 0;
  return decode(data, size, scaleDenominator, maxPixels, cmykThroughProfile, &sink, width, height);
}

namespace {

// One question put to a decompressor of its own over the file's bytes;
// false for no bytes.
bool askDecompressor(const void* data, std::size_t size,
                     bool (*question)(jpeg_decompress_struct&, JpegErrors&, const void*, std::size_t)) {
  if (data == nullptr || size == 0) return false;
  jpeg_decompress_struct info;
  JpegErrors errors;
  jpeg_progress_mgr progress;
  createDecompress(info, errors, progress);
  const bool answer = question(info, errors, data, size);
  jpeg_destroy_decompress(&info);
  return answer;
}

}  // namespace

bool jpegScanDataCut(const void* data, std::size_t size) { return askDecompressor(data, size, scanDataCut); }

bool jpegScaledSize(const void* data, std::size_t size, int scaleDenominator, int& width, int& height) {
  return decode(data, size, scaleDenominator, (long long)1 << 62, false, nullptr, width, height);
}

bool jpegCmykInverted(const void* data, std::size_t size) { return askDecompressor(data, size, adobeMarker); }

}  // namespace mtr::app
