#include "reference.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace mtr::keyquality {
namespace {

// Chroma distances are quantised to a quarter level, so that a threshold
// pair is scored from a histogram instead of a pass over the pixels.
constexpr float kDistanceStep = 0.25f;
constexpr int kDistanceBins = 1024;  // up to 256 levels
constexpr int kAlphaBins = 256;

float median(std::vector<float>& v) {
  if (v.empty()) return 128.0f;
  std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
  return v[v.size() / 2];
}

float ramp(float d, float low, float high) { return std::min(1.0f, std::max(0.0f, (d - low) / (high - low))); }

}  // namespace

ReferenceKey tuneReferenceKey(const Scene& scene, const std::vector<std::uint8_t>& photo) {
  const int w = scene.recipe.width, h = scene.recipe.height;
  const std::size_t n = std::size_t(w) * h;
  cv::Mat bgra(h, w, CV_8UC4, const_cast<std::uint8_t*>(photo.data())), bgr, ycrcb;
  cv::cvtColor(bgra, bgr, cv::COLOR_BGRA2BGR);
  cv::cvtColor(bgr, ycrcb, cv::COLOR_BGR2YCrCb);
  const std::uint8_t* yc = ycrcb.data;

  ReferenceKey key;
  {
    std::vector<float> cr, cb;
    for (std::size_t i = 0; i < n; ++i) {
      if (scene.alpha[i] == 0.0f) {
        cr.push_back(yc[3 * i + 1]);
        cb.push_back(yc[3 * i + 2]);
      }
    }
    key.keyCr = median(cr);
    key.keyCb = median(cb);
  }

  std::vector<std::uint16_t> bin(n);
  // Per distance bin: pixel count and histogram of true alpha.
  std::vector<std::uint32_t> histogram(std::size_t(kDistanceBins) * kAlphaBins, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const float d = std::hypot(yc[3 * i + 1] - key.keyCr, yc[3 * i + 2] - key.keyCb);
    const int b = std::min(kDistanceBins - 1, int(std::lround(d / kDistanceStep)));
    bin[i] = std::uint16_t(b);
    const int t = std::min(kAlphaBins - 1, int(std::lround(scene.alpha[i] * 255.0f)));
    ++histogram[std::size_t(b) * kAlphaBins + t];
  }
  // The non-empty cells only: (distance bin, true alpha, count).
  struct Cell {
    float distance;
    float alpha;
    double count;
  };
  std::vector<Cell> cells;
  for (int b = 0; b < kDistanceBins; ++b) {
    for (int t = 0; t < kAlphaBins; ++t) {
      if (const std::uint32_t c = histogram[std::size_t(b) * kAlphaBins + t]) {
        cells.push_back({b * kDistanceStep, t / 255.0f, double(c)});
      }
    }
  }
  key.sad = 1e300;
  for (float low = 0; low <= 80; low += 1.0f) {
    for (float width = 1; width <= 100; width += (width < 10 ? 1.0f : 2.0f)) {
      const float high = low + width;
      double sad = 0;
      for (const Cell& c : cells) sad += c.count * std::fabs(ramp(c.distance, low, high) - c.alpha);
      if (sad < key.sad) {
        key.sad = sad;
        key.low = low;
        key.high = high;
      }
    }
  }

  // The keyed photo, despilled by limiting the key channel to the larger of
  // the other two.
  const bool green = scene.recipe.backdrop == Backdrop::Green;
  key.keyed.resize(4 * n);
  double sad = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const float a = ramp(bin[i] * kDistanceStep, key.low, key.high);
    std::uint8_t* out = &key.keyed[4 * i];
    const std::uint8_t b = photo[4 * i], g = photo[4 * i + 1], r = photo[4 * i + 2];
    out[0] = green ? b : std::min(b, std::max(g, r));
    out[1] = green ? std::min(g, std::max(r, b)) : g;
    out[2] = r;
    out[3] = std::uint8_t(std::lround(a * 255.0f));
    sad += std::fabs(out[3] / 255.0f - scene.alpha[i]);
  }
  key.sad = sad / 1000.0;
  return key;
}

}  // namespace mtr::keyquality
