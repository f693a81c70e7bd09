/*
 * Applies masks to a preview image through a cache of rasters keyed by mask id. renderMasks makes
 * an entry on first sight, redraws the raster for the requested level when its flag is clear or
 * its feather radius differs, then combines it with the image. The cache does not notice a change
 * of outline, mode, transform or clip path, so those need an invalidation before the next render.
 */
#include "app/render/alphamaskrenderer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>

#include "app/items/mask.h"
#include "app/render/layereffectchains.h"
#include "imaging/core/chaindata.h"

namespace mtr::app {

using orv::image::OvImage8;

namespace {

constexpr int kMaxRenderedFeather = orv::image::ChainData::kMaxLength;

// The feather in pixels of the screen image: given in the layer image's
// pixels, it follows the layer's scale and the canvas zoom (the product in
// single precision, as the mask keeps them), then the preview level.
int cachedFeatherRadius(const Mask& mask, double levelScale) {
  // The absolute value lets a mirrored layer feather like an unmirrored one: a feather of 10 at
  // scale -0.5 and zoom 2 is 10 on screen, and a level scale of 0.25 makes it 2.5, cut to 2.
  const float onScreen = float(mask.feather()) * std::fabs(mask.scale()) * mask.zoom();
  return orv::image::clampToInt(std::trunc(levelScale * double(onScreen)), -kMaxRenderedFeather, kMaxRenderedFeather);
}

unsigned scaledSize(int length, double scale) {
  // Rounded up so that a partly covered last pixel still has its byte: 101 at 0.5 gives 51.
  return unsigned(orv::image::clampToInt(std::ceil(double(length) * scale), 0, INT_MAX));
}

}  // namespace

AlphaMaskRenderer::AlphaMaskRenderer(int width, int height, orv::image::OvDownsampleFactor level)
    : m_tables(true),
      m_scale(orv::image::downsampleScale(level)),
      m_width(std::max(width, 0)),
      m_height(std::max(height, 0)) {}

int AlphaMaskRenderer::renderMasks(const std::vector<std::shared_ptr<Mask>>& masks, std::shared_ptr<OvImage8> image,
                                   const orv::image::BlendTable* tables, const QTransform& t,
                                   const QPainterPath& clipPath, orv::image::OvDownsampleFactor level) {
  int first = kMtSuccess;
  try {
    for (const std::shared_ptr<Mask>& mask : masks) {
      if (!mask || !isDrawableMask(*mask)) continue;
      CacheDataPtr entry = m_masks.value(mask->id());
      if (!entry) {
        // Built whole before it enters the map, so running out of memory
        // leaves no half-made entry behind.
        auto made = std::make_shared<CacheData>();
        made->fullMask = std::make_shared<AlphaMask>(unsigned(m_width), unsigned(m_height));
        made->levelMask =
            std::make_shared<AlphaMask>(scaledSize(m_width, m_scale), scaledSize(m_height, m_scale));
        m_masks.insert(mask->id(), made);
        entry = made;
      }

      const bool full = level == orv::image::OvDownsampleFull;
      // levelMask was sized with m_scale, so a level other than full must be the one given to the
      // constructor or last to setDownsampleFactor.
      const AlphaMaskPtr& raster = full ? entry->fullMask : entry->levelMask;
      bool& valid = full ? entry->fullValid : entry->levelValid;
      int& drawnRadius = full ? entry->fullRadius : entry->levelRadius;
      const double levelScale = full ? 1.0 : orv::image::downsampleScale(level);
      const int radius = cachedFeatherRadius(*mask, levelScale);
      int result = kMtSuccess;
      if (!valid || drawnRadius != radius) {
        // Cleared before drawing, so that after a failure or an exception the entry does not pass
        // for current and the next render tries again.
        valid = false;
        result = rasteriseMask(*mask, radius, raster, tables, t, clipPath);
        // A raster whose feather failed is neither kept nor applied.
        if (result == kMtSuccess) {
          valid = true;
          drawnRadius = radius;
        }
      }
      if (result == kMtSuccess && !applyMaskToAlpha(raster, image, mask->isRemove(), mask->isInverted())) {
        result = kMtRenderChainFailed;
      }
      if (first == kMtSuccess) first = result;
    }
  } catch (const std::exception& e) {
    return orv::image::errorCodeFromException(e, orv::image::kOvRuntimeError) == orv::image::kOvOutOfMemory
               ? kMtRenderOutOfMemory
               : kMtRenderChainFailed;
  }
  return first;
}

void AlphaMaskRenderer::invalidateMask(const QUuid& maskId) {
  const auto found = m_masks.constFind(maskId);
  if (found == m_masks.constEnd()) return;
  found.value()->fullValid = false;
  found.value()->levelValid = false;
}

void AlphaMaskRenderer::invalidateAllMasks() {
  // std::as_const keeps the loop from detaching the map; the flags can still change, as the
  // entries are held by pointer.
  for (const CacheDataPtr& entry : std::as_const(m_masks)) {
    entry->fullValid = false;
    entry->levelValid = false;
  }
}

void AlphaMaskRenderer::removeMask(const QUuid& maskId) { m_masks.remove(maskId); }

void AlphaMaskRenderer::setDownsampleFactor(orv::image::OvDownsampleFactor level) {
  m_scale = orv::image::downsampleScale(level);
  m_masks.clear();
}

// The entry is shared, not copied: later renders change it, and a holder keeps it alive after
// removeMask or a level change.
CacheDataPtr AlphaMaskRenderer::cacheData(const QUuid& maskId) const { return m_masks.value(maskId); }

}  // namespace mtr::app
