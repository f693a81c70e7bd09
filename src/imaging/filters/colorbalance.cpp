/*
 * Scales blue, green and red by separate factors through three byte tables. addColorBalance()
 * refuses factors out of range, prepare() builds the tables, and the slices then only read them,
 * so prepare() has to finish before the first slice.
 */
#include "imaging/filters/colorbalance.h"

#include "imaging/core/chaindata.h"
#include "imaging/core/ovimageprocessor.h"
#include "imaging/filters/pixelband.h"

namespace orv::image {

namespace {

constexpr double kMaxFactor = 2.0;

// False for NaN, whose comparisons all fail, so the add operation refuses it.
bool inFactorRange(double factor) { return factor >= 0.0 && factor <= kMaxFactor; }

}  // namespace

ColorBalanceRenderer::ColorBalanceRenderer(double red, double green, double blue)
    : red_(red), green_(green), blue_(blue) {}

void ColorBalanceRenderer::prepare(OvAbstractImage* /*source*/) {
  fillScaleTable(redTable_, red_);
  fillScaleTable(greenTable_, green_);
  fillScaleTable(blueTable_, blue_);
}

void ColorBalanceRenderer::renderSlice(OvAbstractImage* source, OvAbstractImage* destination, uchar threadIndex,
                                       uchar threadCount) {
  PixelBand band;
  if (!pixelBand(source, destination, threadIndex, threadCount, band)) {
    return;
  }
  // Tables go in pixel byte order, blue first; the null fourth one stands for alpha, which has no
  // table and is copied.
  applyByteTables(pixelData(*source), pixelData(*destination), band, blueTable_.data(), greenTable_.data(),
                  redTable_.data(), nullptr);
}

int OvImageProcessor::addColorBalance(double red, double green, double blue) {
  if (!inFactorRange(red) || !inFactorRange(green) || !inFactorRange(blue)) {
    return kOvOutOfRange;
  }
  return d->add([&] { return std::make_shared<ColorBalanceRenderer>(red, green, blue); });
}

}  // namespace orv::image
