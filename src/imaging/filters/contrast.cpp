/*
 * Spreads colour bytes away from 127, or pulls them towards it, through a table computed in
 * prepare(). The slices only look bytes up, so prepare() must come first.
 */
#include "imaging/filters/contrast.h"

#include <algorithm>

#include "imaging/core/chaindata.h"
#include "imaging/core/ovimageprocessor.h"
#include "imaging/filters/pixelband.h"

namespace orv::image {

namespace {

constexpr int kMidGrey = 127;

}  // namespace

ContrastRenderer::ContrastRenderer(double contrast, int colorOrAlpha)
    : contrast_(contrast), colorOrAlpha_(colorOrAlpha) {}

void ContrastRenderer::prepare(OvAbstractImage* /*source*/) {
  // The factor in 1/256 steps, truncated; the scaled distance from mid-grey
  // is divided with int division, which truncates toward zero on both sides.
  const int factor = clampToInt(contrast_ * 256.0, -(1 << 20), 1 << 20);
  for (int i = 0; i < 256; ++i) {
    // With contrast 1.5 the factor is 384: 200 gives 73 x 384 / 256 = 109 and ends at 236, while
    // 54 gives -109 and ends at 18. A right shift would round the negative side to -110.
    const int q = ((i - kMidGrey) * factor) / 256;
    table_[std::size_t(i)] = static_cast<uchar>(std::min(255, std::max(0, kMidGrey + q)));
  }
}

void ContrastRenderer::renderSlice(OvAbstractImage* source, OvAbstractImage* destination, uchar threadIndex,
                                   uchar threadCount) {
  PixelBand band;
  if (!pixelBand(source, destination, threadIndex, threadCount, band)) {
    return;
  }
  applySelectedTable(pixelData(*source), pixelData(*destination), band, table_.data(), colorOrAlpha_);
}

int OvImageProcessor::addContrast(double contrast) {
  // NaN fails both comparisons and is refused.
  if (!(contrast >= 0.0 && contrast <= 2.0)) {
    return kOvOutOfRange;
  }
  return d->add([&] { return std::make_shared<ContrastRenderer>(contrast, ChannelSelection::kColorOnly); });
}

}  // namespace orv::image
