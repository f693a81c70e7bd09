// The decode of a photo the window waits for (the 8-bit pixels and the key
// colour count, as a new photo is shown) in the bands the decoder chooses on
// the processors the program may use, beside the same decode in one band:
// `bands` 0 is the window's path, 1 the decode whole, 3 at most three bands
// read from the scan's start (as the window's decode was before its bands
// were entered at their rows, where the processors allow). Run it pinned
// (taskset -c 0,1) for a two-core machine. The files: the studio portrait
// as the camera wrote it at 24 and at 4.1 megapixels (4:2:0, the usual two
// table sets), a 24-megapixel RGB JPEG (every component on one table set),
// a 24-megapixel 4:4:4 YCbCr JPEG with every component on table 0, and a
// 24-megapixel checkerboard of fine squares whose optimised tables have no
// end-of-block code and no code for a DC difference of 0.

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <jpeglib.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "app/files/imagefiles.h"
#include "app/jpeg/jpegpictures.h"
#include "benchsupport.h"
#include "cameraphoto.h"
#include "libjpegcompressed.h"

namespace orv::bench {
namespace {

enum BandFile { kCamera24, kCamera4, kRgb24, kTable0Of444, kCheckerboard, kFileCount };

// A photo-like picture: gradients with a camera's grain.
std::vector<unsigned char> grainyRgb(int width, int height) {
  std::vector<unsigned char> rgb(std::size_t(width) * std::size_t(height) * 3);
  std::mt19937 random(3);
  std::normal_distribution<float> grain(0, float(kGrainSigma));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      unsigned char* p = &rgb[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3];
      const float base[3] = {40.0f + 150.0f * float(x) / float(width), 60.0f + 120.0f * float(y) / float(height),
                             200.0f - 100.0f * float(x + y) / float(width + height)};
      for (int c = 0; c < 3; ++c) {
        const float v = base[c] + grain(random);
        p[c] = static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255 : v);
      }
    }
  }
  return rgb;
}

std::vector<unsigned char> fileBytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

std::vector<unsigned char> makeFile(BandFile which) {
  constexpr int kWidth = 6000;
  constexpr int kHeight = 4000;
  switch (which) {
    case kCamera24:
    case kCamera4: {
      QTemporaryDir folder;
      const QString path = folder.filePath("photo.jpg");
      const bool large = which == kCamera24;
      if (!writeStudioPhoto(path, large ? kWidth : 2560, large ? kHeight : 1600)) return {};
      return fileBytes(path);
    }
    case kRgb24:
      return compressed(kWidth, kHeight, grainyRgb(kWidth, kHeight),
                        [](jpeg_compress_struct& info) { jpeg_set_colorspace(&info, JCS_RGB); });
    case kTable0Of444:
      return compressed(kWidth, kHeight, grainyRgb(kWidth, kHeight), [](jpeg_compress_struct& info) {
        for (int c = 0; c < info.num_components; ++c) {
          info.comp_info[c].h_samp_factor = 1;
          info.comp_info[c].v_samp_factor = 1;
          info.comp_info[c].dc_tbl_no = 0;
          info.comp_info[c].ac_tbl_no = 0;
        }
      });
    case kCheckerboard: {
      // Squares of one pixel (each block's one coefficient the last in
      // zigzag order) over columns of blocks dark and light in turn (no DC
      // difference of 0 in coding order).
      std::vector<unsigned char> rgb(std::size_t(kWidth) * kHeight * 3);
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
          const int base = (x / 8) % 2 == 0 ? 70 : 150;
          const auto v = static_cast<unsigned char>(base + ((x ^ y) & 1 ? 60 : 0));
          unsigned char* p = &rgb[(std::size_t(y) * kWidth + std::size_t(x)) * 3];
          p[0] = p[1] = p[2] = v;
        }
      }
      return compressed(kWidth, kHeight, rgb, [](jpeg_compress_struct& info) { info.optimize_coding = TRUE; });
    }
    default: return {};
  }
}

const std::vector<unsigned char>& bandFile(BandFile which) {
  static std::vector<unsigned char> files[kFileCount];
  if (files[which].empty()) files[which] = makeFile(which);
  return files[which];
}

void BM_WindowJpegDecode(benchmark::State& state) {
  mtr::app::initializeMagick();
  const auto which = static_cast<BandFile>(state.range(0));
  const std::vector<unsigned char>& bytes = bandFile(which);
  if (bytes.empty()) {
    state.SkipWithError("the file could not be made");
    return;
  }
  mtr::app::setWindowJpegBandsForTesting(int(state.range(1)));
  for (auto _ : state) {
    mtr::app::PhotoPixels pixels;
    if (!mtr::app::directJpegPixelsOnly(bytes.data(), bytes.size(), true, pixels)) {
      state.SkipWithError("the decode failed");
      break;
    }
    benchmark::DoNotOptimize(pixels.image.get());
  }
  mtr::app::setWindowJpegBandsForTesting(0);
  state.counters["file_mb"] = double(bytes.size()) / 1e6;
}
BENCHMARK(BM_WindowJpegDecode)
    ->ArgNames({"file", "bands"})
    ->ArgsProduct({{kCamera24, kCamera4, kRgb24, kTable0Of444, kCheckerboard}, {0, 1, 3}})
    ->Apply(realTime);

}  // namespace
}  // namespace orv::bench
