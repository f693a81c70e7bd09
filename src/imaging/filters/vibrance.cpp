#include "imaging/filters/vibrance.h"

#include "imaging/core/unitmath.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "imaging/core/chaindata.h"
#include "imaging/core/ovimageprocessor.h"
#include "imaging/filters/stackblur.h"

namespace orv::image {

namespace {

// 1/255 rounded to single precision, so that byte -> fraction -> byte is exact.

// The blur radius's level factor: one third here is the single-precision
// value, not the chain's 0.33.
float vibranceLevelFactor(int level) {
  switch (level) {
    case 1: return 0.5f;
    case 2: return 1.0f / 3.0f;
    case 3: return 0.25f;
    default: return 1.0f;
  }
}

// A fraction times 255, truncated. An intensity outside 0..1 takes the mix
// out of range: it saturates instead of wrapping the byte.
uchar scaledToByte(float unit) { return static_cast<uchar>(clampToInt(255.0f * unit, 0, 255)); }

}  // namespace

VibranceRenderer::VibranceRenderer(const VibranceSettings& settings, double scale, int level)
    : settings_(settings), scale_(scale), level_(level) {}

int VibranceRenderer::blurRadius() const {
  const float radius = static_cast<float>(scale_) * static_cast<float>(settings_.radius) * vibranceLevelFactor(level_);
  // A negative radius (or NaN) blurs nothing; a huge one would overflow the
  // blur's sums.
  return clampToInt(radius, 0, kMaxStackBlurRadius);
}

void VibranceRenderer::render(OvAbstractImage* source, OvAbstractImage* destination) {
  if (source == nullptr || destination == nullptr || source->pixelType() != kPixelType8 ||
      destination->width() != source->width() || destination->height() != source->height()) {
    return;
  }
  const int width = source->width();
  const int height = source->height();
  const int pixels = width * height;
  if (pixels <= 0) {
    return;
  }
  const unsigned workers = static_cast<unsigned>(workerCount());

  // The destination holds the inverse first: in place it would overwrite the
  // source that the mix and the overlay still read, so keep a copy then.
  std::unique_ptr<OvImage8> sourceCopy;
  const uchar* in = pixelData(*source);
  uchar* out = pixelData(*destination);
  if (in == out) {
    sourceCopy = std::make_unique<OvImage8>(width, height, source->format(), false);
    std::memcpy(sourceCopy->data(), in, std::size_t(pixels) * 4);
    in = sourceCopy->data();
  }

  // 1. Invert the colour into the destination.
  ThreadedForLoop(
      pixels, workers,
      [in, out](int i) {
        const uchar* p = in + std::size_t(i) * 4;
        uchar* o = out + std::size_t(i) * 4;
        o[0] = static_cast<uchar>(255 - p[0]);
        o[1] = static_cast<uchar>(255 - p[1]);
        o[2] = static_cast<uchar>(255 - p[2]);
        o[3] = p[3];
      },
      true);

  // 2-4. Blur the inverse, all four channels.
  OvImage8 blurred(width, height, kFormatBGRA, true);
  {
    StackBlurRenderer blur(blurRadius(), 5);
    blur.prepare(destination);
    OvImage8* target = &blurred;
    ThreadedForLoop(
        static_cast<int>(workers), workers,
        [&blur, destination, target, workers](int i) {
          blur.renderSlice(destination, target, static_cast<uchar>(i), static_cast<uchar>(workers));
        },
        false);
  }
  uchar* mix = blurred.data();

  // 5. Mix the blurred inverse with the source, alpha included.
  const float w = static_cast<float>(settings_.intensity);
  ThreadedForLoop(
      pixels, workers,
      [in, mix, w](int i) {
        const uchar* p = in + std::size_t(i) * 4;
        uchar* m = mix + std::size_t(i) * 4;
        for (int c = 0; c < 4; ++c) {
          m[c] = scaledToByte(m[c] * kByteToUnit * w + p[c] * kByteToUnit * (1.0f - w));
        }
      },
      true);

  // 6. Overlay the mix, once per iteration; after the first pass the
  // destination is both base and result.
  for (int pass = 0; pass < settings_.iterations; ++pass) {
    const uchar* base = pass == 0 ? in : out;
    ThreadedForLoop(
        pixels, workers,
        [base, mix, out](int i) {
          const uchar* b = base + std::size_t(i) * 4;
          const uchar* t = mix + std::size_t(i) * 4;
          uchar* o = out + std::size_t(i) * 4;
          const float g = t[3] * kByteToUnit;
          const uchar baseAlpha = b[3];
          for (int c = 0; c < 3; ++c) {
            const float x = b[c] * kByteToUnit;
            const float y = t[c] * kByteToUnit;
            const float overlay = x < 0.5f ? 2.0f * x * y : 1.0f - 2.0f * (1.0f - y) * (1.0f - x);
            o[c] = scaledToByte(g * overlay + x * (1.0f - g));
          }
          o[3] = scaledToByte(baseAlpha * kByteToUnit * (1.0f - g) + g);
        },
        true);
  }

  // 7. The colour of the last pass (the source itself without any) and the
  // source's alpha.
  const bool copyColour = settings_.iterations <= 0;
  ThreadedForLoop(
      pixels, workers,
      [in, out, copyColour](int i) {
        const uchar* p = in + std::size_t(i) * 4;
        uchar* o = out + std::size_t(i) * 4;
        if (copyColour) {
          o[0] = p[0];
          o[1] = p[1];
          o[2] = p[2];
        }
        o[3] = p[3];
      },
      true);
}

int OvImageProcessor::addVibrance(const VibranceSettings& settings, double scale) {
  VibranceSettings bounded = settings;
  bounded.iterations = std::min(bounded.iterations, ChainData::kMaxIterations);
  return d->add([&] { return std::make_shared<VibranceRenderer>(bounded, scale, static_cast<int>(d->level)); });
}

}  // namespace orv::image
