#include "imaging/filters/brightness.h"

#include <algorithm>

#include "imaging/core/chaindata.h"
#include "imaging/core/ovimageprocessor.h"
#include "imaging/filters/pixelband.h"

namespace orv::image {

namespace {

constexpr int kAlphaOnly = 3;
constexpr int kColorOnly = 4;
constexpr int kColorAndAlpha = 5;

}  // namespace

BrightnessRenderer::BrightnessRenderer(double brightness, int colorOrAlpha)
    : brightness_(brightness), colorOrAlpha_(colorOrAlpha) {}

void BrightnessRenderer::prepare(OvAbstractImage* /*source*/) {
  // Truncated before it is added: 0.5 adds 127, not 128.
  const int offset = clampToInt(brightness_ * 255.0, -255, 255);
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
  const uchar* colorTable = nullptr;  // copied
  const uchar* alphaTable = nullptr;
  switch (colorOrAlpha_) {
    case kAlphaOnly: alphaTable = table_.data(); break;
    case kColorOnly: colorTable = table_.data(); break;
    case kColorAndAlpha: colorTable = alphaTable = table_.data(); break;
    // A selection the filter cannot apply passes the picture through: a
    // step that wrote nothing would hand the next one a cleared image.
    default: break;
  }
  applyByteTables(pixelData(*source), pixelData(*destination), band, colorTable, colorTable, colorTable,
                  alphaTable);
}

int OvImageProcessor::addBrightness(double brightness, int colorOrAlpha) {
  if (!(brightness >= -1.0 && brightness <= 1.0)) {
    return kOvOutOfRange;
  }
  if (colorOrAlpha >= 0 && colorOrAlpha <= 2) {
    return kOvUnsupported;
  }
  return d->add([&] { return std::make_shared<BrightnessRenderer>(brightness, colorOrAlpha); });
}

}  // namespace orv::image
