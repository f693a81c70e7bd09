// What the program's block reader costs a small JPEG: the decode of a
// 33x17 and of a 320x240 grainy 4:2:0 photo (quality 95, the usual two
// table sets) by libjpeg alone, by libjpeg with the program's block reader
// reading its codes, and by the program's own decode (decodeJpeg, which
// chooses). Each decode reads every row and the markers after the picture,
// as R, G, B with libjpeg's default settings. Run it pinned to one or two
// processors and compare the ways on the same file.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <csetjmp>
#include <cstdlib>
#include <random>
#include <vector>

#include <jpeglib.h>

#include "app/jpeg/jpegblockreader.h"
#include "app/jpeg/jpegdecoder.h"
#include "libjpegcompressed.h"

namespace orv::bench {
namespace {

enum Way { kLibjpeg, kBlockReader, kProgram };

std::vector<unsigned char> grainyJpeg(int width, int height) {
  std::vector<unsigned char> rgb(std::size_t(width) * std::size_t(height) * 3);
  std::mt19937 random(11);
  std::normal_distribution<double> grain(0, 9);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < 3; ++c) {
        const double v = 50 + 140.0 * ((x * (c + 1) + y * (3 - c)) % (width + height)) / (width + height);
        const double grained = v + grain(random);
        rgb[(std::size_t(y) * width + x) * 3 + c] =
            static_cast<unsigned char>(grained < 0 ? 0 : grained > 255 ? 255 : grained);
      }
    }
  }
  return compressed(width, height, rgb, [](jpeg_compress_struct&) {});
}

struct Errors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

void errorExit(j_common_ptr info) { std::longjmp(reinterpret_cast<Errors*>(info->err)->jump, 1); }

// The reader gives a file back where it cannot be sure of reading it as
// libjpeg would; the benchmark's files are whole, so it never does.
void unsure(jpeg_decompress_struct& info) { (*info.err->error_exit)(reinterpret_cast<j_common_ptr>(&info)); }

// libjpeg's decode, with the program's block reader where `own`; false on
// an error.
bool libjpegDecode(const std::vector<unsigned char>& bytes, bool own, std::vector<unsigned char>& pixels) {
  jpeg_decompress_struct info;
  Errors errors;
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = errorExit;
  jpeg_create_decompress(&info);
  bool done = false;
  if (setjmp(errors.jump) == 0) {
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    if (own) mtr::app::readBlocksOurselves(info, unsure);
    const std::size_t stride = std::size_t(info.output_width) * 3;
    pixels.resize(stride * info.output_height);
    while (info.output_scanline < info.output_height) {
      JSAMPROW row = pixels.data() + stride * info.output_scanline;
      jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    done = true;
  }
  jpeg_destroy_decompress(&info);
  return done;
}

void BM_SmallJpegDecode(benchmark::State& state) {
  const bool small = state.range(0) == 0;
  const auto way = static_cast<Way>(state.range(1));
  const std::vector<unsigned char> bytes = small ? grainyJpeg(33, 17) : grainyJpeg(320, 240);
  std::vector<unsigned char> pixels;
  mtr::app::DecodedJpeg decoded;
  for (auto _ : state) {
    const bool done = way == kProgram ? mtr::app::decodeJpeg(bytes.data(), bytes.size(), 1, 1LL << 40, decoded)
                                      : libjpegDecode(bytes, way == kBlockReader, pixels);
    if (!done) {
      state.SkipWithError("the decode failed");
      break;
    }
    benchmark::DoNotOptimize(pixels.data());
    benchmark::DoNotOptimize(decoded.pixels.data());
  }
  state.SetLabel(std::string(small ? "33x17" : "320x240") +
                 (way == kLibjpeg ? ", libjpeg alone" : way == kBlockReader ? ", block reader" : ", the program's decode"));
}
BENCHMARK(BM_SmallJpegDecode)
    ->ArgNames({"file", "way"})
    ->ArgsProduct({{0, 1}, {kLibjpeg, kBlockReader, kProgram}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv::bench
