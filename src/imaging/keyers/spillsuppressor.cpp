#include "imaging/keyers/spillsuppressor.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "imaging/core/chaindata.h"
#include "imaging/core/ovimagekeyer.h"
#include "imaging/core/thread.h"
#include "imaging/filters/pixelband.h"
#include "imaging/keyers/yuvdespill.h"

namespace orv::image {

namespace {

enum class KeyChannel { Green, Blue, Red };

// Ties go to green, so a grey key colour suppresses green spill.
KeyChannel keyChannelOf(const uchar keyColor[3]) {
  const int r = keyColor[0];
  const int g = keyColor[1];
  const int b = keyColor[2];
  if (g >= r && g >= b) {
    return KeyChannel::Green;
  }
  return b >= r ? KeyChannel::Blue : KeyChannel::Red;
}

// Keeps (target - source) x mix inside an int for any transparency; within
// 0..1 the mix is 0..255 and the limit never applies.
constexpr int kMixLimit = 1 << 20;

// The strength of the channel limiters as a fraction of 256.
int mixOf(double transparency) { return clampToInt(transparency * 255.0, -kMixLimit, kMixLimit); }

// c + ((t - c) x mix) / 256 with a flooring shift: a rise by (25 x 255) >> 8
// gives 24, a fall by the same gives -25.
inline uchar mixChannel(int source, int target, int mix) {
  return static_cast<uchar>(std::clamp(source + (((target - source) * mix) >> 8), 0, 255));
}

// Hands every pixel of the worker's slice to `recolour(b, g, r, out)`, which
// writes the colour bytes; alpha is kept. The whole pixel is read first: in
// place, `out` aliases the source.
template <class Recolour>
void forEachPixel(const OvAbstractImage& source, const OvAbstractImage& destination, uchar threadIndex,
                  uchar threadCount, Recolour recolour) {
  const PixelBand range = bandOfPixels(std::int64_t(source.width()) * source.height(), threadIndex, threadCount);
  const uchar* in = pixelData(source);
  uchar* out = pixelData(destination);
  for (std::int64_t i = range.begin; i < range.end; ++i) {
    const uchar* s = in + i * 4;
    const int b = s[0];
    const int g = s[1];
    const int r = s[2];
    const uchar a = s[3];
    uchar* d = out + i * 4;
    recolour(b, g, r, d);
    d[3] = a;
  }
}

// Each channel moved towards its target by the limiter strength.
inline void writeMixed(uchar* d, int b, int g, int r, int tb, int tg, int tr, int mix) {
  d[0] = mixChannel(b, tb, mix);
  d[1] = mixChannel(g, tg, mix);
  d[2] = mixChannel(r, tr, mix);
}

// The extended limiter: a key channel above the mean m of the other two
// falls to m, and `rising`, the one of those two the key's family lifts,
// rises to m when it is the smaller; the larger keeps its value.
inline void limitToMean(int key, int other, int rising, int& keyTarget, int& risingTarget) {
  const int m = (rising + other) >> 1;
  if (key > m) {
    keyTarget = m;
    if (other > rising) risingTarget = m;
  }
}

using SliceBody = void (SpillSuppressor::*)(OvAbstractImage*, OvAbstractImage*, uchar, uchar) const;

struct SpillThreadData : Thread {
  OvAbstractImage* source = nullptr;
  OvAbstractImage* destination = nullptr;
  uchar threadIndex = 0;
  uchar threadCount = 0;
  const SpillSuppressor* suppressor = nullptr;
  SliceBody body = nullptr;

  void run() override { (suppressor->*body)(source, destination, threadIndex, threadCount); }
};

}  // namespace

SpillSuppressor::SpillSuppressor(const SpillSuppressionSettings& settings)
    : settings_(std::make_unique<const SpillSuppressionSettings>(settings)) {}

SpillSuppressor::~SpillSuppressor() = default;

void SpillSuppressor::render(OvAbstractImage* source, OvAbstractImage* destination) {
  if (source == nullptr || destination == nullptr || source->pixelType() != kPixelType8) {
    return;
  }
  // The workers index both images with the source's size.
  if (source->width() != destination->width() || source->height() != destination->height()) {
    return;
  }
  if (source->width() == 0 || source->height() == 0) {
    return;
  }
  if (settings_->spillType == 3) {
    YUVDespill::SpillSimulator::run(source, destination, *settings_);
    return;
  }
  SliceBody body = &SpillSuppressor::suppressStandard;
  if (settings_->spillType == 2) {
    body = &SpillSuppressor::suppressAdvanced;
  } else if (settings_->spillType == 1) {
    body = &SpillSuppressor::suppressExtended;
  }
  const int workers = workerCount();
  std::vector<SpillThreadData> threads(workers);
  for (int i = 0; i < workers; ++i) {
    threads[i].source = source;
    threads[i].destination = destination;
    threads[i].threadIndex = static_cast<uchar>(i);
    threads[i].threadCount = static_cast<uchar>(workers);
    threads[i].suppressor = this;
    threads[i].body = body;
  }
  runThreads(threads, false);
}

void SpillSuppressor::suppressStandard(OvAbstractImage* source, OvAbstractImage* destination, uchar threadIndex,
                                       uchar threadCount) const {
  const PixelBand range = bandOfPixels(std::int64_t(source->width()) * source->height(), threadIndex, threadCount);
  limitSpill(pixelData(*source), pixelData(*destination), range.begin, range.end, settings_->keyColor, false,
             settings_->transparency);
}

void SpillSuppressor::suppressExtended(OvAbstractImage* source, OvAbstractImage* destination, uchar threadIndex,
                                       uchar threadCount) const {
  const PixelBand range = bandOfPixels(std::int64_t(source->width()) * source->height(), threadIndex, threadCount);
  limitSpill(pixelData(*source), pixelData(*destination), range.begin, range.end, settings_->keyColor, true,
             settings_->transparency);
}

void SpillSuppressor::limitSpill(const uchar* in, uchar* out, std::int64_t first, std::int64_t last,
                                 const uchar keyColor[3], bool extended, double transparency, bool eightAtATime) {
  const KeyChannel key = keyChannelOf(keyColor);
  const int mix = mixOf(transparency);
  std::int64_t i = first;
  // 16-bit lanes hold the channels, their targets and the mix; the products
  // are formed in 32 bits. A mix beyond 16 bits keeps the one-pixel form.
  if (eightAtATime && mix >= -32768 && mix <= 32767) {
    const __m128i byte = _mm_set1_epi32(0xFF);
    const __m128i mix16 = _mm_set1_epi16(static_cast<short>(mix));
    const auto channel = [&](__m128i low, __m128i high, int shift) {
      return _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(low, shift), byte),
                             _mm_and_si128(_mm_srli_epi32(high, shift), byte));
    };
    // source + ((target - source) x mix >> 8), clamped to 0..255 by the
    // saturating packs (a sum past the 16-bit range is past 255 as well).
    const auto mixed = [&](__m128i source, __m128i target) {
      const __m128i change = _mm_sub_epi16(target, source);
      const __m128i productLow = _mm_mullo_epi16(change, mix16);
      const __m128i productHigh = _mm_mulhi_epi16(change, mix16);
      const __m128i sumLow = _mm_add_epi32(_mm_srai_epi32(_mm_unpacklo_epi16(productLow, productHigh), 8),
                                           _mm_unpacklo_epi16(source, _mm_setzero_si128()));
      const __m128i sumHigh = _mm_add_epi32(_mm_srai_epi32(_mm_unpackhi_epi16(productLow, productHigh), 8),
                                            _mm_unpackhi_epi16(source, _mm_setzero_si128()));
      const __m128i words = _mm_packs_epi32(sumLow, sumHigh);
      return _mm_packus_epi16(words, words);
    };
    for (; last - i >= 8; i += 8) {
      const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * i));
      const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * i + 16));
      const __m128i b = channel(low, high, 0);
      const __m128i g = channel(low, high, 8);
      const __m128i r = channel(low, high, 16);
      const __m128i alpha = _mm_packs_epi32(_mm_srli_epi32(low, 24), _mm_srli_epi32(high, 24));
      __m128i tb = b;
      __m128i tg = g;
      __m128i tr = r;
      // The targets of the one-pixel form: a limit is the smaller of the
      // two values, and a rising channel takes the mean only where both
      // conditions hold.
      const auto limitToMean4 = [](__m128i keyChannel, __m128i other, __m128i rising, __m128i* keyTarget,
                                   __m128i* risingTarget) {
        const __m128i m = _mm_srai_epi16(_mm_add_epi16(rising, other), 1);
        const __m128i lifts = _mm_and_si128(_mm_cmpgt_epi16(keyChannel, m), _mm_cmpgt_epi16(other, rising));
        *keyTarget = _mm_min_epi16(keyChannel, m);
        *risingTarget = _mm_or_si128(_mm_and_si128(lifts, m), _mm_andnot_si128(lifts, rising));
      };
      if (!extended) {
        switch (key) {
          case KeyChannel::Green: tg = _mm_min_epi16(g, r); break;
          case KeyChannel::Blue: tb = _mm_min_epi16(b, g); break;
          case KeyChannel::Red: tr = _mm_min_epi16(r, b); break;
        }
      } else {
        switch (key) {
          case KeyChannel::Green: limitToMean4(g, b, r, &tg, &tr); break;
          case KeyChannel::Blue: limitToMean4(b, g, r, &tb, &tr); break;
          case KeyChannel::Red: limitToMean4(r, g, b, &tr, &tb); break;
        }
      }
      const __m128i bg = _mm_unpacklo_epi8(mixed(b, tb), mixed(g, tg));
      const __m128i ra = _mm_unpacklo_epi8(mixed(r, tr), _mm_packus_epi16(alpha, alpha));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i), _mm_unpacklo_epi16(bg, ra));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i + 16), _mm_unpackhi_epi16(bg, ra));
    }
  }
  for (; i < last; ++i) {
    const uchar* s = in + i * 4;
    const int b = s[0];
    const int g = s[1];
    const int r = s[2];
    const uchar a = s[3];
    int tb = b;
    int tg = g;
    int tr = r;
    if (!extended) {
      switch (key) {
        case KeyChannel::Green:
          if (g > r) tg = r;
          break;
        case KeyChannel::Blue:
          if (b > g) tb = g;
          break;
        case KeyChannel::Red:
          if (r > b) tr = b;
          break;
      }
    } else {
      switch (key) {
        case KeyChannel::Green: limitToMean(g, b, r, tg, tr); break;
        case KeyChannel::Blue: limitToMean(b, g, r, tb, tr); break;
        case KeyChannel::Red: limitToMean(r, g, b, tr, tb); break;
      }
    }
    uchar* d = out + i * 4;
    writeMixed(d, b, g, r, tb, tg, tr, mix);
    d[3] = a;
  }
}

void SpillSuppressor::suppressAdvanced(OvAbstractImage* source, OvAbstractImage* destination, uchar threadIndex,
                                       uchar threadCount) const {
  const KeyChannel key = keyChannelOf(settings_->keyColor);
  const double bias = settings_->advancedBias;
  const double strengthR = settings_->redStrength;
  const double strengthG = settings_->greenStrength;
  const double strengthB = settings_->blueStrength;
  // Any reference term beyond +-256 already drives the spill to 0 or 255.
  constexpr int kReferenceLimit = 256;
  forEachPixel(*source, *destination, threadIndex, threadCount,
               [key, bias, strengthR, strengthG, strengthB](int b, int g, int r, uchar* d) {
                 int spill = 0;
                 switch (key) {
                   case KeyChannel::Green:
                     spill = g - clampToInt(r * bias, -kReferenceLimit, kReferenceLimit);
                     break;
                   case KeyChannel::Blue:
                     spill = b - clampToInt(g * bias, -kReferenceLimit, kReferenceLimit);
                     break;
                   case KeyChannel::Red:
                     spill = r - clampToInt(b * bias, -kReferenceLimit, kReferenceLimit);
                     break;
                 }
                 spill = std::clamp(spill, 0, 255);
                 d[0] = static_cast<uchar>(clampToInt(b + spill * strengthB, 0, 255));
                 d[1] = static_cast<uchar>(clampToInt(g + spill * strengthG, 0, 255));
                 d[2] = static_cast<uchar>(clampToInt(r + spill * strengthR, 0, 255));
               });
}

int OvImageKeyer::addSpillSuppressor(const SpillSuppressionSettings& settings) {
  static_assert(sizeof(SpillSuppressionSettings) == 104, "every setting must be in the signature");
  const SpillSuppressionSettings& s = settings;
  return signIfAdded(d->add([&] { return std::make_shared<SpillSuppressor>(settings); }), 's', s.keyColor,
                     s.spillType, s.transparency, s.redStrength, s.greenStrength, s.blueStrength, s.advancedBias,
                     s.simulateView, s.simulateAmount, s.simulateHueRange, s.simulateBalance, s.simulateHueBalance,
                     s.simulateLuminance, s.simulateColor);
}

}  // namespace orv::image
