#include "greenscreen.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>

#include "imaging/core/thread.h"

namespace orv::bench {

namespace {

using image::uchar;

// The scene is laid out on a canvas 1000 units high whatever the pixel size,
// so every size shows the same picture; only the hair keeps a width in
// pixels, which makes strands sub-pixel and translucent in small previews.
constexpr float kSceneHeight = 1000.0f;

struct Rgb {
  float r, g, b;
};

constexpr Rgb kBackdrop{kBackdropRgb[0], kBackdropRgb[1], kBackdropRgb[2]};
constexpr Rgb kSkin{222.0f, 172.0f, 140.0f};
constexpr Rgb kShirt{92.0f, 64.0f, 140.0f};
constexpr Rgb kHair{72.0f, 48.0f, 32.0f};

Rgb mix(const Rgb& a, const Rgb& b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

float clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }

// std::hypot guards against overflow at several times the cost; scene lengths are small.
float length(float x, float y) { return std::sqrt(x * x + y * y); }

// Integer hash (lowbias32): cheap, and good enough that the noise shows no pattern.
std::uint32_t hash(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

std::uint32_t hash2(std::uint32_t x, std::uint32_t y) { return hash(x * 0x9e3779b1U ^ hash(y)); }

// Sensor noise of one channel: triangular in -15..15, taken from 8 hash bits.
int noise(std::uint32_t bits) { return static_cast<int>((bits & 15U) + ((bits >> 4) & 15U)) - 15; }

// Deterministic random numbers for placing the strands.
class Random {
public:
  explicit Random(std::uint32_t seed) : state(seed) {}
  float uniform(float low, float high) {
    state = hash(state + 0x9e3779b9U);
    return low + (high - low) * static_cast<float>(state >> 8) * (1.0f / 16777216.0f);
  }

private:
  std::uint32_t state;
};

struct Scene {
  float centreX;  // units
  float headY = 370.0f;
  float headRadius = 150.0f;
};

// Signed distance in units to the subject outline: head, neck and shoulders.
float subjectDistance(const Scene& s, float x, float y) {
  const float dx = x - s.centreX;
  const float head = length(dx, y - s.headY) - s.headRadius;
  // The neck: a vertical capsule from the chin into the shoulders.
  const float neckY = std::min(std::max(y, 480.0f), 720.0f);
  const float neck = length(dx, y - neckY) - 62.0f;
  // Shoulders: an ellipse reaching below the frame; the scaled radius is a
  // distance estimate that is exact on the outline, which is all a soft edge needs.
  const float ex = dx / 400.0f;
  const float ey = (y - 1090.0f) / 420.0f;
  const float shoulders = (std::sqrt(ex * ex + ey * ey) - 1.0f) * 400.0f;
  // A smooth minimum joins neck and shoulders without a crease.
  const float k = 40.0f;
  const float h = clamp01(0.5f + 0.5f * (shoulders - neck) / k);
  const float body = shoulders + (neck - shoulders) * h - k * h * (1.0f - h);
  return std::min(head, body);
}

// Hair strands rasterised into a coverage buffer (0..255): each strand is a
// wavy curve growing out of the top of the head, drawn as overlapping
// anti-aliased discs, so strands fade and overlap like real hair.
std::vector<uchar> hairCoverage(const Scene& scene, int width, int height) {
  std::vector<uchar> coverage(static_cast<std::size_t>(width) * height, 0);
  const float scale = static_cast<float>(height) / kSceneHeight;
  Random random(20240517U);
  constexpr int kStrands = 700;
  for (int n = 0; n < kStrands; ++n) {
    const float angle = random.uniform(-3.0f, -0.14f);  // the upper half of the head
    const float reach = random.uniform(30.0f, 210.0f) * scale;
    const float tilt = random.uniform(-0.5f, 0.5f);
    const float amplitude = random.uniform(2.0f, 14.0f) * scale;
    const float waves = random.uniform(0.5f, 3.0f);
    const float phase = random.uniform(0.0f, 6.2831853f);
    const float halfWidth = random.uniform(0.25f, 0.75f);  // pixels
    const float opacity = random.uniform(0.45f, 0.95f);

    const float x0 = (scene.centreX + std::cos(angle) * (scene.headRadius - 12.0f)) * scale;
    const float y0 = (scene.headY + std::sin(angle) * (scene.headRadius - 12.0f)) * scale;
    const float dirX = std::cos(angle + tilt);
    const float dirY = std::sin(angle + tilt);
    const int steps = static_cast<int>(reach * 2.0f);  // half-pixel steps
    for (int i = 0; i <= steps; ++i) {
      const float t = static_cast<float>(i) / static_cast<float>(std::max(steps, 1));
      const float wave = amplitude * t * std::sin(waves * 6.2831853f * t + phase);
      // Strands droop a little under their own weight towards the tip.
      const float px = x0 + dirX * reach * t - dirY * wave;
      const float py = y0 + dirY * reach * t + dirX * wave + 0.25f * reach * t * t;
      // Tips thin out, so the coverage fades along the strand.
      const float strength = opacity * (1.0f - 0.7f * t);
      const int cx = static_cast<int>(std::floor(px));
      const int cy = static_cast<int>(std::floor(py));
      for (int y = cy - 1; y <= cy + 2; ++y) {
        if (y < 0 || y >= height) continue;
        for (int x = cx - 1; x <= cx + 2; ++x) {
          if (x < 0 || x >= width) continue;
          const float d = length(static_cast<float>(x) + 0.5f - px, static_cast<float>(y) + 0.5f - py);
          const float c = strength * clamp01(halfWidth + 0.5f - d);
          uchar& target = coverage[static_cast<std::size_t>(y) * width + x];
          target = std::max(target, static_cast<uchar>(c * 255.0f + 0.5f));
        }
      }
    }
  }
  return coverage;
}

uchar toByte(float v, int noiseValue) {
  return static_cast<uchar>(std::min(255, std::max(0, static_cast<int>(v + 0.5f) + noiseValue)));
}

std::unique_ptr<GreenScreen> makeGreenScreen(int width, int height) {
  auto picture = std::make_unique<GreenScreen>();
  picture->width = width;
  picture->height = height;
  const std::size_t pixels = static_cast<std::size_t>(width) * height;
  picture->photo.resize(pixels * 4);
  picture->matte.resize(pixels * 4);

  const float scale = static_cast<float>(height) / kSceneHeight;
  const float sceneWidth = static_cast<float>(width) / scale;
  const Scene scene{sceneWidth * 0.5f};
  const std::vector<uchar> hair = hairCoverage(scene, width, height);
  GreenScreen& out = *picture;

  image::ThreadedForLoop_SE(height, image::workerCount(), [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      const float sy = (static_cast<float>(y) + 0.5f) / scale;
      uchar* photoRow = out.photo.data() + static_cast<std::size_t>(y) * width * 4;
      uchar* matteRow = out.matte.data() + static_cast<std::size_t>(y) * width * 4;
      const uchar* hairRow = hair.data() + static_cast<std::size_t>(y) * width;
      for (int x = 0; x < width; ++x) {
        const float sx = (static_cast<float>(x) + 0.5f) / scale;

        // Uneven backdrop light: brighter to the right and top, a vignette
        // towards the corners, and a slight cyan drift towards the floor.
        const float vx = (sx - scene.centreX) / (sceneWidth * 0.5f);
        const float vy = (sy - kSceneHeight * 0.5f) / (kSceneHeight * 0.5f);
        const float light = (0.8f + 0.25f * sx / sceneWidth - 0.15f * sy / kSceneHeight) *
                            (1.0f - 0.22f * (vx * vx + vy * vy));
        Rgb colour{kBackdrop.r * light, kBackdrop.g * light, (kBackdrop.b + 22.0f * sy / kSceneHeight) * light};

        // The subject: a soft edge about three units wide, green spill on
        // its rim, skin on the head and a shirt below the chin.
        const float distance = subjectDistance(scene, sx, sy);
        const float body = clamp01(0.5f - distance / 3.0f);
        if (body > 0.0f) {
          const float dx = (sx - scene.centreX) / scene.headRadius;
          const float dy = (sy - scene.headY) / scene.headRadius;
          Rgb subject = sy < 520.0f ? kSkin : kShirt;
          subject = mix(subject, Rgb{}, 0.3f * clamp01(0.5f * (dx * dx + dy * dy) - 0.1f));
          const float spill = clamp01(1.0f + distance / 8.0f);
          subject.g += 45.0f * spill;
          colour = mix(colour, subject, body);
        }
        const float strands = static_cast<float>(hairRow[x]) * (1.0f / 255.0f);
        colour = mix(colour, kHair, strands);
        const float coverage = 1.0f - (1.0f - body) * (1.0f - strands);

        const std::uint32_t bits = hash2(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
        uchar* p = photoRow + x * 4;
        p[0] = toByte(colour.b, noise(bits));
        p[1] = toByte(colour.g, noise(bits >> 8));
        p[2] = toByte(colour.r, noise(bits >> 16));
        p[3] = 255;
        uchar* m = matteRow + x * 4;
        m[0] = p[0];
        m[1] = p[1];
        m[2] = p[2];
        m[3] = static_cast<uchar>(coverage * 255.0f + 0.5f);
      }
    }
  });
  return picture;
}

}  // namespace

GreenScreen& greenScreen(int width, int height) {
  static std::map<std::pair<int, int>, std::unique_ptr<GreenScreen>> cache;
  std::unique_ptr<GreenScreen>& entry = cache[{width, height}];
  if (!entry) {
    entry = makeGreenScreen(width, height);
  }
  return *entry;
}

void releaseGreenScreen(int width, int height) {
  GreenScreen& picture = greenScreen(width, height);
  std::vector<image::uchar>().swap(picture.photo);
  std::vector<image::uchar>().swap(picture.matte);
}

image::OvImage8Ptr wrapPixels(std::vector<image::uchar>& pixels, int width, int height) {
  return image::makeSharedImage(pixels.data(), width, height);
}

}  // namespace orv::bench
