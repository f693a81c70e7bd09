/*
 * Measures how far a keyed photo lies from a scene's known alpha and foreground colour. A caller
 * takes a radius from bandRadius(), builds the edge mask with edgeBand() and hands it to
 * evaluate(), which gathers per-pixel errors in one pass and then compares alpha gradients over
 * the whole picture. Alpha, mask and keyed bytes share one row-by-row pixel index, so all must
 * have the recipe's width and height.
 */
#include "evaluate.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace mtr::keyquality {
namespace {

constexpr float kByteToUnit = 1.0f / 255.0f;
// Composites are judged over a flat grey and a flat red (red, green, blue).
constexpr float kGrey[3] = {128, 128, 128};
constexpr float kRed[3] = {200, 30, 30};

// The 3x3 Sobel weights add up to 8 per unit of slope, so the 1/8 scale makes a ramp of 0.1 per
// pixel give 0.1.
cv::Mat gradientMagnitude(const cv::Mat& alpha) {
  cv::Mat smooth, gx, gy, magnitude;
  cv::GaussianBlur(alpha, smooth, cv::Size(0, 0), 1.4);
  cv::Sobel(smooth, gx, CV_32F, 1, 0, 3, 1.0 / 8.0);
  cv::Sobel(smooth, gy, CV_32F, 0, 1, 3, 1.0 / 8.0);
  cv::magnitude(gx, gy, magnitude);
  return magnitude;
}

}  // namespace

// 600 rows give 2.25 + 1.5 = 3.75, rounded to 4; 4000 rows give 16.5, rounded to 17.
int bandRadius(int height) { return std::max(3, int(std::lround(3.0 * height / 400.0 * 0.5 + 1.5))); }

std::vector<std::uint8_t> edgeBand(const Scene& scene, int radius) {
  const int w = scene.recipe.width, h = scene.recipe.height;
  cv::Mat mixed(h, w, CV_8U);
  for (int i = 0; i < w * h; ++i) {
    const float a = scene.alpha[std::size_t(i)];
    // Alpha within half a byte level of 0 or 1 counts as pure, so 0.001 stays out and 0.003 is
    // mixed.
    mixed.data[i] = (a > 0.5f / 255.0f && a < 254.5f / 255.0f) ? 1 : 0;
  }
  cv::Mat dilated;
  cv::dilate(mixed, dilated, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * radius + 1, 2 * radius + 1)));
  return std::vector<std::uint8_t>(dilated.data, dilated.data + std::size_t(w) * h);
}

double alphaSad(const Scene& scene, const std::uint8_t* keyed) {
  const std::size_t n = scene.alpha.size();
  double sad = 0;
  for (std::size_t i = 0; i < n; ++i) sad += std::fabs(keyed[4 * i + 3] * kByteToUnit - scene.alpha[i]);
  return sad / 1000.0;
}

Scores evaluate(const Scene& scene, const std::vector<std::uint8_t>& band, const std::uint8_t* keyed) {
  const int w = scene.recipe.width, h = scene.recipe.height;
  const std::size_t n = std::size_t(w) * h;
  Scores s;
  // Wraps the scene's alpha without a copy; the const_cast holds because truth is only read.
  cv::Mat ours(h, w, CV_32F), truth(h, w, CV_32F, const_cast<float*>(scene.alpha.data()));
  double sse = 0, comp = 0, bandComp = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* p = keyed + 4 * i;
    const float a = p[3] * kByteToUnit;
    ours.ptr<float>()[i] = a;
    const float t = scene.alpha[i];
    const float d = std::fabs(a - t);
    s.sad += d;
    if (t == 0.0f) s.backdropSad += d;
    if (t == 1.0f) s.subjectSad += d;
    sse += double(d) * d;
    // Colours in red, green, blue order; the photo is B, G, R.
    const float c[3] = {float(p[2]), float(p[1]), float(p[0])};
    const float* f = &scene.foreground[3 * i];
    float e = 0;
    for (const float* bg : {kGrey, kRed}) {
      for (int k = 0; k < 3; ++k) e += std::fabs((a * c[k] + (1 - a) * bg[k]) - (t * f[k] + (1 - t) * bg[k]));
    }
    // Two backgrounds times three channels make six differences.
    e /= 6.0f;
    comp += e;
    if (band[i]) {
      s.bandSad += d;
      bandComp += e;
      s.bandPixels += 1;
    }
  }
  s.sad /= 1000.0;
  s.bandSad /= 1000.0;
  s.backdropSad /= 1000.0;
  s.subjectSad /= 1000.0;
  s.mse = sse / double(n) * 1000.0;
  s.composite = comp / double(n);
  // A scene without mixed pixels has an empty band, which scores 0 instead of dividing by zero.
  s.bandComposite = s.bandPixels > 0 ? bandComp / s.bandPixels : 0.0;
  cv::Mat diff = gradientMagnitude(ours) - gradientMagnitude(truth);
  s.gradient = cv::sum(diff.mul(diff))[0];
  return s;
}

}  // namespace mtr::keyquality
