/*
 * Remaps channel bytes through a lookup table that stretches the range between two levels.
 * prepare() computes the table from the levels alone, without looking at the image, and
 * renderSlice() only applies it to the selected channels of its band, so prepare() must run first.
 */
#include "imaging/filters/supercontrast.h"

#include "imaging/core/unitmath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "imaging/core/chaindata.h"
#include "imaging/core/ovimagekeyer.h"
#include "imaging/core/ovimageprocessor.h"
#include "imaging/filters/pixelband.h"

namespace orv::image {

namespace {

using ChannelSelection::kAlphaOnly;
using ChannelSelection::kColorAndAlpha;
using ChannelSelection::kColorOnly;


}  // namespace

SuperContrastRenderer::SuperContrastRenderer(double blackLevel, double whiteLevel, int colorOrAlpha)
    : blackLevel_(blackLevel), whiteLevel_(whiteLevel), colorOrAlpha_(colorOrAlpha) {}

void SuperContrastRenderer::prepare(OvAbstractImage* /*source*/) {
  // Levels are truncated to bytes: 0.5 becomes 127 and 0.75 becomes 191.
  const int lo = clampToInt(std::trunc(blackLevel_ * 255.0), 0, 255);
  const int hi = clampToInt(std::trunc(whiteLevel_ * 255.0), 0, 255);
  // 256 / (hi - lo + 1), not 255 / (hi - lo): the entry at hi stays below
  // 255 and hi + 1 jumps to it. When hi < lo no entry reaches the division.
  const double scale = 256.0 / double(hi - lo + 1);
  // With lo = 127 and hi = 191 the scale is 256 / 65: entry 128 is 3, entry 191 is 252 and entry
  // 192 is 255. The test against hi comes first, so with hi < lo the table is a hard threshold, 0
  // up to hi and 255 above. Levels 0 and 255 give scale 1 and change nothing.
  for (int i = 0; i < 256; ++i) {
    if (i > hi) {
      table_[i] = 255;
    } else if (i < lo) {
      table_[i] = 0;
    } else {
      table_[i] = static_cast<uchar>(clampToInt(std::trunc(double(i - lo) * scale), 0, 255));
    }
  }
}

void SuperContrastRenderer::renderSlice(OvAbstractImage* source, OvAbstractImage* destination,
                                        uchar threadIndex, uchar threadCount) {
  // Unlike brightness, a selection the filter cannot apply writes nothing.
  if (colorOrAlpha_ != kAlphaOnly && colorOrAlpha_ != kColorOnly && colorOrAlpha_ != kColorAndAlpha) {
    return;
  }
  PixelBand band;
  if (!pixelBand(source, destination, threadIndex, threadCount, band)) {
    return;
  }
  applySelectedTable(pixelData(*source), pixelData(*destination), band, table_.data(), colorOrAlpha_);
}

int OvImageKeyer::addSuperContrast(double blackLevel, double whiteLevel) {
  if (!isFraction(blackLevel) || !isFraction(whiteLevel)) {
    return kOvOutOfRange;
  }
  // The key works on alpha only, and both levels are passed to the signature call as given, before
  // truncation to bytes.
  return signIfAdded(
      d->add([&] { return std::make_shared<SuperContrastRenderer>(blackLevel, whiteLevel, kAlphaOnly); }), 'k',
      blackLevel, whiteLevel);
}

int OvImageProcessor::addSuperContrast(double blackLevel, double whiteLevel, int colorOrAlpha) {
  if (!isFraction(blackLevel) || !isFraction(whiteLevel)) {
    return kOvOutOfRange;
  }
  return d->add([&] { return std::make_shared<SuperContrastRenderer>(blackLevel, whiteLevel, colorOrAlpha); });
}

}  // namespace orv::image
