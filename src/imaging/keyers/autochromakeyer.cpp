#include "imaging/keyers/autochromakeyer.h"

#include "imaging/core/unitmath.h"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

#include "imaging/core/chaindata.h"
#include "imaging/core/colorspace.h"
#include "imaging/core/cpufeatures.h"
#include "imaging/core/floatlanes.h"
#include "imaging/core/ovimagekeyer.h"
#include "imaging/keyers/backdropplate.h"
#include "imaging/keyers/matterefinement.h"

namespace orv::image {

namespace {


// Hue of pure blue on the 0..1 scale of rgbToHsl: the matrix carries the key there.
constexpr float kBlueHue = 0.6666667f;

// The smallest gain; below it the key saturation would grow without bound.
constexpr double kMinGain = 0.1;

// Width of the hard matte's ramp when the foreground clip is at or below the background clip.
constexpr float kMinClipSpan = 0.001f;

// Power table of the matte pass: 2,000 entries over 0..1.
constexpr int kPowerTableSize = 2000;
constexpr float kPowerTableStep = 0.00050025014f;  // 1/1999
// cos/sin table of the adaptive pass: 2,048 entries over one turn.
constexpr int kTurnTableSize = 2048;
constexpr float kTurnTableStep = 0.00048851978f;  // 1/2047

struct Matrix {
  float m[3][3];
};

// Weights of value, rotated chroma u and rotated chroma w in each entry of
// the colour matrix. A negative weight is the subtraction of its product:
// x - a * y and x + (-a) * y are the same float.
constexpr float kMatrixWeights[3][3][3] = {
    {{0.299f, 0.701f, 0.168f}, {0.587f, -0.587f, 0.330f}, {0.114f, -0.114f, -0.497f}},
    {{0.299f, -0.299f, -0.328f}, {0.587f, 0.413f, 0.035f}, {0.114f, -0.114f, 0.292f}},
    {{0.299f, -0.300f, 1.250f}, {0.587f, -0.588f, -1.050f}, {0.114f, 0.886f, -0.203f}},
};

Matrix colorMatrix(float cosTheta, float sinTheta, float saturationScale, float valueScale) {
  const float v = valueScale;
  const float u = valueScale * saturationScale * cosTheta;
  const float w = valueScale * saturationScale * sinTheta;
  Matrix r;
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      const float* k = kMatrixWeights[row][column];
      r.m[row][column] = k[0] * v + k[1] * u + k[2] * w;
    }
  }
  return r;
}

float turnsToAngle(float turns) { return turns * -kPi * 2.0f; }

GLSL::vec3 apply(const Matrix& m, float r, float g, float b) {
  GLSL::vec3 out;
  out.x = m.m[0][0] * r + m.m[0][1] * g + m.m[0][2] * b;
  out.y = m.m[1][0] * r + m.m[1][1] * g + m.m[1][2] * b;
  out.z = m.m[2][0] * r + m.m[2][1] * g + m.m[2][2] * b;
  return out;
}

// How much more blue than red and green a transformed colour has: the
// amount of backdrop it shows.
float blueExcess(const GLSL::vec3& t, float balance) {
  const float high = std::max(t.x, t.y);
  const float low = std::min(t.x, t.y);
  return t.z - ((1.0f - balance) * high + balance * low);
}

uchar clampToByte(float v) { return static_cast<uchar>(clampToInt(v, 0, 255)); }

// Soft matte clipped at the background level, hard matte at both levels.
struct Clip {
  float low;
  float softScale;
  float hardScale;
};

Clip makeClip(float low, float high) {
  return {low, low < 1.0f ? 1.0f / (1.0f - low) : 1.0f, low < high ? 1.0f / (high - low) : 1.0f};
}

// The raw matte (hard in bytes 0..2, soft in byte 3) or, with resultView,
// the result view straight away: the source colours under the hard matte.
void writeMatte(const uchar* s, uchar* d, float soft, float hard, bool resultView) {
  const float alpha = static_cast<float>(s[3]) * kByteToUnit;
  const uchar h = clampToByte(alpha * hard * 255.0f);
  if (resultView) {
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
    d[3] = h;
    return;
  }
  d[0] = h;
  d[1] = h;
  d[2] = h;
  d[3] = clampToByte(alpha * soft * 255.0f);
}

// One pixel keyed through the colour matrix `m` with the clip levels `clip`:
// the scalar form that both matte passes share.
void keyPixel(const uchar* s, uchar* d, const Matrix& m, float balance, const Clip& clip, bool curved, float power,
              bool resultView) {
  const GLSL::vec3 t = apply(m, static_cast<float>(s[2]) * kByteToUnit, static_cast<float>(s[1]) * kByteToUnit,
                             static_cast<float>(s[0]) * kByteToUnit);
  const float v = 1.0f - blueExcess(t, balance) - clip.low;
  const float soft = unitOrZero(v * clip.softScale);
  float hard = unitOrZero(v * clip.hardScale);
  if (curved) {
    hard = std::pow(hard, power);
  }
  writeMatte(s, d, soft, hard, resultView);
}

// What the lane loops of the plain pass need.
struct PlainPass {
  const uchar* source;
  uchar* destination;
  Matrix m;
  float balance;
  Clip clip;
  const float* powerTable;  // null for a straight (gamma 1) matte
  bool resultView;
};

// What the lane loops of the adaptive pass need.
struct AdaptivePass {
  const uchar* source;
  uchar* destination;  // holds the backdrop plate until each group is keyed
  const float* cosTable;
  const float* sinTable;
  float balance;
  float hueBalance;
  float keyHue;
  float keySaturation;
  float clipLow;
  float clipHigh;
  float power;
  bool curved;
  bool resultView;
};

namespace fourWide {
using L = lanes::SseLanes;
#include "imaging/keyers/autochromakeyerlanes.inc"
}  // namespace fourWide

// The wider forms, for the processors that have them, chosen at run time.
ORV_BEGIN_AVX2

namespace eightWide {
using L = lanes::Avx2Lanes;
#include "imaging/keyers/autochromakeyerlanes.inc"
}  // namespace eightWide

ORV_END_TARGET

ORV_BEGIN_AVX512F

namespace sixteenWide {
using L = lanes::Avx512Lanes;
#include "imaging/keyers/autochromakeyerlanes.inc"
}  // namespace sixteenWide

ORV_END_TARGET

// Settings arrive as doubles of any size: one beyond the float range becomes
// an infinity of its sign (the conversion itself would be undefined).
float narrow(double v) {
  constexpr double kMax = std::numeric_limits<float>::max();
  if (v > kMax) return std::numeric_limits<float>::infinity();
  if (v < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(v);
}

const uchar* keyBytes(const AutoChromaKeySettings& s) { return s.isAutoKey ? s.autoKeyColor : s.keyColor; }

}  // namespace

GLSL::vec3 hsvTransform(const GLSL::vec3& rgb, float hueTurns, float saturationScale, float valueScale) {
  const float theta = turnsToAngle(hueTurns);
  return apply(colorMatrix(std::cos(theta), std::sin(theta), saturationScale, valueScale), rgb.x, rgb.y, rgb.z);
}

float primaryHue(float h) {
  if (h > 0.8333333f) return 1.0f;
  if (h < 0.16666667f) return 0.0f;
  if (h < 0.5f) return 0.33333334f;
  return 0.6666667f;
}

AutoChromaKeyAnalysis analyzeKey(const AutoChromaKeySettings& settings) {
  AutoChromaKeyAnalysis k{};
  const uchar* key = keyBytes(settings);
  k.key.x = static_cast<float>(key[0]) * kByteToUnit;
  k.key.y = static_cast<float>(key[1]) * kByteToUnit;
  k.key.z = static_cast<float>(key[2]) * kByteToUnit;

  const GLSL::vec3 hsl = rgbToHsl(k.key);
  const float h = hsl.x;
  const float s = hsl.y;
  k.hueBalance = narrow(settings.hueBalance) * kPercent;
  k.keyHue = (1.0f - k.hueBalance) * primaryHue(h) + k.hueBalance * h;
  k.balance = narrow(settings.balance) * kPercent;
  // A NaN gain is treated like any other gain too small to use.
  const float gainFactor =
      settings.gain >= kMinGain ? narrow(settings.gain) * kPercent : 0.1f * kPercent;
  k.power = narrow(1.0 / settings.gamma);

  k.reference = 0.0f;
  if (s > 0.0f) {
    const GLSL::vec3 t = hsvTransform(k.key, kBlueHue - k.keyHue, 1.0f / s, 1.0f);
    k.reference = 1.0f - blueExcess(t, k.balance);
  }
  const float a = k.reference;
  k.lowLevel = narrow(settings.clipBackground) * kPercent * (1.0f - a) + a;
  k.highLevel = narrow(settings.clipForeground) * kPercent * (1.0f - a) + a;
  if (k.lowLevel >= k.highLevel) {
    k.highLevel = k.lowLevel + kMinClipSpan;
  }

  k.keySaturation = s / gainFactor;
  if (k.keySaturation > 0.0f) {
    k.hueTurns = kBlueHue - k.keyHue;
    k.saturationScale = 1.0f / k.keySaturation;
    k.valueScale = 1.0f;
  } else {
    k.hueTurns = 0.0f;
    k.saturationScale = 0.0f;
    k.valueScale = 0.0f;
  }
  return k;
}

// ---------------------------------------------------------------------------
// Matte pass

void GenerateMatteThread::setKey(const AutoChromaKeyAnalysis& k) {
  keyHue = k.keyHue;
  keySaturation = k.keySaturation;
  hueTurns = k.hueTurns;
  saturationScale = k.saturationScale;
  valueScale = k.valueScale;
  balance = k.balance;
  hueBalance = k.hueBalance;
}

void GenerateMatteThread::run() {
  if (!(keySaturation > 0.0f)) {
    // A grey key has no hue to key against: the matte is the source alpha.
    if (resultView) {
      // The result view of that matte is the source itself.
      std::memcpy(destination + static_cast<std::size_t>(begin) * 4, source + static_cast<std::size_t>(begin) * 4,
                  static_cast<std::size_t>(end - begin) * 4);
      return;
    }
    for (int i = begin; i < end; ++i) {
      const uchar a = source[static_cast<std::size_t>(i) * 4 + 3];
      uchar* d = destination + static_cast<std::size_t>(i) * 4;
      d[0] = a;
      d[1] = a;
      d[2] = a;
      d[3] = a;
    }
    return;
  }
  if (adaptive) {
    generateAdaptiveMatte();
  } else {
    generateMatte();
  }
}

void GenerateMatteThread::generateMatte() {
  const float theta = turnsToAngle(hueTurns);
  const Matrix m = colorMatrix(std::cos(theta), std::sin(theta), saturationScale, valueScale);
  const Clip clip = makeClip(clipLow, clipHigh);
  const bool curved = power != 1.0f;

  std::array<float, kPowerTableSize> powerTable;
  if (curved) {
    for (int i = 0; i < kPowerTableSize; ++i) {
      powerTable[i] = std::pow(static_cast<float>(i) * kPowerTableStep, power);
    }
  }

  // Groups of four take the curve from the table, the rest of the band
  // computes it: where bands are cut therefore changes bytes when gamma != 1.
  // Sixteen and eight lanes are four and two such groups, and the narrower
  // loops take what is left, so the lane width changes nothing.
  const PlainPass p{source, destination, m, balance, clip, curved ? powerTable.data() : nullptr, resultView};
  int i = begin;
  if (wideLanes && cpuHasAvx512()) {
    i = sixteenWide::plainGroups(p, i, end);
  }
  if (wideLanes && cpuHasAvx2()) {
    i = eightWide::plainGroups(p, i, end);
  }
  i = fourWide::plainGroups(p, i, end);
  for (; i < end; ++i) {
    keyPixel(source + static_cast<std::size_t>(i) * 4, destination + static_cast<std::size_t>(i) * 4, m, balance,
             clip, curved, power, resultView);
  }
}

void GenerateMatteThread::generateAdaptiveMatte() {
  std::array<float, kTurnTableSize> cosTable;
  std::array<float, kTurnTableSize> sinTable;
  for (int j = 0; j < kTurnTableSize; ++j) {
    const float theta = turnsToAngle(static_cast<float>(j) * kTurnTableStep);
    cosTable[j] = std::cos(theta);
    sinTable[j] = std::sin(theta);
  }
  const bool curved = power != 1.0f;

  // Groups of pixels at a time with the float operations of the scalar loop
  // below, lane by lane in its order, so that neither where a band ends nor
  // the lane width changes a byte.
  const AdaptivePass p{source,   destination, cosTable.data(), sinTable.data(), balance, hueBalance, keyHue,
                       keySaturation, clipLow, clipHigh,   power,           curved,          resultView};
  int i = begin;
  if (wideLanes && cpuHasAvx512()) {
    i = sixteenWide::adaptiveGroups(p, i, end);
  }
  if (wideLanes && cpuHasAvx2()) {
    i = eightWide::adaptiveGroups(p, i, end);
  }
  i = fourWide::adaptiveGroups(p, i, end);

  for (; i < end; ++i) {
    const uchar* s = source + static_cast<std::size_t>(i) * 4;
    uchar* d = destination + static_cast<std::size_t>(i) * 4;
    // The backdrop plate colour at this pixel, read before it is overwritten.
    GLSL::vec3 plate;
    plate.x = static_cast<float>(d[2]) * kByteToUnit;
    plate.y = static_cast<float>(d[1]) * kByteToUnit;
    plate.z = static_cast<float>(d[0]) * kByteToUnit;
    const GLSL::vec3 hsl = rgbToHsl(plate);
    float h = hsl.x;
    float sat = hsl.y;
    if (sat == 0.0f) {
      h = keyHue;
      sat = keySaturation;
    }
    const float hue = (1.0f - hueBalance) * primaryHue(h) + hueBalance * h;

    Matrix mp{};
    if (sat > 0.0f) {
      float turns = kBlueHue - hue;
      if (turns < 0.0f) {
        turns += 1.0f;
      } else if (turns > 1.0f) {
        turns -= 1.0f;
      }
      // A hue balance beyond 0..100 % can push the turn outside one wrap.
      const int j = clampToInt(turns * static_cast<float>(kTurnTableSize - 1), 0, kTurnTableSize - 1);
      mp = colorMatrix(cosTable[j], sinTable[j], 1.0f / sat, 1.0f);
    }

    const float ap = 1.0f - blueExcess(apply(mp, plate.x, plate.y, plate.z), balance);
    const float lo = (1.0f - ap) * clipLow + ap;
    float hi = (1.0f - ap) * clipHigh + ap;
    if (lo >= hi) {
      hi = lo + kMinClipSpan;
    }
    keyPixel(s, d, mp, balance, makeClip(lo, hi), curved, power, resultView);
  }
}

// ---------------------------------------------------------------------------
// The keyer

AutoChromaKeyer::AutoChromaKeyer(const AutoChromaKeySettings& keySettings, OvDownsampleFactor keyLevel)
    : settings(std::make_unique<AutoChromaKeySettings>(keySettings)), level(keyLevel) {}

AutoChromaKeyer::~AutoChromaKeyer() = default;

namespace {

void runMattePass(const GenerateMatteThread& prototype, int pixelCount, unsigned threadCount) {
  std::vector<GenerateMatteThread> workers(threadCount, prototype);
  const int n = static_cast<int>(threadCount);
  const int band = pixelCount / n;
  for (int i = 0; i < n; ++i) {
    workers[i].begin = i * band;
    workers[i].end = (i + 1 == n) ? pixelCount : (i + 1) * band;
  }
  runThreads(workers, false);
}

}  // namespace

void AutoChromaKeyer::render(OvAbstractImage* source, OvAbstractImage* destination) {
  if (source == nullptr || destination == nullptr) {
    throw std::invalid_argument("Missing image");
  }
  // Every pass indexes both images with the source's size.
  if (source->width() != destination->width() || source->height() != destination->height()) {
    throw std::invalid_argument("Image sizes differ");
  }
  const int width = source->width();
  const int height = source->height();
  if (width <= 0 || height <= 0) {
    return;
  }
  const AutoChromaKeySettings& s = *settings;
  const unsigned n = static_cast<unsigned>(workerCount());
  const int pixelCount = width * height;
  const double scale = downsampleScale(static_cast<OvDownsampleFactor>(level));
  const int size[2] = {width, height};
  uchar* dst = pixelData(*destination);

  const AutoChromaKeyAnalysis key = analyzeKey(s);

  GenerateMatteThread pass;
  pass.setKey(key);
  pass.source = pixelData(*source);
  pass.destination = dst;
  pass.adaptive = false;
  pass.resultView = false;

  // Distances are set at full resolution; the products are formed in double.
  const float erodeExpand = narrow(scale * s.erodeExpand);
  const float subtract = narrow(s.subtract * 0.01);
  // When nothing changes the matte after the last matte pass and the result
  // view only moves the hard matte into alpha, that pass writes the view
  // itself and the image is crossed once less. Not in place: the view reads
  // source colours the matte would have overwritten.
  const bool viewInMattePass = s.keyView == 2 && !(subtract > 0.0f) && !(s.clipRollback > 0.0) &&
                               (erodeExpand == 0.0f || std::isnan(erodeExpand)) && pass.source != dst;
  if (s.isAdaptiveColor) {
    // A raw matte, unclipped above the key and without curve, to find the backdrop.
    pass.clipLow = key.reference;
    pass.clipHigh = 1.0f;
    pass.power = 1.0f;
  } else {
    pass.clipLow = key.lowLevel;
    pass.clipHigh = key.highLevel;
    pass.power = key.power;
    pass.resultView = viewInMattePass;
  }
  // The adaptive key's raw matte is made row by row as the plate's first
  // step comes to each row (without a curve its bytes do not depend on where
  // a pass cuts the picture). Not in place: that step reads the source
  // colours of the rows around it, which the matte would overwrite.
  const bool matteWithPlate = s.isAdaptiveColor && pass.source != dst;
  if (!matteWithPlate) runMattePass(pass, pixelCount, n);

  if (s.isAdaptiveColor) {
    const auto rawMatteRows = [&pass, width](int first, int last) {
      GenerateMatteThread rows = pass;
      rows.begin = first * width;
      rows.end = last * width;
      rows.run();
    };
    buildBackdropPlate(source, destination, n, &plateWorkArea,
                       matteWithPlate ? std::function<void(int, int)>(rawMatteRows) : nullptr);
    // The clip levels are mapped per pixel into the span from the plate's own
    // reference to 1.
    pass.adaptive = true;
    pass.clipLow = narrow(s.clipBackground) * kPercent;
    pass.clipHigh = narrow(s.clipForeground) * kPercent;
    pass.power = key.power;
    pass.resultView = viewInMattePass;
    runMattePass(pass, pixelCount, n);
  }

  if (!viewInMattePass) {
    // When nothing changes the matte after the rollback and the result view
    // only moves it into alpha beside the source colours, the rollback
    // writes the view itself, and the image is crossed once less.
    const bool viewInRollback = s.clipRollback > 0.0 && (erodeExpand == 0.0f || std::isnan(erodeExpand)) &&
                                s.keyView != 0 && s.keyView != 1 && !(subtract > 0.0f) && pass.source != dst;
    if (s.clipRollback > 0.0) {
      applyClipRollback(dst, narrow(scale * s.clipRollback), size, n, viewInRollback ? pass.source : nullptr);
    }
    if (!viewInRollback) {
      shrinkGrowMatte(dst, erodeExpand, size, n);
      generateKeyView(source, destination, s.keyView, subtract, key.key, n);
    }
  }
  if (s.keyView == 2) {
    runEdgeColorRecovery(dst, narrow(scale * s.recover), size, n);
  }
}

int OvImageKeyer::addAutoChromaKeyer(const AutoChromaKeySettings& settings) {
  // A field added to the settings must join the signature below, or a kept
  // matte could stand in for a different one.
  static_assert(sizeof(AutoChromaKeySettings) == 96, "every setting must be in the signature");
  const AutoChromaKeySettings& s = settings;
  return signIfAdded(d->add([&] { return std::make_shared<AutoChromaKeyer>(settings, d->level); }), 'c', s.keyView,
                     s.keyColor, s.autoKeyColor, s.isAutoKey, s.isAdaptiveColor, s.gain, s.balance, s.hueBalance,
                     s.clipBackground, s.clipForeground, s.clipRollback, s.gamma, s.erodeExpand, s.subtract,
                     s.recover);
}

}  // namespace orv::image
