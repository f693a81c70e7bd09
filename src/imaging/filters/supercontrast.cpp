#include "imaging/filters/supercontrast.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "imaging/core/chaindata.h"
#include "imaging/core/ovimagekeyer.h"
#include "imaging/core/ovimageprocessor.h"

namespace orv::image {

namespace {

constexpr int kAlphaOnly = 3;
constexpr int kColorOnly = 4;
constexpr int kColorAndAlpha = 5;

bool isFraction(double value) { return value >= 0.0 && value <= 1.0; }  // false for NaN

}  // namespace

SuperContrastRenderer::SuperContrastRenderer(double blackLevel, double whiteLevel, int colorOrAlpha)
    : blackLevel_(blackLevel), whiteLevel_(whiteLevel), colorOrAlpha_(colorOrAlpha) {}

void SuperContrastRenderer::prepare(OvAbstractImage* /*source*/) {
  const int lo = clampToInt(std::trunc(blackLevel_ * 255.0), 0, 255);
  const int hi = clampToInt(std::trunc(whiteLevel_ * 255.0), 0, 255);
  // 256 / (hi - lo + 1), not 255 / (hi - lo): the entry at hi stays below
  // 255 and hi + 1 jumps to it. When hi < lo no entry reaches the division.
  const double scale = 256.0 / double(hi - lo + 1);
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
  if (source == nullptr || destination == nullptr || threadCount == 0 || source->pixelType() != kPixelType8 ||
      source->format() != kFormatBGRA) {
    return;
  }
  if (colorOrAlpha_ != kAlphaOnly && colorOrAlpha_ != kColorOnly && colorOrAlpha_ != kColorAndAlpha) {
    return;
  }
  if (destination->width() != source->width() || destination->height() != source->height()) {
    return;
  }
  const std::int64_t pixels = std::int64_t(destination->height()) * source->width();
  const std::int64_t bandBytes = 4 * static_cast<std::int64_t>(std::ceil(double(pixels) / double(threadCount)));
  const std::int64_t begin = std::min(4 * pixels, threadIndex * bandBytes);
  const std::int64_t end = std::min(4 * pixels, (threadIndex + 1) * bandBytes);
  const uchar* in = pixelData(*source);
  uchar* out = pixelData(*destination);
  const uchar* table = table_.data();
  switch (colorOrAlpha_) {
    case kColorAndAlpha:
      for (std::int64_t i = begin; i < end; ++i) {
        out[i] = table[in[i]];
      }
      break;
    case kColorOnly:
      for (std::int64_t i = begin; i < end; i += 4) {
        out[i] = table[in[i]];
        out[i + 1] = table[in[i + 1]];
        out[i + 2] = table[in[i + 2]];
        out[i + 3] = in[i + 3];
      }
      break;
    default:  // alpha only
      for (std::int64_t i = begin; i < end; i += 4) {
        out[i] = in[i];
        out[i + 1] = in[i + 1];
        out[i + 2] = in[i + 2];
        out[i + 3] = table[in[i + 3]];
      }
      break;
  }
}

int OvImageKeyer::addSuperContrast(double blackLevel, double whiteLevel) {
  if (!isFraction(blackLevel) || !isFraction(whiteLevel)) {
    return kOvOutOfRange;
  }
  return d->add([&] { return std::make_shared<SuperContrastRenderer>(blackLevel, whiteLevel, kAlphaOnly); });
}

int OvImageProcessor::addSuperContrast(double blackLevel, double whiteLevel, int colorOrAlpha) {
  if (!isFraction(blackLevel) || !isFraction(whiteLevel)) {
    return kOvOutOfRange;
  }
  return d->add([&] { return std::make_shared<SuperContrastRenderer>(blackLevel, whiteLevel, colorOrAlpha); });
}

}  // namespace orv::image
