/*
 * Turns a brightness setting into a 256-entry lookup table and maps the selected channel bytes of
 * an image through it. addBrightness() checks the arguments and gives the chain a factory for the
 * renderer; prepare() must fill the table before slices run, since it starts as all zeros.
 */
#include "imaging/filters/brightness.h"

#include <algorithm>

#include "imaging/core/chaindata.h"
#include "imaging/core/ovimageprocessor.h"
#include "imaging/filters/pixelband.h"

namespace orv::image {

BrightnessRenderer::BrightnessRenderer(double brightness, int colorOrAlpha)
    : brightness_(brightness), colorOrAlpha_(colorOrAlpha) {}

void BrightnessRenderer::prepare(OvAbstractImage* /*source*/) {
  // Truncated before it is added: 0.5 adds 127, not 128.
  const int offset = clampToInt(brightness_ * 255.0, -255, 255);
  // Limiting each entry here means the table already holds final bytes: with offset 127, input 200
  // becomes 255, not 327.
  for (int i = 0; i < 256; ++i) {
    table_[std::size_t(i)] = static_cast<uchar>(std::min(255, std::max(0, i + offset)));
  }
}

void BrightnessRenderer::renderSlice(OvAbstractImage* source, OvAbstractImage* destination, uchar threadIndex,
                                     uchar threadCount) {
  PixelBand band;
  if (!pixelBand(source, destination, threadIndex, threadCount, band)) {
    return;
  }
  applySelectedTable(pixelData(*source), pixelData(*destination), band, table_.data(), colorOrAlpha_);
}

int OvImageProcessor::addBrightness(double brightness, int colorOrAlpha) {
  // Written as a negated range so that NaN is refused too.
  if (!(brightness >= -1.0 && brightness <= 1.0)) {
    return kOvOutOfRange;
  }
  if (colorOrAlpha >= 0 && colorOrAlpha <= 2) {
    return kOvUnsupported;
  }
  return d->add([&] { return std::make_shared<BrightnessRenderer>(brightness, colorOrAlpha); });
}

}  // namespace orv::image
