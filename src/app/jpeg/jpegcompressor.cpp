/*
 * Sets up a libjpeg compressor for an export: error handling, output, picture settings and the
 * embedded colour profile. Errors leave the library by a jump to the caller's setjmp, with the
 * message kept in JpegError, and jpegFailure then turns the error code into the export's result.
 * Encoded bytes collect in JpegDestination's buffer and go to the ChunkedWriter whenever it fills
 * and once more at the end. The error handler has to be in place before the compressor is created,
 * since creation can already fail.
 */
#include "app/jpeg/jpegcompressor.h"

#include <algorithm>
#include <cstring>

#include <jerror.h>

#include "app/files/chunkedwriter.h"

namespace mtr::app::exportcoders {
namespace {

// GraphicsMagick writes 4:4:4 from quality 90 up, libjpeg's 4:2:0 below.
constexpr int kFullChromaQuality = 90;
constexpr int kIccMarker = JPEG_APP0 + 2;
constexpr int kDefaultJpegDpi = 72;

// The cast works because the manager is JpegError's first member. The message is formatted before
// the jump, while the error's parameters are still there.
void jpegEncodeErrorExit(j_common_ptr info) {
  auto* error = reinterpret_cast<JpegError*>(info->err);
  info->err->format_message(info, error->message);
  std::longjmp(error->jump, 1);
}

void jpegEncodeSilence(j_common_ptr, int) {}

void jpegInitDestination(j_compress_ptr info) {
  auto* dest = reinterpret_cast<JpegDestination*>(info->dest);
  dest->manager.next_output_byte = dest->buffer;
  dest->manager.free_in_buffer = kOutputChunk;
}

// TRUE tells libjpeg that the buffer was emptied; FALSE would suspend the compressor.
boolean jpegEmptyBuffer(j_compress_ptr info) {
  auto* dest = reinterpret_cast<JpegDestination*>(info->dest);
  // The whole buffer is full when libjpeg calls this.
  dest->writer->write(dest->buffer, kOutputChunk);
  jpegInitDestination(info);
  return TRUE;
}

// Writes what is left in the buffer: with 60000 of 65536 bytes still free, the first 5536. libjpeg
// calls this when the compression finishes, not when it is aborted.
void jpegTermDestination(j_compress_ptr info) {
  auto* dest = reinterpret_cast<JpegDestination*>(info->dest);
  dest->writer->write(dest->buffer, kOutputChunk - dest->manager.free_in_buffer);
}

}  // namespace

void useJpegErrors(jpeg_compress_struct& info, JpegError& error) {
  // jpeg_std_error fills in the whole manager, so the replacements must come after it.
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = jpegEncodeErrorExit;
  error.manager.emit_message = jpegEncodeSilence;
  error.message[0] = '\0';
}

// Meaningful only after a jump out of the compressor, while msg_code still holds the error that
// caused it.
int jpegFailure(const JpegError& error) {
  return error.manager.msg_code == JERR_OUT_OF_MEMORY ? kExportOutOfMemory : kExportEncodeFailed;
}

void failOutOfMemory(jpeg_compress_struct& info) {
  info.err->msg_code = JERR_OUT_OF_MEMORY;
  info.err->error_exit(reinterpret_cast<j_common_ptr>(&info));
}

// `dest` must stay in place until the compression ends, with its writer set before any output.
void writeInto(jpeg_compress_struct& info, JpegDestination& dest) {
  dest.manager.init_destination = jpegInitDestination;
  dest.manager.empty_output_buffer = jpegEmptyBuffer;
  dest.manager.term_destination = jpegTermDestination;
  info.dest = &dest.manager;
}

void configureJpeg(jpeg_compress_struct& info, int width, int height, const ExportEncoding& encoding,
                   bool optimize) {
  info.image_width = JDIMENSION(width);
  info.image_height = JDIMENSION(height);
  // Format_ARGB32's memory order; libjpeg-turbo takes it as it lies.
  info.input_components = 4;
  info.in_color_space = JCS_EXT_BGRA;
  // Reads the input colour space set above to choose the file's, and resets density, quality and
  // sampling, so all of those are set after it.
  jpeg_set_defaults(&info);
  // Dots per inch always: GraphicsMagick's 72 when none is embedded, and 1
  // for a resolution of 0 (a photo that recorded none).
  info.density_unit = 1;
  info.X_density = UINT16(encoding.embedResolution ? std::max(encoding.dpiX, 1) : kDefaultJpegDpi);
  info.Y_density = UINT16(encoding.embedResolution ? std::max(encoding.dpiY, 1) : kDefaultJpegDpi);
  // TRUE keeps the quantisation values within 255, as baseline JPEG requires.
  jpeg_set_quality(&info, encoding.quality, TRUE);
  info.optimize_coding = optimize ? TRUE : FALSE;
  // Quality 90 gets factors of 1 throughout; 89 keeps the 2 x 2 luma that jpeg_set_defaults chose.
  if (encoding.quality >= kFullChromaQuality) {
    for (int i = 0; i < MAX_COMPONENTS; ++i) {
      info.comp_info[i].h_samp_factor = 1;
      info.comp_info[i].v_samp_factor = 1;
    }
  }
}

// Belongs after the compressor is started and before its first row. A profile of 100000 bytes goes
// out as pieces of 65519 and 34481 bytes; an empty one writes no marker.
void writeIccMarkers(jpeg_compress_struct& info, const QByteArray& profile) {
  const auto* icc = reinterpret_cast<const JOCTET*>(profile.constData());
  const std::size_t iccLength = std::size_t(profile.size());
  for (std::size_t at = 0; at < iccLength; at += kIccChunk) {
    const std::size_t length = std::min(iccLength - at, kIccChunk);
    JOCTET marker[14 + kIccChunk];
    // Twelve bytes: the eleven characters and the terminating zero, which is part of the marker's
    // head.
    std::memcpy(marker, "ICC_PROFILE", 12);
    // Pieces are numbered from 1, so that a reader can put them in order.
    marker[12] = JOCTET(at / kIccChunk + 1);
    marker[13] = JOCTET(iccLength / kIccChunk + 1);
    std::memcpy(marker + 14, icc + at, length);
    jpeg_write_marker(&info, kIccMarker, marker, unsigned(length + 14));
  }
}

}  // namespace mtr::app::exportcoders
