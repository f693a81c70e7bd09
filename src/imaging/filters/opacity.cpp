#include "imaging/filters/opacity.h"

#include <array>

#include "imaging/core/chaindata.h"
#include "imaging/core/ovimageprocessor.h"
#include "imaging/filters/pixelband.h"

namespace orv::image {

OpacityRenderer::OpacityRenderer(double opacity) : opacity_(opacity) {}

void OpacityRenderer::renderSlice(OvAbstractImage* source, OvAbstractImage* destination, uchar threadIndex,
                                  uchar threadCount) {
  PixelBand band;
  if (!pixelBand(source, destination, threadIndex, threadCount, band)) {
    return;
  }
  // A x opacity depends on the alpha byte alone: 256 products per band
  // instead of one per pixel. The table lives on the worker's stack, so a
  // direct call without prepare() works as well.
  std::array<uchar, 256> alphaTable;
  for (int a = 0; a < 256; ++a) {
    alphaTable[std::size_t(a)] = static_cast<uchar>(clampToInt(double(a) * opacity_, 0, 255));
  }
  // Each pixel is read before it is written at the same position, so an
  // in-place call is safe.
  applyByteTables(pixelData(*source), pixelData(*destination), band, nullptr, nullptr, nullptr, alphaTable.data());
}

int OvImageProcessor::addOpacity(double opacity) {
  // NaN fails both comparisons and is refused with the out-of-range values.
  if (!(opacity >= 0.0 && opacity <= 1.0)) {
    return kOvOutOfRange;
  }
  return d->add([&] { return std::make_shared<OpacityRenderer>(opacity); });
}

}  // namespace orv::image
