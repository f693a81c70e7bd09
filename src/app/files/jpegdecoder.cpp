#include "app/files/jpegdecoder.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace mtr::app {
namespace {

// libjpeg reports errors by calling error_exit, which must not return; the
// decode jumps back out of it. Warnings (corrupt data, a file cut short)
// only raise a flag: such files go to GraphicsMagick, whose handling of them
// the program keeps.
struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  bool warned = false;
};

void jpegErrorExit(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1); }

void jpegMessage(j_common_ptr info, int level) {
  if (level < 0) reinterpret_cast<JpegErrors*>(info->err)->warned = true;
}

void jpegSilent(j_common_ptr) {}

bool validDenominator(int denominator) {
  return denominator == 1 || denominator == 2 || denominator == 4 || denominator == 8;
}

// Everything between setjmp and the jumps back uses plain C objects only;
// `out` lives in the caller's frame.
bool runDecode(jpeg_decompress_struct& info, JpegErrors& errors, const void* data, std::size_t size,
               int denominator, long long maxPixels, bool headerOnly, DecodedJpeg& out) {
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
  out.width = static_cast<int>(info.output_width);
  out.height = static_cast<int>(info.output_height);
  out.channels = info.output_components;
  if (headerOnly) return !errors.warned;
  const std::size_t stride = std::size_t(out.width) * std::size_t(out.channels);
  out.pixels.resize(stride * std::size_t(out.height));
  jpeg_start_decompress(&info);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out.pixels.data() + stride * info.output_scanline;
    if (jpeg_read_scanlines(&info, &row, 1) != 1) return false;
    if (errors.warned) return false;
  }
  jpeg_finish_decompress(&info);
  return !errors.warned;
}

bool decode(const void* data, std::size_t size, int denominator, long long maxPixels, bool headerOnly,
            DecodedJpeg& out) {
  if (data == nullptr || size == 0 || !validDenominator(denominator)) return false;
  jpeg_decompress_struct info;
  JpegErrors errors;
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = jpegErrorExit;
  errors.manager.emit_message = jpegMessage;
  errors.manager.output_message = jpegSilent;
  jpeg_create_decompress(&info);
  bool decoded = false;
  try {
    decoded = runDecode(info, errors, data, size, denominator, maxPixels, headerOnly, out);
  } catch (...) {
    // The pixel buffer's allocation; libjpeg's own memory goes with it.
    jpeg_destroy_decompress(&info);
    throw;
  }
  jpeg_destroy_decompress(&info);
  return decoded;
}

}  // namespace

bool decodeJpeg(const void* data, std::size_t size, int scaleDenominator, long long maxPixels, DecodedJpeg& out) {
  return decode(data, size, scaleDenominator, maxPixels, false, out);
}

bool jpegScaledSize(const void* data, std::size_t size, int scaleDenominator, int& width, int& height) {
  DecodedJpeg header;
  if (!decode(data, size, scaleDenominator, (long long)1 << 62, true, header)) return false;
  width = header.width;
  height = header.height;
  return true;
}

}  // namespace mtr::app
