#include "imaging/keyers/redeyecorrection.h"

#include "imaging/core/unitmath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/core/chaindata.h"
#include "imaging/core/colorspace.h"
#include "imaging/core/ovimagekeyer.h"

namespace orv::image {

namespace {

// Keeps dark, colourless pixels from dividing by nearly nothing.
constexpr float kScoreScale = 0.4f;
// The raised-cosine ramps of the colour weights and of the strength use this
// value, not pi: it is the one the correction was tuned with.
constexpr float kRampPi = 3.141564f;
// Keeps the alignment finite for pixels that lie exactly along the eye colour.
constexpr float kAlignmentFloor = 0.001f;
// The rim of a circle fades over one pixel: half a pixel inside and outside.
constexpr float kHalfPixel = 0.5f;
constexpr float kMembershipScale = 0.4f;
// Pixels brighter than this (catch lights) are darkened less and less, not at all at 1.
constexpr float kHighlightStart = 0.75f;

// Brightness weights of the darkest-pixel search (red, green, blue)...
constexpr float kDarkRed = 0.3f;
constexpr float kDarkGreen = 0.59f;
constexpr float kDarkBlue = 0.11f;
// ...and of the brightness the correction keeps.
constexpr float kKeepRed = 0.33f;
constexpr float kKeepGreen = 0.56f;
constexpr float kKeepBlue = 0.11f;


// Preview pixel coordinates times this are full-resolution coordinates.
float fullResolutionFactor(int level) {
  switch (level) {
    case OvDownsampleHalf: return 2.0f;
    case OvDownsampleThird: return 3.0f;
    case OvDownsampleQuarter: return 4.0f;
    default: return 1.0f;
  }
}

// One eye circle in the units the passes compare: centre, squared inner and
// outer rim radii.
struct Circle {
  float originX;
  float originY;
  float inner;
  float outer;
};

struct ColorSum {
  float red;
  float green;
  float blue;
  float weight;
};

struct EyeYuv {
  float y;
  float u;
  float v;
};

EyeYuv toEyeYuv(const GLSL::vec3& c) {
  return {0.299f * c.x + 0.587f * c.y + 0.114f * c.z, 0.436f * c.z - 0.14713f * c.x - 0.28886f * c.y,
          0.615f * c.x - 0.51499f * c.y - 0.10001f * c.z};
}

inline float dot(const GLSL::vec3& a, const GLSL::vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

inline GLSL::vec3 cross(const GLSL::vec3& a, const GLSL::vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// How red a pixel is, for choosing the pixels that teach the eye colour.
inline float redScore(const GLSL::vec3& p) {
  const float saturation = rgbToHsl(p).y;
  return p.x * p.x / (p.y * p.y + p.z * p.z + kRednessFloor) * saturation * kScoreScale;
}

inline GLSL::vec3 unitPixel(const uchar* bgra) {
  return {float(bgra[2]) * kByteToUnit, float(bgra[1]) * kByteToUnit, float(bgra[0]) * kByteToUnit};
}

// A row worker of one pass; `slice` tells it which partial result is its own.
template <class Body>
class RedEyeRowThread : public RedEyeThread {
public:
  void run() override { (*static_cast<const Body*>(payload))(slice, begin, end); }
  unsigned slice = 0;
};

// One slice for every 16 rows started, never more than there are workers.
unsigned rowSliceCount(int rows) {
  const int workers = workerCount();
  return std::max(1u, std::min(static_cast<unsigned>(rows / 16 + 1), static_cast<unsigned>(workers)));
}

// Cuts the rows into `slices` runs of rows / slices, the last one taking the
// remainder; slice 0 runs on the calling thread. All are joined on return.
template <class Body>
void forEachRowSlice(int rows, unsigned slices, const Body& body) {
  const int chunk = rows / static_cast<int>(slices);
  std::vector<RedEyeRowThread<Body>> threads(slices);
  for (unsigned k = 0; k < slices; ++k) {
    threads[k].begin = static_cast<int>(k) * chunk;
    threads[k].end = k + 1 == slices ? rows : static_cast<int>(k + 1) * chunk;
    threads[k].payload = const_cast<Body*>(&body);
    threads[k].slice = k;
  }
  runThreads(threads, true);
}

// Byte-to-brightness products, each the same float the direct product gives.
struct BrightnessTable {
  float red[256];
  float green[256];
  float blue[256];

  BrightnessTable() {
    for (int v = 0; v < 256; ++v) {
      const float unit = float(v) * kByteToUnit;
      red[v] = kDarkRed * unit;
      green[v] = kDarkGreen * unit;
      blue[v] = kDarkBlue * unit;
    }
  }
};

// Built before main, so that no worker ever waits for it.
const BrightnessTable kBrightness;

}  // namespace

RedEyeCorrection::RedEyeCorrection(const RedEyeSettings& settings, OvDownsampleFactor level)
    : settings_{settings.autoDetect, settings.eyes, int(level)} {}

RedEyeCorrection::~RedEyeCorrection() = default;

GLSL::vec3 RedEyeCorrection::yuvToRgb(float y, float u, float v) {
  u = std::min(std::max(u, -0.436f), 0.436f);
  v = std::min(std::max(v, -0.615f), 0.615f);
  return {y + 1.13983f * v, y - 0.39465f * u - 0.5806f * v, y + 2.03211f * u};
}

float RedEyeCorrection::eyeColorAlignment(const GLSL::vec3& p, const GLSL::vec3& e) {
  const float length = std::sqrt(dot(e, e));
  const GLSL::vec3 n{e.x / length, e.y / length, e.z / length};
  const GLSL::vec3 u{n.y, -n.x, 0.0f};  // n x blue axis
  const GLSL::vec3 v = cross(n, u);
  const float along = dot(p, n);
  const float acrossU = dot(p, u);
  const float acrossV = dot(p, v);
  return along * along / (acrossU * acrossU + acrossV * acrossV + kAlignmentFloor);
}

GLSL::vec3 RedEyeCorrection::neutralizeEyeColor(const GLSL::vec3& p, float s, const GLSL::vec3& e,
                                                const GLSL::vec3& t) {
  const EyeYuv yp = toEyeYuv(p);
  const EyeYuv ye = toEyeYuv(e);
  const EyeYuv yt = toEyeYuv(t);
  const float keep = kKeepRed * p.x + kKeepGreen * p.y + kKeepBlue * p.z;

  const float chroma = std::sqrt(ye.u * ye.u + ye.v * ye.v);
  const float du = ye.u / chroma;
  const float dv = ye.v / chroma;
  const float along = du * yp.u + dv * yp.v;

  float y = yp.y;
  float u = yp.u;
  float v = yp.v;
  // Fails for NaN too, when the eye colour has no chroma.
  if (along > 0.0f) {
    u = yp.u - s * along * du + s * along * yt.u / chroma;
    v = yp.v - s * along * dv + s * along * yt.v / chroma;
    const float du2 = yp.u - u;
    const float dv2 = yp.v - v;
    const float dist = std::sqrt(du2 * du2 + dv2 * dv2);
    const float f = clampUnit(1.0f - 4.0f * (yp.y - kHighlightStart));
    y = yp.y - (0.5f - 0.5f * std::cos(kPi * f)) * (ye.y - yt.y) * dist / chroma;
  }
  GLSL::vec3 c = yuvToRgb(y, u, v);
  // Scale back to the pixel's own weighted brightness as it would be without
  // the darkening, so that only the darkening changes brightness.
  const GLSL::vec3 undarkened = yuvToRgb(yp.y, u, v);
  const float k = kKeepRed * undarkened.x + kKeepGreen * undarkened.y + kKeepBlue * undarkened.z;
  if (k != 0.0f) {
    const float scale = keep / k;
    c = {c.x * scale, c.y * scale, c.z * scale};
  }
  return {clampUnit(c.x), clampUnit(c.y), clampUnit(c.z)};
}

void RedEyeCorrection::render(OvAbstractImage* source, OvAbstractImage* destination) {
  if (source == nullptr || destination == nullptr || source->pixelType() != kPixelType8) {
    return;
  }
  const int width = source->width();
  const int height = source->height();
  if (width <= 0 || height <= 0 || destination->width() != width || destination->height() != height) {
    return;
  }
  const uchar* in = pixelData(*source);
  uchar* out = pixelData(*destination);
  const std::size_t rowBytes = std::size_t(width) * 4;
  const bool inPlace = in == out;
  auto copyRow = [&](int y) {
    if (!inPlace) {
      std::memcpy(out + std::size_t(y) * rowBytes, in + std::size_t(y) * rowBytes, rowBytes);
    }
  };

  const float scale = fullResolutionFactor(settings_.level);
  const std::size_t eyeCount = settings_.eyes.size();
  std::vector<Circle> circles;
  circles.reserve(eyeCount);
  bool anyCircle = false;
  for (const EyeRegion& eye : settings_.eyes) {
    const float r = float(eye.radius);
    const float inner = r >= kHalfPixel ? (r - kHalfPixel) * (r - kHalfPixel) : 0.0f;
    const float outer = r > 0.0f ? (r + kHalfPixel) * (r + kHalfPixel) : 0.0f;
    circles.push_back({float(eye.originX), float(eye.originY), inner, outer});
    anyCircle = anyCircle || outer > 0.0f;
  }
  const unsigned slices = rowSliceCount(height);
  if (!anyCircle) {
    forEachRowSlice(height, slices, [&](unsigned, int begin, int end) {
      for (int y = begin; y < end; ++y) {
        copyRow(y);
      }
    });
    return;
  }

  // Squared distance of preview pixel (x, y) to circle j, both at full resolution.
  auto distance2 = [&](const Circle& c, int x, float dy2) {
    const float dx = c.originX - float(x) * scale;
    return dx * dx + dy2;
  };
  // The circles a row can reach, in list order, with their squared vertical
  // distance. A pixel is never nearer than its row, so the others cannot
  // match anywhere in it.
  struct RowCircle {
    std::size_t index;
    float dy2;
  };
  auto rowCircles = [&](int y, RowCircle* list) {
    std::size_t n = 0;
    const float fy = float(y) * scale;
    for (std::size_t j = 0; j < eyeCount; ++j) {
      const float dy = circles[j].originY - fy;
      const float dy2 = dy * dy;
      if (dy2 < circles[j].outer) {
        list[n++] = {j, dy2};
      }
    }
    return n;
  };

  // Darkest brightness of the whole image: per-slice minima, merged after
  // the join (a minimum does not depend on the order).
  std::vector<float> sliceDarkest(slices, 1.0f);
  forEachRowSlice(height, slices, [&](unsigned slice, int begin, int end) {
    float darkest = 1.0f;
    for (int y = begin; y < end; ++y) {
      const uchar* p = in + std::size_t(y) * rowBytes;
      for (int x = 0; x < width; ++x, p += 4) {
        const float b = kBrightness.red[p[2]] + kBrightness.green[p[1]] + kBrightness.blue[p[0]];
        darkest = std::min(darkest, b);
      }
    }
    sliceDarkest[slice] = darkest;
  });
  float darkest = 1.0f;
  for (float d : sliceDarkest) {
    darkest = std::min(darkest, d);
  }

  // Pass A: the best red score of each circle and how far out it lies. A
  // pixel counts for the first circle that holds it.
  std::vector<float> bestScore(eyeCount, 0.0f);
  std::vector<float> bestDistance2(eyeCount, 0.0f);
  std::vector<RowCircle> passAList(eyeCount);
  for (int y = 0; y < height; ++y) {
    const std::size_t n = rowCircles(y, passAList.data());
    if (n == 0) {
      continue;
    }
    const uchar* p = in + std::size_t(y) * rowBytes;
    for (int x = 0; x < width; ++x, p += 4) {
      for (std::size_t k = 0; k < n; ++k) {
        const std::size_t j = passAList[k].index;
        const float d2 = distance2(circles[j], x, passAList[k].dy2);
        if (d2 < circles[j].outer) {
          const float q = redScore(unitPixel(p));
          if (q > bestScore[j]) {
            bestScore[j] = q;
            bestDistance2[j] = d2;
          }
          break;
        }
      }
    }
  }

  // Pass B: each circle's eye colour, a weighted mean of its reddest pixels
  // starting from pure red of weight 1. Every slice sums into its own
  // partial sums (slice 0 holding the pure-red start); they are added in
  // slice order after the join, so one slice sums exactly row by row.
  std::vector<std::vector<ColorSum>> partial(slices, std::vector<ColorSum>(eyeCount, ColorSum{0, 0, 0, 0}));
  std::fill(partial[0].begin(), partial[0].end(), ColorSum{1.0f, 0.0f, 0.0f, 1.0f});
  std::vector<std::vector<RowCircle>> sliceLists(slices, std::vector<RowCircle>(eyeCount));
  forEachRowSlice(height, slices, [&](unsigned slice, int begin, int end) {
    std::vector<ColorSum>& sums = partial[slice];
    RowCircle* list = sliceLists[slice].data();
    for (int y = begin; y < end; ++y) {
      const std::size_t n = rowCircles(y, list);
      if (n == 0) {
        continue;
      }
      const uchar* p = in + std::size_t(y) * rowBytes;
      for (int x = 0; x < width; ++x, p += 4) {
        const GLSL::vec3 c = unitPixel(p);
        bool scored = false;
        float q = 0.0f;
        for (std::size_t k = 0; k < n; ++k) {
          const std::size_t j = list[k].index;
          const float d2 = distance2(circles[j], x, list[k].dy2);
          if (!(d2 < 0.5f * circles[j].inner || d2 < bestDistance2[j])) {
            continue;
          }
          if (!scored) {
            q = redScore(c);
            scored = true;
          }
          if (q >= 0.5f * bestScore[j]) {
            const float w = q >= 1.0f ? q : 0.5f - 0.5f * std::cos(kRampPi * q);
            ColorSum& s = sums[j];
            s.red += c.x * w;
            s.green += c.y * w;
            s.blue += c.z * w;
            s.weight += w;
          }
        }
      }
    }
  });
  std::vector<GLSL::vec3> eyeColor(eyeCount);
  for (std::size_t j = 0; j < eyeCount; ++j) {
    ColorSum total = partial[0][j];
    for (unsigned k = 1; k < slices; ++k) {
      total.red += partial[k][j].red;
      total.green += partial[k][j].green;
      total.blue += partial[k][j].blue;
      total.weight += partial[k][j].weight;
    }
    eyeColor[j] = {clampUnit(total.red / total.weight), clampUnit(total.green / total.weight),
                   clampUnit(total.blue / total.weight)};
  }

  // Pass C: every pixel inside a circle takes the correction of the circle
  // it belongs to most; the rest is copied.
  const GLSL::vec3 target{darkest, darkest, darkest};
  forEachRowSlice(height, slices, [&](unsigned slice, int begin, int end) {
    RowCircle* list = sliceLists[slice].data();
    for (int y = begin; y < end; ++y) {
      const std::size_t n = rowCircles(y, list);
      if (n == 0) {
        copyRow(y);
        continue;
      }
      const uchar* p = in + std::size_t(y) * rowBytes;
      uchar* o = out + std::size_t(y) * rowBytes;
      for (int x = 0; x < width; ++x, p += 4, o += 4) {
        float membership = 0.0f;
        std::size_t chosen = eyeCount;
        for (std::size_t k = 0; k < n && membership < 1.0f; ++k) {
          const std::size_t j = list[k].index;
          const Circle& c = circles[j];
          const float d2 = distance2(c, x, list[k].dy2);
          float m;
          if (d2 < c.inner) {
            m = 1.0f;
          } else if (d2 < c.outer) {
            m = clampUnit(1.0f - (d2 - c.inner) / (c.outer - c.inner));
          } else {
            continue;
          }
          if (m > membership) {
            membership = m;
            chosen = j;
          }
        }
        if (chosen == eyeCount) {
          if (!inPlace) {
            std::memcpy(o, p, 4);
          }
          continue;
        }
        const GLSL::vec3 pixel = unitPixel(p);
        const GLSL::vec3& eye = eyeColor[chosen];
        const float alignment = eyeColorAlignment(pixel, eye);
        const float saturation = rgbToHsl(pixel).y;
        const float t = clampUnit(alignment * saturation * (membership * kMembershipScale));
        const float strength = 0.5f - 0.5f * std::cos(kRampPi * t);
        const GLSL::vec3 result = neutralizeEyeColor(pixel, strength, eye, target);
        const uchar alpha = p[3];
        o[0] = static_cast<uchar>(clampToInt(result.z * 255.0f, 0, 255));
        o[1] = static_cast<uchar>(clampToInt(result.y * 255.0f, 0, 255));
        o[2] = static_cast<uchar>(clampToInt(result.x * 255.0f, 0, 255));
        o[3] = alpha;
      }
    }
  });
}

int OvImageKeyer::addRedEyeCorrection(const RedEyeSettings& settings) {
  static_assert(sizeof(RedEyeSettings) == sizeof(bool) * 8 + sizeof(std::vector<EyeRegion>),
                "every setting must be in the signature");
  return signIfAdded(d->add([&] { return std::make_shared<RedEyeCorrection>(settings, d->level); }), 'r',
                     settings.autoDetect, settings.eyes);
}

}  // namespace orv::image
