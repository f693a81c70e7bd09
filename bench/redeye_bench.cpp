#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "benchsupport.h"
#include "greenscreen.h"
#include "imaging/core/eyeregion.h"
#include "imaging/keyers/eyedetection.h"
#include "imaging/keyers/redeyecorrection.h"

namespace orv::bench {
namespace {

using image::uchar;

// A flash portrait: skin with gentle shading, and `eyes` red-eyes (dark
// iris ring, red pupil, white catch light) of the given pupil radius.
std::vector<uchar> redEyePortrait(int width, int height, const std::vector<image::EyeRegion>& eyes) {
  std::vector<uchar> pixels(std::size_t(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    uchar* p = pixels.data() + std::size_t(y) * width * 4;
    for (int x = 0; x < width; ++x, p += 4) {
      const int shade = (x * 31 + y * 17) % 24;
      p[0] = uchar(160 + shade);
      p[1] = uchar(180 + shade);
      p[2] = uchar(215 + shade);
      p[3] = 255;
    }
  }
  for (const image::EyeRegion& eye : eyes) {
    const double pupil = eye.radius;
    const double iris = pupil * 1.8;
    for (int y = int(eye.originY - iris); y <= int(eye.originY + iris); ++y) {
      for (int x = int(eye.originX - iris); x <= int(eye.originX + iris); ++x) {
        if (x < 0 || y < 0 || x >= width || y >= height) {
          continue;
        }
        const double d = std::hypot(x - eye.originX, y - eye.originY);
        uchar* p = pixels.data() + (std::size_t(y) * width + x) * 4;
        if (d < pupil * 0.15) {
          p[0] = p[1] = p[2] = 255;  // catch light
        } else if (d <= pupil) {
          p[0] = 40;
          p[1] = 35;
          p[2] = uchar(170 + int(d * 3) % 60);
        } else if (d <= iris) {
          p[0] = 30;
          p[1] = 45;
          p[2] = 70;
        }
      }
    }
  }
  return pixels;
}

// Two faces' worth of red-eyes on a 24-megapixel photo, circles as the
// correction receives them (pupil radius plus a little).
void BM_RedEyeCorrection(benchmark::State& state) {
  const int width = 6000;
  const int height = 4000;
  const std::vector<image::EyeRegion> eyes{
      {2100, 1500, 40}, {2500, 1510, 40}, {3900, 2200, 35}, {4250, 2190, 35}};
  std::vector<uchar> photo = redEyePortrait(width, height, eyes);
  image::RedEyeSettings settings;
  for (const image::EyeRegion& eye : eyes) {
    settings.eyes.push_back({eye.originX, eye.originY, eye.radius + 2});
  }
  measureKeyer(state, photo, width, height,
               [&settings](image::OvImageKeyer& chain) { return chain.addRedEyeCorrection(settings); });
}
BENCHMARK(BM_RedEyeCorrection)->Unit(benchmark::kMillisecond)->UseRealTime();

// The cascade files sit beside the executable once installed; a build
// tree's benchmark falls back to the system's copies.
std::string cascadeFolder() {
  const std::string beside = image::executableDirectory();
  if (std::filesystem::exists(std::filesystem::path(beside) / image::PerformEyeDetectionNS::kFaceCascadeFile)) {
    return beside;
  }
  return "/usr/share/opencv4/haarcascades";
}

// Face search, eye search and texel analysis on a 6-megapixel photo,
// cascade loading included, as the render pipeline calls it.
void BM_DetectEyes(benchmark::State& state) {
  const int width = 3000;
  const int height = 2000;
  std::vector<uchar> photo = redEyePortrait(width, height, {{1300, 800, 20}, {1600, 805, 20}});
  const image::OvImage8Ptr image = wrapPixels(photo, width, height);
  const std::string folder = cascadeFolder();
  std::vector<image::EyeRegion> eyes;
  for (auto _ : state) {
    image::detectEyes(image, eyes, folder);
    benchmark::DoNotOptimize(eyes.data());
  }
  state.counters["eyes"] = double(eyes.size());
}
BENCHMARK(BM_DetectEyes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace orv::bench
