#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "imaging/core/chaindata.h"
#include "imaging/core/ovimage8.h"

namespace orv::image {

// The pixels one worker of a per-pixel renderer owns: [begin, end) as pixel
// positions, the same in source and destination.
struct PixelBand {
  std::int64_t begin = 0;
  std::int64_t end = 0;
  bool empty() const { return begin >= end; }
};

// Band threadIndex of threadCount over `pixels` pixels: S = ceil(P /
// threadCount) taken in double, so a worker's share is [i x S, min((i + 1) x
// S, P)); empty when there are no pixels or no workers.
inline PixelBand bandOfPixels(std::int64_t pixels, int threadIndex, int threadCount) {
  if (threadCount <= 0 || pixels <= 0) {
    return {};
  }
  const auto share = static_cast<std::int64_t>(std::ceil(double(pixels) / double(threadCount)));
  PixelBand band;
  band.begin = std::min(pixels, std::int64_t(threadIndex) * share);
  band.end = std::min(pixels, std::int64_t(threadIndex + 1) * share);
  return band;
}

// Band threadIndex of threadCount over the destination height x source width
// pixels (bandOfPixels). Returns false (nothing to do) when the source
// is not an 8-bit BGRA image, when the two images differ in size (a band would
// run past one of them) or when the band is empty.
inline bool pixelBand(const OvAbstractImage* source, const OvAbstractImage* destination, uchar threadIndex,
                      uchar threadCount, PixelBand& band) {
  if (source == nullptr || destination == nullptr || threadCount == 0) {
    return false;
  }
  if (source->pixelType() != kPixelType8 || source->format() != kFormatBGRA) {
    return false;
  }
  if (source->width() != destination->width() || source->height() != destination->height()) {
    return false;
  }
  band = bandOfPixels(std::int64_t(destination->height()) * source->width(), threadIndex, threadCount);
  return !band.empty();
}

namespace detail {
constexpr std::array<uchar, 256> makeIdentityByteTable() {
  std::array<uchar, 256> table{};
  for (int i = 0; i < 256; ++i) table[std::size_t(i)] = static_cast<uchar>(i);
  return table;
}
}  // namespace detail

// The table that maps every byte to itself, built at compile time so that
// workers share it without any start-up race.
inline constexpr std::array<uchar, 256> kIdentityByteTable = detail::makeIdentityByteTable();

// Passes every byte of the band through the table of its channel (blue,
// green, red, alpha); a null table copies its channel. One lookup a byte
// keeps the per-pixel renderers near memory speed once their tables are
// built, and copied channels cost no lookup at all.
inline void applyByteTables(const uchar* in, uchar* out, const PixelBand& band, const uchar* blueTable,
                            const uchar* greenTable, const uchar* redTable, const uchar* alphaTable) {
  const uchar* from = in + 4 * band.begin;
  uchar* to = out + 4 * band.begin;
  const std::int64_t count = band.end - band.begin;
  const bool colorCopied = blueTable == nullptr && greenTable == nullptr && redTable == nullptr;
  const bool colorMapped = blueTable != nullptr && greenTable != nullptr && redTable != nullptr;
  if (colorCopied && alphaTable != nullptr) {
    // Whole pixels as little-endian words: alpha is the top byte.
    for (std::int64_t n = 0; n < count; ++n, from += 4, to += 4) {
      std::uint32_t pixel;
      std::memcpy(&pixel, from, 4);
      pixel = (pixel & 0x00FFFFFFu) | (std::uint32_t(alphaTable[pixel >> 24]) << 24);
      std::memcpy(to, &pixel, 4);
    }
  } else if (colorMapped && alphaTable == nullptr) {
    for (std::int64_t n = 0; n < count; ++n, from += 4, to += 4) {
      const uchar b = blueTable[from[0]];
      const uchar g = greenTable[from[1]];
      const uchar r = redTable[from[2]];
      const uchar a = from[3];
      to[0] = b;
      to[1] = g;
      to[2] = r;
      to[3] = a;
    }
  } else {
    const uchar* identity = kIdentityByteTable.data();
    const uchar* tb = blueTable ? blueTable : identity;
    const uchar* tg = greenTable ? greenTable : identity;
    const uchar* tr = redTable ? redTable : identity;
    const uchar* ta = alphaTable ? alphaTable : identity;
    for (std::int64_t n = 0; n < count; ++n, from += 4, to += 4) {
      const uchar b = tb[from[0]];
      const uchar g = tg[from[1]];
      const uchar r = tr[from[2]];
      const uchar a = ta[from[3]];
      to[0] = b;
      to[1] = g;
      to[2] = r;
      to[3] = a;
    }
  }
}

// The bytes a brightness or contrast step changes (its colorOrAlpha).
namespace ChannelSelection {
constexpr int kAlphaOnly = 3;
constexpr int kColorOnly = 4;
constexpr int kColorAndAlpha = 5;
}  // namespace ChannelSelection

// Passes the bytes that colorOrAlpha selects through `table` and copies the
// others. A selection the filter cannot apply passes the picture through: a
// step that wrote nothing would hand the next one a cleared image.
inline void applySelectedTable(const uchar* in, uchar* out, const PixelBand& band, const uchar* table,
                               int colorOrAlpha) {
  const uchar* colorTable = nullptr;  // copied
  const uchar* alphaTable = nullptr;
  switch (colorOrAlpha) {
    case ChannelSelection::kAlphaOnly: alphaTable = table; break;
    case ChannelSelection::kColorOnly: colorTable = table; break;
    case ChannelSelection::kColorAndAlpha: colorTable = alphaTable = table; break;
    default: break;
  }
  applyByteTables(in, out, band, colorTable, colorTable, colorTable, alphaTable);
}

// table[i] = trunc(i x factor) limited to 0..255, the product in double; a
// NaN factor gives 0.
inline void fillScaleTable(std::array<uchar, 256>& table, double factor) {
  for (int i = 0; i < 256; ++i) {
    table[std::size_t(i)] = static_cast<uchar>(clampToInt(double(i) * factor, 0, 255));
  }
}

}  // namespace orv::image
