#include <gtest/gtest.h>

#include "imaging/filters/mirror.h"
#include "pixeladjusttest.h"

namespace orv::image {
namespace {

using namespace test;

// The picture flipped pixel by pixel, the straightforward way.
std::vector<uchar> flipped(const OvImage8& image, bool horizontal, bool vertical) {
  std::vector<uchar> out(image.byteSize());
  const int w = image.width();
  const int h = image.height();
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const Bgra p = pixelAt(image, horizontal ? w - 1 - x : x, vertical ? h - 1 - y : y);
      uchar* to = out.data() + (std::size_t(y) * w + x) * 4;
      to[0] = p.b;
      to[1] = p.g;
      to[2] = p.r;
      to[3] = p.a;
    }
  }
  return out;
}

const bool kFlips[][2] = {{false, false}, {true, false}, {false, true}, {true, true}};

// The mirror used to write nothing, leaving the cleared intermediate image:
// the layer vanished. It flips, and with neither flag copies.
TEST(Mirror, FlipsAtEveryWorkerCount) {
  for (const auto& size : {std::pair{7, 5}, std::pair{1, 9}, std::pair{8, 1}, std::pair{1, 1}}) {
    auto source = noiseImage(size.first, size.second, 12, false);
    for (const auto& f : kFlips) {
      const auto expected = flipped(*source, f[0], f[1]);
      const auto runs = bytesAtEveryWorkerCount([&] {
        return bytesOf(*runProcessor(source, [&](OvImageProcessor& p) { return p.addMirror(f[0], f[1]); }));
      });
      for (const auto& run : runs) {
        EXPECT_EQ(run, expected) << size.first << "x" << size.second << " h" << f[0] << " v" << f[1];
      }
    }
  }
}

// A chain whose source is its destination mirrors in place: bands swap
// pixel pairs, and no pair is swapped twice.
TEST(Mirror, InPlaceAtEveryWorkerCount) {
  for (const auto& size : {std::pair{7, 5}, std::pair{6, 4}, std::pair{1, 3}}) {
    for (const auto& f : kFlips) {
      auto reference = noiseImage(size.first, size.second, 3, false);
      const auto expected = flipped(*reference, f[0], f[1]);
      const auto runs = bytesAtEveryWorkerCount([&] {
        auto image = noiseImage(size.first, size.second, 3, false);
        OvImageProcessor chain(image, image, nullptr, OvDownsampleFull);
        EXPECT_EQ(chain.addMirror(f[0], f[1]), kOvSuccess);
        EXPECT_EQ(chain.process(), kOvSuccess);
        return bytesOf(*image);
      });
      for (const auto& run : runs) {
        EXPECT_EQ(run, expected) << size.first << "x" << size.second << " h" << f[0] << " v" << f[1];
      }
    }
  }
}

}  // namespace
}  // namespace orv::image
