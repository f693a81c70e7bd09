/*
 * Neutralises a colour cast by dividing each channel by a reference colour's share of it, then
 * restoring the pixel's weighted brightness. The renderer computes the shares once, splits the
 * pixels into contiguous ranges and gives each worker its range, the image pointers and the
 * shares. Workers write disjoint pixels, so they need no locking among themselves.
 */
#include "imaging/filters/whitebalance.h"

#include "imaging/core/unitmath.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/core/chaindata.h"
#include "imaging/core/ovimageprocessor.h"

namespace orv::image {

namespace {

// 1/255 rounded to single precision, so that byte -> share -> byte is exact.
// A channel missing from the reference would divide by zero: its share is
// raised to this, which multiplies that channel by 1000 before the
// brightness is restored.
constexpr float kMinShare = 0.001f;
// Brightness weights: blue 0.33, green 0.56, red 0.11.
constexpr float kWeightBlue = 0.33f;
constexpr float kWeightGreen = 0.56f;
constexpr float kWeightRed = 0.11f;

bool sameSize(const OvAbstractImage& a, const OvAbstractImage& b) {
  return a.width() == b.width() && a.height() == b.height();
}

}  // namespace

namespace WhiteBalance {

// The shares must be above zero; render ensures this by raising them to kMinShare before it scales
// them.
void WhiteBalanceThread::run() {
  const float inverseBlue = 1.0f / shareBlue;
  const float inverseGreen = 1.0f / shareGreen;
  const float inverseRed = 1.0f / shareRed;
  for (int i = begin; i < end; ++i) {
    const uchar* in = source + std::size_t(i) * 4;
    uchar* out = destination + std::size_t(i) * 4;
    const float sb = in[0];
    const float sg = in[1];
    const float sr = in[2];
    const uchar alpha = in[3];
    float b = sb * inverseBlue;
    float g = sg * inverseGreen;
    float r = sr * inverseRed;
    // With shares 0.5, 1, 1, a pixel of blue 51, green 102, red 102 becomes 102 in each channel;
    // the factor 85.17 / 102 then brings all three to about 85.
    const float lum = b * kWeightBlue + g * kWeightGreen + r * kWeightRed;
    // A black pixel has no brightness to divide by and simply stays black.
    if (lum != 0.0f) {
      const float k = (sb * kWeightBlue + sg * kWeightGreen + sr * kWeightRed) / lum;
      b *= k;
      g *= k;
      r *= k;
    }
    // A strongly raised channel can still pass 255 after scaling; it is clipped, and the pixel
    // then ends darker than its source.
    out[0] = static_cast<uchar>(clampToInt(b, 0, 255));
    out[1] = static_cast<uchar>(clampToInt(g, 0, 255));
    out[2] = static_cast<uchar>(clampToInt(r, 0, 255));
    out[3] = alpha;
  }
}

}  // namespace WhiteBalance

WhiteBalanceRenderer::WhiteBalanceRenderer(const Rgb8& reference) : reference_(reference) {}

void WhiteBalanceRenderer::render(OvAbstractImage* source, OvAbstractImage* destination) {
  if (source == nullptr || destination == nullptr || !sameSize(*source, *destination)) {
    return;
  }
  const int pixels = source->width() * source->height();
  if (pixels <= 0) {
    return;
  }
  float shareBlue = std::max(reference_.blue * kByteToUnit, kMinShare);
  float shareGreen = std::max(reference_.green * kByteToUnit, kMinShare);
  float shareRed = std::max(reference_.red * kByteToUnit, kMinShare);
  const float largest = std::max(shareBlue, std::max(shareGreen, shareRed));
  // Scaling the largest share to 1 leaves only the ratios: a black reference gives three equal
  // shares and so no colour shift.
  shareBlue /= largest;
  shareGreen /= largest;
  shareRed /= largest;

  const int workers = workerCount();
  const int share = pixels / workers;
  std::vector<WhiteBalance::WhiteBalanceThread> threads(workers);
  for (int k = 0; k < workers; ++k) {
    WhiteBalance::WhiteBalanceThread& t = threads[k];
    t.begin = k * share;
    // The last worker takes the remainder: 10 pixels on 4 workers give ranges of 2, 2, 2 and 4.
    t.end = (k + 1 == workers) ? pixels : (k + 1) * share;
    t.source = pixelData(*source);
    t.destination = pixelData(*destination);
    t.shareBlue = shareBlue;
    t.shareGreen = shareGreen;
    t.shareRed = shareRed;
  }
  runThreads(threads, false);
}

int OvImageProcessor::addWhiteBalance(const Rgb8& reference) {
  return d->add([&] { return std::make_shared<WhiteBalanceRenderer>(reference); });
}

}  // namespace orv::image
