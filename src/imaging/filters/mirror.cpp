/*
 * Moves whole four-byte pixels to their mirrored positions, one band per worker. addMirror stores
 * the two flags in a renderer, and renderSlice compares the two data pointers to choose between
 * copying and swapping. With neither flag set it copies the band in one block, or does nothing
 * when the buffers are the same.
 */
#include "imaging/filters/mirror.h"

#include <cstdint>
#include <cstring>

#include "imaging/core/chaindata.h"
#include "imaging/core/ovimageprocessor.h"
#include "imaging/filters/pixelband.h"

namespace orv::image {

MirrorRenderer::MirrorRenderer(bool horizontal, bool vertical) : horizontal_(horizontal), vertical_(vertical) {}

void MirrorRenderer::renderSlice(OvAbstractImage* source, OvAbstractImage* destination, uchar threadIndex,
                                 uchar threadCount) {
  PixelBand band;
  if (!pixelBand(source, destination, threadIndex, threadCount, band)) {
    return;
  }
  const std::int64_t width = source->width();
  const std::int64_t height = source->height();
  const auto* in = reinterpret_cast<const std::uint8_t*>(pixelData(*source));
  auto* out = reinterpret_cast<std::uint8_t*>(pixelData(*destination));
  const bool inPlace = in == out;

  if (!horizontal_ && !vertical_) {
    if (!inPlace) {
      std::memcpy(out + 4 * band.begin, in + 4 * band.begin, std::size_t(4 * (band.end - band.begin)));
    }
    return;
  }

  // Width is not zero here, because pixelBand refuses an empty image.
  std::int64_t y = band.begin / width;
  std::int64_t x = band.begin % width;
  for (std::int64_t p = band.begin; p < band.end; ++p) {
    const std::int64_t mirrorX = horizontal_ ? width - 1 - x : x;
    const std::int64_t mirrorY = vertical_ ? height - 1 - y : y;
    // With both flags in a 4 x 3 image, p = 1 is (1, 0) and its mirror is (2, 2), position 10.
    const std::int64_t mirror = mirrorY * width + mirrorX;
    if (!inPlace) {
      std::memcpy(out + 4 * p, in + 4 * mirror, 4);
    } else if (mirror > p) {
      // A pixel that is its own mirror fails the test above and stays put.
      std::uint8_t pixel[4];
      std::memcpy(pixel, out + 4 * p, 4);
      std::memcpy(out + 4 * p, out + 4 * mirror, 4);
      std::memcpy(out + 4 * mirror, pixel, 4);
    }
    if (++x == width) {
      x = 0;
      ++y;
    }
  }
}

int OvImageProcessor::addMirror(bool horizontal, bool vertical) {
  return d->add([&] { return std::make_shared<MirrorRenderer>(horizontal, vertical); });
}

}  // namespace orv::image
