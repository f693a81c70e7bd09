#include "imaging/compositors/lightspilllayercompositor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>

#include "imaging/compositors/compositordata.h"
#include "imaging/compositors/ovimagecompositor.h"
#include "imaging/compositors/overblend.h"
#include "imaging/core/blendtable.h"
#include "imaging/core/chaindata.h"
#include "imaging/core/imagelayout.h"
#include "imaging/core/thread.h"
#include "imaging/filters/blendmode.h"
#include "imaging/filters/stackblur.h"

namespace orv::image {

namespace {

// Channel selection of the stack blur: all four bytes.
constexpr int kAllChannels = 5;

// blendChannel fades F back toward the base by weight / 256; at 256 the
// fade is the identity, which leaves F itself.
constexpr int kFullWeight = 256;

}  // namespace

LightSpillLayerCompositor::LightSpillLayerCompositor(OvImage8* layer, int radius, double opacity, int blendMode,
                                                     const BlendTable* tables)
    : layer_(layer),
      radius_(std::clamp(radius, 0, kMaxStackBlurRadius)),
      opacity_(opacity),
      blendMode_(blendMode),
      tables_(tables) {}

LightSpillLayerCompositor::~LightSpillLayerCompositor() = default;

AbstractRendererPtr LightSpillLayerCompositor::makeBlurRenderer() const {
  return std::make_shared<StackBlurRenderer>(radius_, kAllChannels);
}

int LightSpillLayerCompositor::prepare(OvImage8* target) {
  if (target == nullptr || target->pixelType() != kPixelType8) {
    return kOvSuccess;
  }
  // The previous light image's memory serves this run when the layout is
  // the same; otherwise it goes first, so that two never coexist.
  std::shared_ptr<OvImage8> light = std::move(lightImage_);
  if (layer_ == nullptr || tables_ == nullptr || !isSameImageLayout(*layer_, *target)) {
    return kOvSuccess;
  }
  const int width = target->width();
  const int height = target->height();
  if (width <= 0 || height <= 0) {
    return kOvSuccess;
  }
  if (blended_.empty() && isBlendMode(blendMode_) && blendMode_ != BlendReplace) {
    std::vector<uchar> blended(256 * 256);
    for (int s = 0; s < 256; ++s) {
      for (int l = 0; l < 256; ++l) {
        blended[std::size_t(s * 256 + l)] = static_cast<uchar>(blendChannel(l, s, kFullWeight, tables_, blendMode_));
      }
    }
    blended_ = std::move(blended);
  }
  if (!light || !isSameImageLayout(*light, *target)) {
    light.reset();
    light = std::make_shared<OvImage8>(width, height, target->format(), false);
  }

  // The knock-out image: the target's colours, its alpha reduced where the
  // subject covers it, so that only background light is blurred.
  {
    const uchar* in = target->data();
    const uchar* subject = layer_->data();
    uchar* out = light->data();
    const BlendTable* t = tables_;
    ThreadedForLoop_SE(height, workerCount(), [=](int begin, int end) {
      const std::int64_t first = std::int64_t(begin) * width;
      const std::int64_t last = std::int64_t(end) * width;
      std::memcpy(out + 4 * first, in + 4 * first, std::size_t(4 * (last - first)));
      for (std::int64_t p = first; p < last; ++p) {
        uchar* alpha = out + 4 * p + 3;
        const float kept = float(255 - subject[4 * p + 3]) * t->unitFloat(*alpha);
        *alpha = static_cast<uchar>(static_cast<int>(kept));
      }
    });
  }
  // Blurred in place: the four-channel stack blur reads its source only in
  // prepare(), into rows of its own, so the knock-out image can take the
  // result, and no second full-size image has to be allocated and cleared.
  AbstractRendererPtr blur = makeBlurRenderer();
  blur->prepare(light.get());
  const int code = runRenderWorkers(blur, light.get(), light.get(), workerCount());
  blur.reset();
  if (code == kOvOutOfMemory) {
    throw std::bad_alloc();
  }
  if (code != kOvSuccess) {
    // Part blurred, part not: no light at all is the only clean result.
    std::memset(light->data(), 0, light->byteSize());
  }
  lightImage_ = std::move(light);
  return code;
}

void LightSpillLayerCompositor::compositeSlice(OvImage8* target, uchar threadIndex, uchar threadCount) {
  if (target == nullptr || tables_ == nullptr || layer_ == nullptr || !lightImage_ ||
      target->pixelType() != kPixelType8) {
    return;
  }
  // Only a light image that prepare() made for this very target is read.
  if (!isSameImageLayout(*lightImage_, *target) || !isSameImageLayout(*layer_, *target)) {
    return;
  }
  CompositeRange range;
  if (!compositeRange(target->width(), target->height(), threadIndex, threadCount, range)) {
    return;
  }
  const BlendTable& t = *tables_;
  std::array<int, 256> weights;
  for (int a = 0; a < 256; ++a) {
    weights[std::size_t(a)] = clampToInt(double(a) * opacity_, 0, 255);
  }
  const bool replace = blendMode_ == BlendReplace;
  // Outside the defined modes the light mixes as normal: F is the light itself.
  const uchar* blended = blended_.empty() ? nullptr : blended_.data();
  uchar* out = target->data() + 4 * range.begin;
  const uchar* in = layer_->data() + 4 * range.begin;
  const uchar* light = lightImage_->data() + 4 * range.begin;
  for (std::int64_t n = range.end - range.begin; n > 0; --n, out += 4, in += 4, light += 4) {
    const int w = weights[in[3]];
    const int A = out[3];
    // w = 0 over an opaque pixel gives back every colour exactly (trunc(c x
    // 255 / 255) = c in single precision): no work.
    if (w == 0 && A == 255) {
      continue;
    }
    const int u = t.screenInt(static_cast<uchar>(A), static_cast<uchar>(w));
    if (u == 0) {
      continue;
    }
    const int La = light[3];
    int m[3];
    for (int c = 0; c < 3; ++c) {
      const int l = in[c];
      const int s = light[c];
      if (replace) {
        m[c] = s;
      } else {
        const int f = blended != nullptr ? blended[s * 256 + l] : s;
        m[c] = l + (((f - l) * La) >> 8);
      }
    }
    // w = 255: the target's share E is 0 and trunc(float(255 x m) / 255) is m.
    if (w == 255) {
      out[0] = static_cast<uchar>(m[0]);
      out[1] = static_cast<uchar>(m[1]);
      out[2] = static_cast<uchar>(m[2]);
      out[3] = 255;
      continue;
    }
    const float E = float(255 - w) * t.unitFloat(static_cast<uchar>(A));
    const float k = t.reciprocal(static_cast<uchar>(u));
    overblend::colour(out, overblend::pack(m[0], m[1], m[2]), w, E, k);
    out[3] = static_cast<uchar>(u);
  }
}

int OvImageCompositor::addLightSpill(OvImage8* layer, int radius, double opacity, int blendMode, int /*tag*/) {
  if (d->target == nullptr || layer == nullptr || d->tables == nullptr) {
    return kOvInvalidArgument;
  }
  if (!isSameImageLayout(*layer, *d->target)) {
    return kOvLayoutMismatch;
  }
  if (radius < 0) {
    return kOvOutOfRange;
  }
  // The weight trunc(a x opacity) must stay a byte: beyond 0..1 it would wrap
  // in the union lookup and turn the target's share negative. Not a number
  // cannot be limited and is refused.
  if (std::isnan(opacity)) {
    return kOvOutOfRange;
  }
  const double limitedOpacity = std::clamp(opacity, 0.0, 1.0);
  const int scaledRadius = d->scaleRadius(double(radius), kMaxStackBlurRadius);
  return d->add([&] {
    return std::make_shared<LightSpillLayerCompositor>(layer, scaledRadius, limitedOpacity, blendMode, d->tables);
  });
}

}  // namespace orv::image
