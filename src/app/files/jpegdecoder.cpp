#include "app/files/jpegdecoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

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
};

void decodeErrorExit(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1); }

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
    default: break;
  }
}

void jpegSilent(j_common_ptr) {}

// A progressive file may hold any number of scans, each a pass over the whole
// picture: a few kilobytes can cost minutes. GraphicsMagick's reader stops
// after 100 by default; the direct decode leaves such files to it.
constexpr int kMaxScans = 100;

void jpegProgress(j_common_ptr info) {
  const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
  if (decompress->input_scan_number > kMaxScans) decodeErrorExit(info);
}

bool validDenominator(int denominator) {
  return denominator == 1 || denominator == 2 || denominator == 4 || denominator == 8;
}

// Whether the scans of a progressive file gave every coefficient of every
// component its full precision, as an encoder's last scans do: each scan
// sends or refines a band of them, and a file that stops between two scans
// (an end marker after the cut) leaves some coarse or missing, with no scan
// cut short. libjpeg notes per coefficient the precision it still lacks, -1
// for none received yet; a sequential file has every coefficient in its one
// pass over each component.
bool progressionComplete(const jpeg_decompress_struct& info) {
  if (!info.progressive_mode || info.coef_bits == nullptr) return true;
  for (int component = 0; component < info.num_components; ++component) {
    for (int k = 0; k < DCTSIZE2; ++k) {
      if (info.coef_bits[component][k] != 0) return false;
    }
  }
  return true;
}

// Rows handed to a sink at a time: few enough to stay in the cache.
constexpr int kRowBatch = 16;

// Everything between setjmp and the jumps back uses plain C objects only;
// `buffer` and `sink` live in the caller's frame.
bool runDecode(jpeg_decompress_struct& info, JpegErrors& errors, const void* data, std::size_t size,
               int denominator, long long maxPixels, std::vector<unsigned char>& buffer, JpegRowSink* sink,
               int& width, int& height) {
  if (setjmp(errors.jump)) return false;
  jpeg_mem_src(&info, static_cast<const unsigned char*>(data), static_cast<unsigned long>(size));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return false;
  if (info.jpeg_color_space != JCS_GRAYSCALE && info.jpeg_color_space != JCS_YCbCr &&
      info.jpeg_color_space != JCS_RGB) {
    return false;
  }
  if (info.num_components != (info.jpeg_color_space == JCS_GRAYSCALE ? 1 : 3)) return false;
  if (static_cast<long long>(info.image_width) * info.image_height > maxPixels) return false;
  info.out_color_space = info.jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : JCS_RGB;
  info.scale_num = 1;
  info.scale_denom = static_cast<unsigned>(denominator);
  jpeg_calc_output_dimensions(&info);
  width = static_cast<int>(info.output_width);
  height = static_cast<int>(info.output_height);
  if (sink == nullptr) return !errors.warned;
  const int channels = info.output_components;
  const std::size_t stride = std::size_t(width) * std::size_t(channels);
  if (!sink->begin(width, height, channels)) return false;
  buffer.resize(stride * kRowBatch);
  jpeg_start_decompress(&info);
  // A file of several scans has been read whole by now.
  if (!progressionComplete(info)) return false;
  while (info.output_scanline < info.output_height) {
    const int first = static_cast<int>(info.output_scanline);
    int count = 0;
    while (count < kRowBatch && info.output_scanline < info.output_height) {
      JSAMPROW row = buffer.data() + stride * std::size_t(count);
      if (jpeg_read_scanlines(&info, &row, 1) != 1) return false;
      ++count;
    }
    if (errors.warned || !sink->rows(buffer.data(), first, count)) return false;
  }
  jpeg_finish_decompress(&info);
  return !errors.warned;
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
  if (setjmp(errors.jump)) return false;
  jpeg_mem_src(&info, static_cast<const unsigned char*>(data), static_cast<unsigned long>(size));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return false;
  if (jpeg_has_multiple_scans(&info)) {
    jpeg_read_coefficients(&info);
    return errors.cut || !progressionComplete(info);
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

bool decode(const void* data, std::size_t size, int denominator, long long maxPixels, JpegRowSink* sink,
            int& width, int& height) {
  if (data == nullptr || size == 0 || !validDenominator(denominator)) return false;
  jpeg_decompress_struct info;
  JpegErrors errors;
  jpeg_progress_mgr progress;
  createDecompress(info, errors, progress);
  std::vector<unsigned char> buffer;
  bool decoded = false;
  try {
    decoded = runDecode(info, errors, data, size, denominator, maxPixels, buffer, sink, width, height);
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

bool decodeJpeg(const void* data, std::size_t size, int scaleDenominator, long long maxPixels, DecodedJpeg& out) {
  BufferSink sink(out);
  int width = 0;
  int height = 0;
  return decode(data, size, scaleDenominator, maxPixels, &sink, width, height);
}

bool decodeJpegRows(const void* data, std::size_t size, int scaleDenominator, long long maxPixels,
                    JpegRowSink& sink) {
  int width = 0;
  int height = 0;
  return decode(data, size, scaleDenominator, maxPixels, &sink, width, height);
}

bool jpegScanDataCut(const void* data, std::size_t size) {
  if (data == nullptr || size == 0) return false;
  jpeg_decompress_struct info;
  JpegErrors errors;
  jpeg_progress_mgr progress;
  createDecompress(info, errors, progress);
  const bool cut = scanDataCut(info, errors, data, size);
  jpeg_destroy_decompress(&info);
  return cut;
}

bool jpegScaledSize(const void* data, std::size_t size, int scaleDenominator, int& width, int& height) {
  return decode(data, size, scaleDenominator, (long long)1 << 62, nullptr, width, height);
}

}  // namespace mtr::app
