#include "app/files/jpegdecoder.h"

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>

#include <jpeglib.h>
#include <jerror.h>
#include <jpegint.h>

#include "app/color/cmyktorgb.h"

namespace mtr::app {
namespace {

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
    JDIMENSION markerRow = 0;  // the row of blocks of the first MCU past the marker
    bool pastMarker = false;
    bool haveDc[MAX_COMPS_IN_SCAN] = {};
    JCOEF lastDc[MAX_COMPS_IN_SCAN] = {};
  } arithmetic;
};

void decodeErrorExit(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1); }

// What the jump back says when the decode stopped at a cut.
constexpr int kStoppedAtCut = 2;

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
      // Zeros supplied past the marker where the data ran out: what an
      // encoder left out never decodes to an invalid code, and the decoder
      // stops decoding the scan's blocks here.
      if (decompress->unread_marker != 0 && !restartMarker(decompress->unread_marker)) errors->cut = true;
      break;
    default: break;
  }
}

void jpegSilent(j_common_ptr) {}

// A progressive file may hold any number of scans, each a pass over the whole
// picture: a few kilobytes can cost minutes. GraphicsMagick's reader stops
// after 100 by default; the direct decode leaves such files to it.
constexpr int kMaxScans = 100;

// The arithmetic decoder meets the marker after its data without a word:
// an encoder leaves out the zero bytes at a scan's end, and the decoder
// supplies them. Those carry the scan's last blocks, which then decode as
// the likeliest symbols throughout: each block as flat as the one before it
// where the picture ends in an even area. A scan whose data was cut decodes
// its rest from zeros the same way, but from statistics of a busy picture,
// whose likeliest symbols are not "no change": its blocks drift. So a
// block decoded past the marker that differs from a flat continuation,
// beyond the row where the marker came (whose first blocks past it still
// come from the decoder's last bytes) and before the scan's last row, means
// the data stopped early. A restart marker ends an interval, not the scan.
boolean watchedDecodeMcu(j_decompress_ptr info, JBLOCKROW* blocks) {
  auto& scan = reinterpret_cast<JpegErrors*>(info->err)->arithmetic;
  const bool pastMarker = info->unread_marker != 0 && !restartMarker(info->unread_marker);
  if (!pastMarker) return scan.decodeMcu(info, blocks);
  if (!scan.pastMarker) {
    scan.pastMarker = true;
    scan.markerRow = info->input_iMCU_row;
  }
  JBLOCK before[D_MAX_BLOCKS_IN_MCU];
  const int count = std::min(info->blocks_in_MCU, D_MAX_BLOCKS_IN_MCU);
  for (int b = 0; b < count; ++b) std::memcpy(before[b], blocks[b][0], sizeof(JBLOCK));
  const boolean decoded = scan.decodeMcu(info, blocks);
  // A first pass over DC values predicts each from the block before; any
  // other pass adds to what earlier scans left, nothing when flat.
  const bool predictedDc = info->Ss == 0 && info->Ah == 0;
  bool flat = true;
  for (int b = 0; b < count; ++b) {
    const JCOEF* block = blocks[b][0];
    flat = flat && std::memcmp(block + 1, before[b] + 1, sizeof(JCOEF) * (DCTSIZE2 - 1)) == 0;
    if (!predictedDc) {
      flat = flat && block[0] == before[b][0];
      continue;
    }
    const int member = info->MCU_membership[b];
    if (scan.haveDc[member] && block[0] != scan.lastDc[member]) flat = false;
    scan.haveDc[member] = true;
    scan.lastDc[member] = block[0];
  }
  if (!flat && info->input_iMCU_row > scan.markerRow && info->input_iMCU_row + 1 < info->total_iMCU_rows) {
    reinterpret_cast<JpegErrors*>(info->err)->cut = true;
  }
  return decoded;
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
// as libjpeg gives them and, for CMYK, as R, G, B with the conversion.
struct DecodeBuffers {
  std::vector<unsigned char> rows;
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

// Pictures of at least this many pixels decode in two bands when the sink
// takes them: below it a second decompressor's setup costs more than the
// rows it takes over.
constexpr long long kBandPixels = 4000000;

// The share of the rows the first band decodes. The second decompressor
// still reads the data of the first band's rows (each block's codes follow
// from the ones before) but makes no pixels of them; in a camera's photo of
// fine grain at high quality that reading is some three quarters of the
// cost of a row, and the bands take about as long at this share.
constexpr double kUpperShare = 0.78;

// What the header of a decode settles for its rows.
struct DecodeSetup {
  bool bgra = false;
  bool cmyk = false;
  // The first row of the second band, on a boundary of libjpeg's rows of
  // blocks; 0 when the picture decodes in one.
  int split = 0;
};

// Where a picture splits into two bands, or 0 to decode it whole: only a
// large picture of one scan in Huffman code, whose rows the second
// decompressor reaches by reading, not making, the rows before them.
// Several scans are read whole before any row comes out, arithmetic code
// has a decoder of its own, and CMYK takes a conversion of its own.
int bandSplit(const jpeg_decompress_struct& info, bool cmyk, const JpegRowSink& sink) {
  if (!sink.takesBands() || cmyk || info.scale_denom != 1 || info.progressive_mode || info.arith_code) return 0;
  if (static_cast<long long>(info.output_width) * info.output_height < kBandPixels) return 0;
  const int rowsOfBlocks = info.max_v_samp_factor * info.min_DCT_scaled_size;
  const int height = static_cast<int>(info.output_height);
  if (rowsOfBlocks <= 0 || height < 4 * rowsOfBlocks) return 0;
  const int split = static_cast<int>(height * kUpperShare / rowsOfBlocks + 0.5) * rowsOfBlocks;
  return split > 0 && split < height ? split : 0;
}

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
  setup.split = jpeg_has_multiple_scans(&info) ? 0 : bandSplit(info, cmyk, *sink);
  if (setup.split != 0) sink->bands(setup.split);
  return true;
}

// Decodes rows [from, to) of the picture whose header `info` has read into
// the sink; a decode that reaches the last row reads the data to its end.
// Stops, false, once `stop` is set (by the other band's decode).
bool runRows(jpeg_decompress_struct& info, JpegErrors& errors, const DecodeSetup& setup, DecodeBuffers& buffers,
             JpegRowSink& sink, int from, int to, const std::atomic<bool>* stop) {
  if (setjmp(errors.jump)) return false;
  const int width = static_cast<int>(info.output_width);
  const int decoded = info.output_components;
  const std::size_t stride = std::size_t(width) * std::size_t(decoded);
  if (!setup.bgra) buffers.rows.resize(stride * kRowBatch);
  if (setup.cmyk) buffers.rgb.resize(std::size_t(width) * 3 * kRowBatch);
  jpeg_start_decompress(&info);
  // A file of several scans has been read whole by now (one of a single
  // scan has every component in it).
  if (errors.cut || (jpeg_has_multiple_scans(&info) && !everyComponentScanned(info, errors))) return false;
  if (from > 0 && jpeg_skip_scanlines(&info, static_cast<JDIMENSION>(from)) != static_cast<JDIMENSION>(from)) {
    return false;
  }
  while (info.output_scanline < static_cast<JDIMENSION>(to)) {
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) return false;
    const int first = static_cast<int>(info.output_scanline);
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
  if (static_cast<JDIMENSION>(to) < info.output_height) return !errors.warned && !errors.cut;
  jpeg_finish_decompress(&info);
  return !errors.warned && !errors.cut;
}

// The header of the second band's decompressor, set up as the first's.
bool runBandHeader(jpeg_decompress_struct& info, JpegErrors& errors, const void* data, std::size_t size,
                   J_COLOR_SPACE space, int width, int height) {
  if (setjmp(errors.jump)) return false;
  jpeg_mem_src(&info, static_cast<const unsigned char*>(data), static_cast<unsigned long>(size));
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

// Whether the data ran out before the last block. Every block is decoded,
// as cheaply as libjpeg allows: a file of one scan at an eighth of its size
// (each block's mean alone, one row at a time), so that a few bytes claiming
// a huge picture cost no more than a row of it; a file of several scans into
// libjpeg's coefficient arrays, which its decode fills the same way.
bool scanDataCut(jpeg_decompress_struct& info, JpegErrors& errors, const void* data, std::size_t size) {
  if (const int stopped = setjmp(errors.jump)) return stopped == kStoppedAtCut;
  jpeg_mem_src(&info, static_cast<const unsigned char*>(data), static_cast<unsigned long>(size));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return false;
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

// Rows [from, height) on a decompressor of its own over the same bytes.
bool decodeLowerBand(const void* data, std::size_t size, J_COLOR_SPACE space, const DecodeSetup& setup,
                     int width, int height, JpegRowSink& sink, const std::atomic<bool>& stop) {
  jpeg_decompress_struct info;
  JpegErrors errors;
  jpeg_progress_mgr progress;
  createDecompress(info, errors, progress);
  DecodeBuffers buffers;
  bool decoded = false;
  try {
    decoded = runBandHeader(info, errors, data, size, space, width, height) &&
              runRows(info, errors, setup, buffers, sink, setup.split, height, &stop);
  } catch (...) {
    jpeg_destroy_decompress(&info);
    throw;
  }
  jpeg_destroy_decompress(&info);
  return decoded;
}

// The picture in two bands at once: the upper one on `info`, here, the
// lower one on a thread of its own (after the upper one here when no
// thread can be had). Either failing stops the other. Every block's data
// is read by the lower band's decompressor, so that the decode fails for
// whatever damage it would fail for in one band.
bool decodeInBands(jpeg_decompress_struct& info, JpegErrors& errors, DecodeBuffers& buffers, const void* data,
                   std::size_t size, const DecodeSetup& setup, int width, int height, JpegRowSink& sink) {
  std::atomic<bool> stop{false};
  bool lower = false;
  std::exception_ptr failure;
  const J_COLOR_SPACE space = info.out_color_space;
  const auto decodeLower = [&] {
    try {
      lower = decodeLowerBand(data, size, space, setup, width, height, sink, stop);
    } catch (...) {
      failure = std::current_exception();
    }
    if (!lower) stop.store(true);
  };
  std::thread thread;
  try {
    thread = std::thread(decodeLower);
  } catch (const std::system_error&) {
  }
  bool upper = false;
  try {
    upper = runRows(info, errors, setup, buffers, sink, 0, setup.split, &stop);
  } catch (...) {
    stop.store(true);
    if (thread.joinable()) thread.join();
    throw;
  }
  if (!upper) stop.store(true);
  if (thread.joinable()) {
    thread.join();
  } else if (upper) {
    decodeLower();
  }
  if (failure) std::rethrow_exception(failure);
  return upper && lower;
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
      decoded = setup.split == 0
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
