#include "imaging/keyers/yuvdespill.h"

#include "imaging/core/unitmath.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "imaging/core/chaindata.h"
#include "imaging/keyers/spillsuppressor.h"

namespace orv::image::YUVDespill {

namespace {

// 1/255, rounded so that byte -> float -> byte is the identity.
constexpr float kHalfPi = 1.5707964f;
// The darkening curve's own pi, a little short of the true value; kept as is
// because the luma it yields is part of the result.
constexpr float kLuminancePi = 3.141564f;

// BT.601 analogue YUV over channels in 0..1.
constexpr float kYr = 0.299f, kYg = 0.587f, kYb = 0.114f;
constexpr float kUb = 0.436f, kUr = 0.14713f, kUg = 0.28886f;
constexpr float kVr = 0.615f, kVg = 0.51499f, kVb = 0.10001f;
constexpr float kRv = 1.13983f, kGu = 0.39465f, kGv = 0.5806f, kBu = 2.03211f;
constexpr float kMaxU = 0.436f, kMaxV = 0.615f;

// Perceived brightness kept across the despill: red 0.33, green 0.56, blue 0.11.
constexpr float kBrightR = 0.33f, kBrightG = 0.56f, kBrightB = 0.11f;

// The offset of the chroma origin is just short of the full key chroma, so a
// balance of 1 never puts the origin onto the key itself.
constexpr float kBalanceReach = 0.95f;

// A double setting as float; values beyond the float range become the largest
// float rather than an undefined conversion. NaN stays NaN.
float toFloat(double value) {
  if (value > double(FLT_MAX)) return FLT_MAX;
  if (value < -double(FLT_MAX)) return -FLT_MAX;
  return static_cast<float>(value);
}


uchar unitToByte(float v) { return static_cast<uchar>(clampToInt(v * 255.0f, 0, 255)); }

struct Yuv {
  float y, u, v;
};

Yuv toYuv(float r, float g, float b) {
  return {kYr * r + kYg * g + kYb * b, kUb * b - (kUr * r + kUg * g), kVr * r - kVg * g - kVb * b};
}

// What every worker derives from its settings before the first pixel.
struct Geometry {
  float oU, oV;    // offset of the chroma origin
  float nU, nV;    // unit key axis (0 for a key without chroma)
  float gain;      // 1 / length of the key axis
  float rU, rV;    // shifted replacement chroma
  float deltaY;    // key luma minus replacement luma
  float a;         // the hue range field
  bool cone;       // positive hue range: everything inside +-phi is spill
  float cosPhi, sinPhi;
};

Geometry setUp(const YUVSpillRemovalThread& t) {
  Geometry s{};
  Yuv key = toYuv(t.key[0], t.key[1], t.key[2]);
  // The U weights of red and green add up to 0.43599, not 0.436, so a grey
  // key would keep a chroma of about 1e-5 pointing at blue, and its inverse
  // length would blow up the replacement. A grey key has no direction.
  if (t.key[0] == t.key[1] && t.key[1] == t.key[2]) {
    key.u = 0.0f;
    key.v = 0.0f;
  }
  const Yuv rep = toYuv(t.replacement[0], t.replacement[1], t.replacement[2]);
  const float theta = t.hueBalance * kPi * 0.5f;
  const float cosT = std::cos(theta);
  const float sinT = std::sin(theta);
  const float uk = key.u * cosT - key.v * sinT;
  const float vk = key.v * cosT + key.u * sinT;
  s.oU = kBalanceReach * t.balance * uk;
  s.oV = kBalanceReach * t.balance * vk;
  const float dU = uk + s.oU;
  const float dV = vk + s.oV;
  const float len = std::sqrt(dU * dU + dV * dV);
  if (len > 0.0f) {
    s.nU = dU / len;
    s.nV = dV / len;
    s.gain = 1.0f / len;
  } else {
    // No direction: every projection is 0 and no pixel is in range.
    s.nU = 0.0f;
    s.nV = 0.0f;
    s.gain = 1.0f;
  }
  s.rU = rep.u + s.oU;
  s.rV = rep.v + s.oV;
  s.deltaY = key.y - rep.y;
  s.a = t.hueRange;
  float f = 0.0f;
  if (s.a > 0.0f) {
    f = 2.0f * s.a;
  } else if (s.a < 0.0f) {
    f = (1.0f / (1.0f - s.a) - 1.01f) / 0.99f;
  }
  const float phi = f * kHalfPi;
  s.cone = s.a > 0.0f;
  s.cosPhi = std::cos(phi);
  s.sinPhi = std::sin(phi);
  return s;
}

struct Rgb {
  float r, g, b;
};

// The despilled colour of one pixel (channels 0..1), before mixing by amount.
template <bool kWithLuminance>
Rgb despill(const Geometry& s, float luminance, float r, float g, float b) {
  const Yuv in = toYuv(r, g, b);
  float pU = in.u + s.oU;
  float pV = in.v + s.oV;
  // Which side of the key axis the pixel lies on decides which range edge is nearer.
  const float k = pV * s.nU - pU * s.nV;
  const float sigma = k < 0.0f ? s.sinPhi : -s.sinPhi;
  const float eU = s.cosPhi * s.nU + sigma * s.nV;
  const float eV = s.cosPhi * s.nV - sigma * s.nU;
  float w = pU * eU + pV * eV;
  const float q = pU * s.nU + pV * s.nV;
  const bool inRange = w > 0.0f && !(s.a < 0.0f && q < 0.0f);
  float cU = w * eU;
  float cV = w * eV;
  if (s.cone) {
    if ((pU - cU) * s.nU + (pV - cV) * s.nV > 0.0f) {
      w = std::sqrt(pU * pU + pV * pV);
      cU = pU;
      cV = pV;
    }
  } else {
    // Close to the axis the removal leans from the edge towards the axis.
    const float absW = std::fabs(w);
    const float t = absW / (2.0f * std::fabs(k) + absW);
    w = (1.0f - t) * w + t * q;
    cU = (1.0f - t) * cU + t * pU;
    cV = (1.0f - t) * cV + t * pV;
  }
  float y = in.y;
  float shift = 0.0f;
  if (inRange) {
    const float d = std::min(w, 1.0f);
    const float newU = pU - cU + s.rU * d * s.gain;
    const float newV = pV - cV + s.rV * d * s.gain;
    if (kWithLuminance) {
      const float moveU = pU - newU;
      const float moveV = pV - newV;
      const float dist = std::sqrt(moveU * moveU + moveV * moveV);
      // Bright pixels (luma above 0.75) are darkened less, white not at all.
      const float e = clampUnit(1.0f - (in.y - 0.75f) * 4.0f);
      y = in.y - dist * s.gain * s.deltaY * ((0.5f - 0.5f * std::cos(e * kLuminancePi)) * luminance);
    }
    pU = newU;
    pV = newV;
  }
  if (kWithLuminance) {
    y = clampUnit(y);
    shift = in.y - y;
  }
  const float u = std::clamp(pU - s.oU, -kMaxU, kMaxU);
  const float v = std::clamp(pV - s.oV, -kMaxV, kMaxV);
  Rgb out{y + kRv * v, y - kGu * u - kGv * v, y + kBu * u};
  // Brightness is measured with the removed luma added back, so darkening survives.
  const float sum = kBrightR * std::max(out.r + shift, 0.0f) + kBrightG * std::max(out.g + shift, 0.0f) +
                    kBrightB * std::max(out.b + shift, 0.0f);
  if (sum != 0.0f) {
    const float ratio = (kBrightR * r + kBrightG * g + kBrightB * b) / sum;
    out.r *= ratio;
    out.g *= ratio;
    out.b *= ratio;
  }
  return {clampUnit(out.r), clampUnit(out.g), clampUnit(out.b)};
}

template <bool kWithLuminance>
void despillRange(const YUVSpillRemovalThread& t) {
  const Geometry s = setUp(t);
  const auto* in = static_cast<const uchar*>(t.payload);
  const float amount = t.amount;
  const float keep = 1.0f - amount;
  for (int i = t.begin; i < t.end; ++i) {
    // Read the whole pixel first: in place, the destination aliases the source.
    const uchar* p = in + std::size_t(i) * 4;
    const float b = p[0] * kByteToUnit;
    const float g = p[1] * kByteToUnit;
    const float r = p[2] * kByteToUnit;
    const uchar alpha = p[3];
    const Rgb n = despill<kWithLuminance>(s, t.luminance, r, g, b);
    uchar* d = t.destination + std::size_t(i) * 4;
    d[0] = unitToByte(n.b * amount + b * keep);
    d[1] = unitToByte(n.g * amount + g * keep);
    d[2] = unitToByte(n.r * amount + r * keep);
    d[3] = alpha;
  }
}

}  // namespace

void YUVSpillRemovalThread::run() {
  if (view == 1) {
    despillMap();
  } else if (luminance != 0.0f) {
    removeSpillWithLuminance();
  } else {
    removeSpill();
  }
}

void YUVSpillRemovalThread::removeSpillWithLuminance() {
  if (amount == 0.0f) {
    return;
  }
  despillRange<true>(*this);
}

void YUVSpillRemovalThread::removeSpill() {
  if (amount == 0.0f) {
    return;
  }
  despillRange<false>(*this);
}

void YUVSpillRemovalThread::despillMap() {
  const Geometry s = setUp(*this);
  const auto* in = static_cast<const uchar*>(payload);
  const float keep = 1.0f - amount;
  for (int i = begin; i < end; ++i) {
    const uchar* p = in + std::size_t(i) * 4;
    const float b = p[0] * kByteToUnit;
    const float g = p[1] * kByteToUnit;
    const float r = p[2] * kByteToUnit;
    const uchar alpha = p[3];
    const Rgb n = despill<false>(s, 0.0f, r, g, b);
    const float mr = amount * n.r + keep * r;
    const float mg = amount * n.g + keep * g;
    const float mb = amount * n.b + keep * b;
    const float changed = std::sqrt((r - mr) * (r - mr) + (g - mg) * (g - mg) + (b - mb) * (b - mb));
    const float toKey =
        std::sqrt((r - key[0]) * (r - key[0]) + (g - key[1]) * (g - key[1]) + (b - key[2]) * (b - key[2]));
    float share = 0.0f;
    if (toKey == 0.0f) {
      share = changed > 0.0f ? 1.0f : 0.0f;
    } else {
      share = clampUnit(changed / toKey);
    }
    const uchar grey = unitToByte(share);
    uchar* d = destination + std::size_t(i) * 4;
    d[0] = grey;
    d[1] = grey;
    d[2] = grey;
    d[3] = alpha != 0 ? 255 : 0;
  }
}

void SpillSimulator::run(OvAbstractImage* source, OvAbstractImage* destination,
                         const SpillSuppressionSettings& settings) {
  if (source == nullptr || destination == nullptr) {
    return;
  }
  if (source->width() != destination->width() || source->height() != destination->height()) {
    return;
  }
  const int pixels = source->width() * source->height();
  if (pixels <= 0) {
    return;
  }
  const unsigned workers = static_cast<unsigned>(workerCount());

  YUVSpillRemovalThread prototype = makeWorker(settings);
  prototype.payload = pixelData(*source);
  prototype.destination = pixelData(*destination);

  const unsigned share = static_cast<unsigned>(pixels) / workers;
  std::vector<YUVSpillRemovalThread> threads(workers, prototype);
  for (unsigned i = 0; i < workers; ++i) {
    threads[i].begin = static_cast<int>(i * share);
    threads[i].end = i + 1 == workers ? pixels : static_cast<int>((i + 1) * share);
  }
  runThreads(threads, false);
}

YUVSpillRemovalThread SpillSimulator::makeWorker(const SpillSuppressionSettings& settings) {
  YUVSpillRemovalThread worker;
  worker.view = settings.simulateView;
  // Only the result view mixes with the input; every other view shows the full effect.
  worker.amount = settings.simulateView != 0 ? 1.0f : toFloat(settings.simulateAmount) * kPercent;
  const float h = toFloat(settings.simulateHueRange) * kPercent;
  // Negative hue ranges map onto (-inf, 0) through a hyperbola, so that -100 %
  // still gives a finite range.
  worker.hueRange = h > 0.0f ? h * 0.5f : 1.0f - 1.0f / (h * 0.99f + 1.01f);
  worker.balance = toFloat(settings.simulateBalance) * kPercent;
  worker.hueBalance = toFloat(settings.simulateHueBalance) * kPercent;
  worker.luminance = toFloat(settings.simulateLuminance) * kPercent;
  for (int c = 0; c < 3; ++c) {
    worker.replacement[c] = settings.simulateColor[c] * kByteToUnit;
    worker.key[c] = settings.keyColor[c] * kByteToUnit;
  }
  return worker;
}

}  // namespace orv::image::YUVDespill
