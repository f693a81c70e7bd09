#include "imaging/compositors/layercompositor.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "imaging/compositors/compositordata.h"
#include "imaging/compositors/ovimagecompositor.h"
#include "imaging/compositors/overblend.h"
#include "imaging/core/blendtable.h"
#include "imaging/core/chaindata.h"
#include "imaging/core/imagelayout.h"

namespace orv::image {

namespace {

constexpr int kCopyLayerWhereTransparent = 1;

#if defined(__SSE2__)
// Four pixels at once, with the arithmetic of the per-pixel loop below. The
// table entries are recomputed here with their own formulas, in the same
// precision and order (union alpha: s = float(w x (255 - A)) / 255 + A in
// single precision, then trunc(double(s) + 0.5); A / 255 and 1 / u as float
// divisions), so every lane gives the bytes the tables give. Pixels whose
// union alpha is 0 take the layer or keep the target by alpha mode.
// Returns without writing when every weight is 0 over opaque pixels, which
// the formula leaves unchanged, and copies the layer when every weight is 255.
inline void compositeFour(uchar* out, const uchar* in, const int* weights, bool copyWhereTransparent) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i byteMask = _mm_set1_epi32(0xff);
  const __m128i target = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out));
  const __m128i layer = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  const __m128i A = _mm_srli_epi32(target, 24);
  const __m128i w = _mm_setr_epi32(weights[in[3]], weights[in[7]], weights[in[11]], weights[in[15]]);
  const __m128i unchanged = _mm_and_si128(_mm_cmpeq_epi32(w, zero), _mm_cmpeq_epi32(A, byteMask));
  if (_mm_movemask_epi8(unchanged) == 0xffff) {
    return;
  }
  // Full weight everywhere: the layer's colours, opaque (see below).
  if (_mm_movemask_epi8(_mm_cmpeq_epi32(w, byteMask)) == 0xffff) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_or_si128(layer, _mm_slli_epi32(byteMask, 24)));
    return;
  }
  const __m128 k255 = _mm_set1_ps(255.0f);
  const __m128 Af = _mm_cvtepi32_ps(A);
  // Both factors are bytes: the low 16 bits of each lane's product, read as
  // unsigned, are the whole product, and the high halves multiply to 0.
  const __m128i covered = _mm_mullo_epi16(w, _mm_sub_epi32(byteMask, A));
  const __m128 s = _mm_add_ps(_mm_div_ps(_mm_cvtepi32_ps(covered), k255), Af);
  const __m128d half = _mm_set1_pd(0.5);
  const __m128i uLow = _mm_cvttpd_epi32(_mm_add_pd(_mm_cvtps_pd(s), half));
  const __m128i uHigh = _mm_cvttpd_epi32(_mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(s, s)), half));
  const __m128i u = _mm_unpacklo_epi64(uLow, uHigh);
  const __m128 E = _mm_mul_ps(_mm_cvtepi32_ps(_mm_sub_epi32(byteMask, w)), _mm_div_ps(Af, k255));
  // 1 / 0 is infinite in the lanes with u = 0; those lanes are replaced below.
  const __m128 k = _mm_div_ps(_mm_set1_ps(1.0f), _mm_cvtepi32_ps(u));
  auto channel = [&](int shift) {
    const __m128i c = _mm_and_si128(_mm_srli_epi32(target, shift), byteMask);
    const __m128i l = _mm_and_si128(_mm_srli_epi32(layer, shift), byteMask);
    const __m128i wl = _mm_mullo_epi16(w, l);
    const __m128 v = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(c), E), _mm_cvtepi32_ps(wl)), k);
    // Results lie in 0 .. 256: the 16-bit minimum limits each lane to 255.
    return _mm_min_epi16(_mm_cvttps_epi32(v), byteMask);
  };
  __m128i result = _mm_or_si128(_mm_or_si128(channel(0), _mm_slli_epi32(channel(8), 8)),
                                _mm_or_si128(_mm_slli_epi32(channel(16), 16), _mm_slli_epi32(u, 24)));
  const __m128i transparent = _mm_cmpeq_epi32(u, zero);
  const __m128i fallback = copyWhereTransparent ? layer : target;
  result = _mm_or_si128(_mm_and_si128(transparent, fallback), _mm_andnot_si128(transparent, result));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), result);
}
#endif

// Lays `n` layer pixels from `in` onto as many target pixels at `out`.
void compositeRun(uchar* out, const uchar* in, std::int64_t n, const int* weights, const BlendTable& t,
                  bool copyWhereTransparent) {
#if defined(__SSE2__)
  for (; n >= 4; n -= 4, out += 16, in += 16) {
    compositeFour(out, in, weights, copyWhereTransparent);
  }
#endif
  for (; n > 0; --n, out += 4, in += 4) {
    const int w = weights[in[3]];
    const int A = out[3];
    // Two shortcuts that the arithmetic below reaches exactly: with w = 255
    // the target's share E is 0 and trunc(float(255 x l) / 255) is l for
    // every byte; with w = 0 over an opaque pixel, trunc(c x 255 / 255) is c.
    if (w == 255) {
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
      out[3] = 255;
      continue;
    }
    if (w == 0 && A == 255) {
      continue;
    }
    const int u = t.screenInt(static_cast<uchar>(A), static_cast<uchar>(w));
    if (u == 0) {
      if (copyWhereTransparent) {
        std::memcpy(out, in, 4);
      }
      continue;
    }
    const float E = float(255 - w) * t.unitFloat(static_cast<uchar>(A));
    const float k = t.reciprocal(static_cast<uchar>(u));
    overblend::colour(out, overblend::pack(in[0], in[1], in[2]), w, E, k);
    out[3] = static_cast<uchar>(u);
  }
}

// Transparent black, the layer's pixels off its placed picture, a run at a time.
constexpr std::int64_t kClearRun = 256;
alignas(16) const uchar kClearPixels[kClearRun * 4] = {};

void compositeClear(uchar* out, std::int64_t n, const int* weights, const BlendTable& t, bool copyWhereTransparent) {
  while (n > 0) {
    const std::int64_t run = std::min(n, kClearRun);
    compositeRun(out, kClearPixels, run, weights, t, copyWhereTransparent);
    out += 4 * run;
    n -= run;
  }
}

}  // namespace

LayerCompositor::LayerCompositor(OvImage8* layer, double opacity, int alphaMode, const BlendTable* tables)
    : layer_(layer), opacity_(opacity), alphaMode_(alphaMode), tables_(tables) {}

LayerCompositor::LayerCompositor(OvImage8* layer, const QPoint& at, double opacity, int alphaMode,
                                 const BlendTable* tables)
    : layer_(layer), placed_(true), at_(at), opacity_(opacity), alphaMode_(alphaMode), tables_(tables) {}

void LayerCompositor::compositeSlice(OvImage8* target, uchar threadIndex, uchar threadCount) {
  if (target == nullptr || layer_ == nullptr || tables_ == nullptr || target->pixelType() != kPixelType8) {
    return;
  }
  if (!placed_ && (layer_->width() != target->width() || layer_->height() != target->height())) {
    return;
  }
  CompositeRange range;
  if (!compositeRange(target->width(), target->height(), threadIndex, threadCount, range)) {
    return;
  }
  // w = trunc(a x opacity) depends on the layer's alpha byte alone.
  std::array<int, 256> weights;
  for (int a = 0; a < 256; ++a) {
    weights[std::size_t(a)] = clampToInt(double(a) * opacity_, 0, 255);
  }
  const BlendTable& t = *tables_;
  const bool copyWhereTransparent = alphaMode_ == kCopyLayerWhereTransparent;
  if (!placed_) {
    compositeRun(target->data() + 4 * range.begin, layer_->data() + 4 * range.begin, range.end - range.begin,
                 weights.data(), t, copyWhereTransparent);
    return;
  }
  // Row by row: the part of each row over the placed picture reads its row,
  // the rest transparent black, as a target-size copy of the layer would
  // hold there. Each pixel's arithmetic is that of the loop above.
  const std::int64_t width = target->width();
  const std::int64_t layerLeft = at_.x();
  const std::int64_t layerRight = layerLeft + layer_->width();
  for (std::int64_t first = range.begin; first < range.end;) {
    const std::int64_t y = first / width;
    const std::int64_t rowStart = y * width;
    const std::int64_t x0 = first - rowStart;
    const std::int64_t x1 = std::min(width, range.end - rowStart);
    uchar* row = target->data() + 4 * rowStart;
    const std::int64_t layerRow = y - at_.y();
    std::int64_t from = x1;
    std::int64_t to = x1;
    if (layerRow >= 0 && layerRow < layer_->height()) {
      from = std::clamp(layerLeft, x0, x1);
      to = std::clamp(layerRight, from, x1);
    }
    compositeClear(row + 4 * x0, from - x0, weights.data(), t, copyWhereTransparent);
    if (to > from) {
      const uchar* in = layer_->data() + 4 * (layerRow * layer_->width() + (from - layerLeft));
      compositeRun(row + 4 * from, in, to - from, weights.data(), t, copyWhereTransparent);
    }
    compositeClear(row + 4 * to, x1 - to, weights.data(), t, copyWhereTransparent);
    first = rowStart + x1;
  }
}

int OvImageCompositor::addLayer(const OvImage8Ptr& layer, double opacity, int alphaMode) {
  return addLayerImage(layer.get(), opacity, alphaMode);
}

int OvImageCompositor::addLayerImage(OvImage8* layer, double opacity, int alphaMode) {
  if (d->target == nullptr || layer == nullptr || d->tables == nullptr) {
    return kOvInvalidArgument;
  }
  if (!isSameImageLayout(*layer, *d->target)) {
    return kOvLayoutMismatch;
  }
  // NaN fails both comparisons and is refused with the out-of-range values.
  if (!(opacity >= 0.0 && opacity <= 1.0)) {
    return kOvOutOfRange;
  }
  return d->add([&] { return std::make_shared<LayerCompositor>(layer, opacity, alphaMode, d->tables); });
}

int OvImageCompositor::addPlacedLayerImage(OvImage8* layer, const QPoint& at, double opacity, int alphaMode) {
  if (d->target == nullptr || layer == nullptr || d->tables == nullptr) {
    return kOvInvalidArgument;
  }
  if (layer->format() != d->target->format() || layer->pixelType() != d->target->pixelType()) {
    return kOvLayoutMismatch;
  }
  if (!(opacity >= 0.0 && opacity <= 1.0)) {
    return kOvOutOfRange;
  }
  return d->add([&] { return std::make_shared<LayerCompositor>(layer, at, opacity, alphaMode, d->tables); });
}

}  // namespace orv::image
