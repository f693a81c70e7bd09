#pragma once

// What the JPEG decode's tests share: pictures that code as a camera's
// photos do, libjpeg's own decode of a file to compare with, and a sink
// that takes the window's decode in bands.

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <random>
#include <vector>

#include <jpeglib.h>

#include "app/jpeg/jpegblockreader.h"
#include "app/jpeg/jpegdecoder.h"

namespace mtr::app::jpegtest {

struct JpegErrorJump {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  bool warned = false;
};

// What the jump back says where the program's block reader gave the file
// back to libjpeg's own reading.
constexpr int kGivenBack = 2;

inline void errorJump(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegErrorJump*>(info->err)->jump, 1); }
inline void noteWarning(j_common_ptr info, int level) {
  if (level < 0) reinterpret_cast<JpegErrorJump*>(info->err)->warned = true;
}
inline void giveBack(jpeg_decompress_struct& info) {
  std::longjmp(reinterpret_cast<JpegErrorJump*>(info.err)->jump, kGivenBack);
}

// A JPEG in memory, decoded by libjpeg as R, G, B (grey for grey) with its
// default settings (at 1 / `denominator` of its size): every row (or the
// first `rows`), and whether it warned
// (ok without a warning nor an error), up to the markers after the picture
// where `finish`. With `own`, the blocks are read by the program's block
// reader (`taken` says whether it took the scan); where it gives the file
// back, the file is decoded again by libjpeg alone, as the window's decode
// does (`givenBack`).
struct Decoded {
  int width = 0;
  int height = 0;
  int channels = 0;
  std::vector<unsigned char> pixels;
  bool ok = false;
  bool failed = false;  // libjpeg's error
  bool taken = false;
  bool givenBack = false;
};

inline Decoded decoded(const std::vector<unsigned char>& bytes, bool own = false, bool finish = false, int rows = 0,
                       unsigned denominator = 1) {
  Decoded out;
  jpeg_decompress_struct info;
  JpegErrorJump errors;
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = errorJump;
  errors.manager.emit_message = noteWarning;
  jpeg_create_decompress(&info);
  const int jumped = setjmp(errors.jump);
  if (jumped == 0) {
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    info.scale_num = 1;
    info.scale_denom = denominator;
    jpeg_start_decompress(&info);
    out.taken = own && readBlocksOurselves(info, giveBack);
    out.width = int(info.output_width);
    out.height = int(info.output_height);
    out.channels = info.output_components;
    const std::size_t stride = std::size_t(out.width) * std::size_t(out.channels);
    out.pixels.resize(stride * std::size_t(out.height));
    const JDIMENSION last = rows > 0 ? JDIMENSION(rows) : info.output_height;
    while (info.output_scanline < last) {
      JSAMPROW row = out.pixels.data() + stride * info.output_scanline;
      jpeg_read_scanlines(&info, &row, 1);
    }
    if (finish && last == info.output_height) jpeg_finish_decompress(&info);
    out.ok = !errors.warned;
  } else {
    out.failed = jumped != kGivenBack;
  }
  jpeg_destroy_decompress(&info);
  if (jumped == kGivenBack) {
    out = decoded(bytes, false, finish, rows, denominator);
    out.taken = true;
    out.givenBack = true;
  }
  return out;
}

// Grain over a gradient, as a camera's photo at high quality: codes of all
// lengths, and DC values that wander.
inline std::vector<unsigned char> grainy(int width, int height, int components) {
  std::vector<unsigned char> pixels(std::size_t(width) * height * components);
  std::mt19937 random(5);
  std::normal_distribution<double> grain(0, 9);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < components; ++c) {
        const double base = 40 + 150.0 * ((x * (c + 1) + y * (3 - c)) % (width + height)) / (width + height);
        pixels[(std::size_t(y) * width + x) * components + c] =
            static_cast<unsigned char>(std::clamp(base + grain(random), 0.0, 255.0));
      }
    }
  }
  return pixels;
}

// Where the scan's data begins: after the start-of-scan segment.
inline std::size_t scanDataStart(const std::vector<unsigned char>& bytes) {
  std::size_t at = 2;
  while (at + 3 < bytes.size() && !(bytes[at] == 0xFF && bytes[at + 1] == 0xDA)) ++at;
  return at + 2 + std::size_t(bytes[at + 2] << 8 | bytes[at + 3]);
}

// Takes B, G, R, A rows in up to `taken` bands as the canvas's sink does,
// into one buffer, and notes where the decode's bands start.
class BandedRows : public JpegRowSink {
public:
  explicit BandedRows(int taken) : taken(taken) {}
  bool begin(int w, int h, int c) override {
    width = w;
    height = h;
    channels = c;
    pixels.assign(std::size_t(w) * std::size_t(h) * 4, 0);
    return true;
  }
  bool takesBgra() const override { return true; }
  int bandsTaken() const override { return taken; }
  void bands(const std::vector<int>& rows) override { starts = rows; }
  unsigned char* rowTarget(int y) override { return pixels.data() + std::size_t(y) * std::size_t(width) * 4; }
  bool rows(const unsigned char* rows, int first, int count) override {
    if (channels != 1) return true;
    unsigned char* q = rowTarget(first);
    for (std::size_t i = 0; i < std::size_t(width) * std::size_t(count); ++i, q += 4) {
      q[0] = q[1] = q[2] = rows[i];
      q[3] = 255;
    }
    return true;
  }
  int width = 0;
  int height = 0;
  int channels = 0;
  int taken = 1;
  std::vector<int> starts;
  std::vector<unsigned char> pixels;
};

// The first row where B, G, R, A rows differ from R, G, B (or grey) rows of
// the same size, -1 where none does.
inline int firstRowDifferent(const std::vector<unsigned char>& bgra, const std::vector<unsigned char>& rgb,
                             int width, int height, int channels) {
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const unsigned char* p = &rgb[(std::size_t(y) * width + x) * channels];
      const unsigned char* q = &bgra[(std::size_t(y) * width + x) * 4];
      const unsigned char g = channels == 1 ? p[0] : p[1];
      const unsigned char b = channels == 1 ? p[0] : p[2];
      if (q[0] != b || q[1] != g || q[2] != p[0] || q[3] != 255) return y;
    }
  }
  return -1;
}

}  // namespace mtr::app::jpegtest
