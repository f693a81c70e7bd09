// The per-layer half of RenderProcessor: rendering one layer at one preview
// level through its stages (key, transform, filter, final).

#include <QPainterPath>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "app/items/cropkeyitem.h"
#include "app/items/keylist.h"
#include "app/items/mask.h"
#include "app/items/masklist.h"
#include "app/items/transformationtransformitem.h"
#include "app/project/foregroundimagelayerlist.h"
#include "app/project/imagelayerlist.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "app/render/alphamaskrenderer.h"
#include "app/render/imageoperations.h"
#include "app/render/layereffectchains.h"
#include "app/render/layergeometry.h"
#include "app/render/renderprocessorimpl.h"
#include "app/render/transformimage.h"
#include "app/xml/mterr.h"
#include "imaging/compositors/ovimagecompositor.h"
#include "imaging/core/imagelayout.h"
#include "imaging/core/ovimageprocessor.h"

namespace mtr::app {

using orv::image::OvDownsampleFactor;
using orv::image::OvImage8;
using orv::image::OvImage8Ptr;

namespace {

// Filters work on layer images of the canvas plus this much on every side.
constexpr int kWorkingMargin = 200;

template <class T>
void appendBytes(std::string& bytes, const T& value) {
  bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

}  // namespace

std::string drawingOf(const QTransform& t, bool highQuality, const orv::image::OvImage8& target) {
  std::string bytes;
  for (double m : {t.m11(), t.m12(), t.m13(), t.m21(), t.m22(), t.m23(), t.m31(), t.m32(), t.m33()}) {
    appendBytes(bytes, m);
  }
  appendBytes(bytes, highQuality);
  appendBytes(bytes, target.width());
  appendBytes(bytes, target.height());
  appendBytes(bytes, target.format());
  appendBytes(bytes, target.pixelType());
  return bytes;
}

void RenderProcessor::RenderProcessorImpl::drawTransformStage(const QUuid& id, int level, const OvImage8Ptr& source,
                                                             const OvImage8Ptr& target, const QTransform& t,
                                                             bool highQuality) {
  DrawnTransform& drawn = drawnTransforms[id][level];
  std::string drawing = drawingOf(t, highQuality, *target);
  if (drawn.target.lock() == target && drawn.source.lock() == source && drawn.drawing == drawing) return;
  // Whatever the buffer held is gone from here on, even if the draw fails.
  drawn = DrawnTransform();
  clearImage(target);
  if (applyTransformStage(source, target, t, highQuality)) drawn = DrawnTransform{target, source, std::move(drawing)};
}

std::vector<std::shared_ptr<Mask>> maskVector(const MaskList& list) {
  return std::vector<std::shared_ptr<Mask>>(list.begin(), list.end());
}

QPainterPath cropPath(const QSize& size, const KeyList& keys, const QTransform& transform) {
  const double w = size.width();
  const double h = size.height();
  double x = 0.0;
  double y = 0.0;
  double right = w;
  double bottom = h;
  const auto found = findItemByType(keys.begin(), keys.end(), kCropKeyItem, false);
  if (found != keys.end() && (*found)->isEnabled()) {
    if (const auto crop = std::dynamic_pointer_cast<CropKeyItem>(*found)) {
      // Each edge truncated toward zero, as pixel positions.
      x = orv::image::clampToInt(w * crop->left(), -(1 << 29), 1 << 29);
      y = orv::image::clampToInt(h * crop->top(), -(1 << 29), 1 << 29);
      right = orv::image::clampToInt(w - w * crop->right(), -(1 << 29), 1 << 29);
      bottom = orv::image::clampToInt(h - h * crop->bottom(), -(1 << 29), 1 << 29);
    }
  }
  QPainterPath path;
  path.addRect(QRectF(x, y, right - x, bottom - y));
  return transform.map(path);
}

int RenderProcessor::RenderProcessorImpl::firstStageToRender(const ImageLayer& layer, int stage, int level) {
  std::vector<std::pair<int, bool>> stages;
  const QUuid& id = layer.id();
  if (layer.type() == kForegroundLayer) {
    stages = {{kRenderStageKey, flag(keyValid, level)},
              {kRenderStageTransform, flag(transformValid, id, level)},
              {kRenderStageFilter, flag(filterValid, id, level)},
              {kRenderStageFinal, flag(finalValid, level)}};
  } else if (layer.type() == kBackgroundLayer) {
    stages = {{kRenderStageTransform, flag(transformValid, id, level)},
              {kRenderStageFilter, flag(filterValid, id, level)}};
  }
  // A layer below the requested stage renders in full, from its first
  // stage. Called with the lowest stale stage, every lower stage is valid
  // and this is what the composite asks for. Called with a later stage while
  // an earlier one is stale (the canvas redraws every layer from the
  // transform stage), starting at the request would draw the later stages
  // from what the stale one holds, and the composite, finding it stale,
  // would render the layer in full again and throw that away.
  for (const auto& stageFlag : stages) {
    if (stageFlag.first >= stage) break;
    return stageFlag.first;
  }
  return stage;
}

QSize workingSize(const Canvas& canvas) {
  return QSize(canvas.width() + 2 * kWorkingMargin, canvas.height() + 2 * kWorkingMargin);
}

int RenderProcessor::renderLayer(const std::shared_ptr<ImageLayer>& layer, int stage, int level) {
  if (!layer || !d->project) return kMtSuccess;
  const QUuid id = layer->id();
  if (validateLayerImage(*layer) != 0) return kMtSuccess;
  if (!d->sourceCache.contains(id)) return kMtSuccess;

  const RenderProcessorImpl::ScreenCanvas screen(*d);
  const OvDownsampleFactor factor = toLevel(level);
  const double s = orv::image::downsampleScale(factor);
  const Canvas& canvas = d->project->canvas();
  const double z = canvas.scale();
  const QSize margin = workingSize(canvas);
  const bool highQuality = level == 0;
  const std::shared_ptr<LayerManager> layers = d->project->layerManager();
  const std::weak_ptr<Project> project = d->project;

  switch (layer->type()) {
    case kOverlayLayer:
    case kPlainImageLayer: {
      if (!layer->isEnabled() || d->pickMode || !d->loaded(id)) return kMtSuccess;
      const OvImage8Ptr src = d->source(id, level);
      const OvImage8Ptr dst = d->layerResults.value(id).value(level);
      if (!src || !dst) return kMtRenderOutOfMemory;
      const ImageLayerSettingsPtr settings = layers->layerSettings(id);
      const QTransform t = settings ? canvasLayerTransform(project, QSize(src->width(), src->height()),
                                                           settings->transformList(), factor)
                                    : QTransform();
      d->drawTransformStage(id, level, src, dst, t, highQuality);
      d->transformValid[id][level] = true;
      return kMtSuccess;
    }
    case kBackgroundLayer: {
      if (!layers->imageLayerList()->isGlobalBackgroundEnabled() || d->pickMode || !d->loaded(id)) return kMtSuccess;
      const int start = d->firstStageToRender(*layer, stage, level);
      const ImageLayerSettingsPtr settings = layers->layerSettings(id);
      const OvImage8Ptr dst = d->transformedImages.value(id).value(level);
      const OvImage8Ptr result = d->layerResults.value(id).value(level);
      if (!dst || !result || !settings) return kMtRenderOutOfMemory;
      if (start < kRenderStageFilter) {
        const OvImage8Ptr src = d->source(id, level);
        if (!src) return kMtRenderOutOfMemory;
        const QTransform t =
            canvasLayerTransform(project, QSize(src->width(), src->height()), settings->transformList(), factor);
        d->drawTransformStage(id, level, src, dst, t, highQuality);
        d->transformValid[id][level] = true;
      }
      const int filtered = runFilterChain(dst, result, settings->filterList(), &d->blendTable, z, margin, factor);
      if (filtered != kMtSuccess) return filtered;
      d->filterValid[id][level] = true;
      return kMtSuccess;
    }
    case kForegroundLayer:
      break;
    default:
      return kMtRenderInvalidLayerType;
  }

  const auto fg = layers->foregroundLayer(id);
  if (!fg || !layers->foregroundLayerList()->isEnabled() || !d->loaded(id)) return kMtSuccess;
  const ForegroundImageLayerSettingsPtr settings = fg->settings();
  const OvImage8Ptr src = d->source(id, level);
  if (!src || !settings) return kMtRenderOutOfMemory;
  OvImage8Ptr keyed = d->keyedImages.value(level);
  const OvImage8Ptr transformed = d->transformedImages.value(id).value(level);
  const OvImage8Ptr result = d->layerResults.value(id).value(level);
  if (!keyed || !transformed || !result) return kMtRenderOutOfMemory;

  prepareRedEyes(fg, d->source(id, 0), d->cascadeFolder);
  syncRedEyeItemEyes(id, layers);

  // Drawn early from the preview level's key (renderCanvasBeforeKey): the
  // full-resolution key is not made here.
  const int early = level == 0 && !d->pickMode ? d->earlyKeyLevel : 0;
  const OvImage8Ptr earlyKeyed = early ? d->keyedImages.value(early) : nullptr;
  if (early && !earlyKeyed) return kMtRenderOutOfMemory;
  const int start = early ? std::max(d->firstStageToRender(*layer, stage, level), int(kRenderStageTransform))
                          : d->firstStageToRender(*layer, stage, level);
  if ((d->pickMode || start < kRenderStageTransform) && keyed.use_count() > 2) {
    // A key job on a worker writes into this very image (held here, by the
    // processor and by the job): this pass keys into one of its own, which
    // the job's key then no longer fits.
    try {
      keyed = std::make_shared<OvImage8>(keyed->width(), keyed->height(), keyed->format(), true);
    } catch (const std::bad_alloc&) {
      return kMtRenderOutOfMemory;
    }
    d->keyedImages.insert(level, keyed);
    d->keyedContents.remove(level);
  }
  const KeyList& keys = settings->keyList();
  const QSize srcSize(src->width(), src->height());
  const QTransform t = canvasLayerTransform(project, srcSize, settings->transformList(), factor);

  if (d->pickMode) {
    // The red-eye pass writes the keyed image: what it held is gone.
    d->keyedContents.remove(level);
    d->keyedUnwritten.remove(level);
    clearImage(result);
    return runRedEyeOnlyChain(src, keyed, result, keys, &d->blendTable, z, t, factor);
  }

  const std::vector<std::shared_ptr<Mask>> masks = maskVector(settings->maskList());
  QTransform maskTransform;
  QPainterPath clipPath;
  if (!masks.empty()) {
    // The preview's feather follows the photo's placed scale and the canvas
    // zoom, which the masks carry as unsaved values. A reopened project's
    // masks hold 1 for both until a panel or the outline happens to set
    // them, so they are taken from the document itself on every pass.
    const auto placement = transformationItemOf(settings->transformList());
    const float layerScale = placement ? float(std::fabs(placement->scaleX())) : 1.0f;
    const float zoom = canvas.scale();
    for (const std::shared_ptr<Mask>& mask : masks) {
      if (!mask) continue;
      mask->setScale(layerScale);
      mask->setZoom(zoom);
    }
    // Handles live in full-resolution image coordinates.
    maskTransform = QTransform::fromScale(s, s) * t;
    clipPath = cropPath(srcSize, keys, t);
  }

  if (start < kRenderStageTransform) {
    // A key brought back from the photo's last showing, of this very source
    // by an equal chain, stands in for the run; what a run makes is
    // recorded so that it can be parked when another photo is shown.
    RenderProcessorImpl::KeyedContent& content = d->keyedContents[level];
    if (content.source != src || !content.broughtBack) {
      // The drawn buffer stays for the next drawing; its picture is unknown.
      content.source = src;
      content.chain.clear();
      content.drawnBy.clear();
    }
    content.broughtBack = false;
    d->keyedOwner = id;
    d->keyedUnwritten.remove(level);
    const std::string before = content.chain;
    const int keyedResult = runKeyChain(src, keyed, keys, &d->blendTable, z, factor, &content.chain);
    if (before.empty() || content.chain != before) ++d->keyChainRuns;
    if (keyedResult != kMtSuccess) return keyedResult;
    d->keyValid[level] = true;
  }

  const int spillMethod = spillSuppressionApplyMethod(keys);
  if (start < kRenderStageFilter) {
    // The keyed image as drawn to the view waits beside the key: drawn with
    // an equal chain from the same source through the same transform into a
    // view of the same size, it is copied instead of scaling the keyed image
    // (at level 0 the full-resolution one) down again.
    const auto content = d->keyedContents.find(level);
    const bool known =
        !early && content != d->keyedContents.end() && !content->chain.empty() && content->source == src;
    const std::string drawnBy = known ? content->chain + drawingOf(t, highQuality, *transformed) : std::string();
    const bool copied = known && content->drawn && content->drawnBy == drawnBy &&
                        orv::image::copyImagePixels(*content->drawn, *transformed) == orv::image::kOvSuccess;
    if (early) {
      // The preview level's keyed copy stands where the full-resolution
      // keyed image would: each of its pixels spans as much of the photo.
      clearImage(transformed);
      const QTransform spread = QTransform::fromScale(double(srcSize.width()) / earlyKeyed->width(),
                                                      double(srcSize.height()) / earlyKeyed->height());
      applyTransformStage(earlyKeyed, transformed, spread * t, highQuality);
    } else if (!copied) {
      clearImage(transformed);
      applyTransformStage(keyed, transformed, t, highQuality);
      if (known) {
        content->drawnBy.clear();
        try {
          if (!content->drawn || !orv::image::isSameImageLayout(*content->drawn, *transformed)) {
            content->drawn = std::make_shared<orv::image::OvImage8>(transformed->width(), transformed->height(),
                                                                    transformed->format(), false);
          }
          if (orv::image::copyImagePixels(*transformed, *content->drawn) == orv::image::kOvSuccess) {
            content->drawnBy = drawnBy;
          }
        } catch (const std::bad_alloc&) {
          // Only the copy for later is lost.
          content->drawn.reset();
        }
      }
    }
    d->transformValid[id][level] = true;
    if (!d->foregroundAlphaView && spillMethod == 0) {
      // The copy that keeps the colours from before the suppression where
      // the masks give alpha back: made the first time masks need it, a
      // view-sized picture the photos without masks never hold.
      OvImage8Ptr copy = d->spillCopyImages.value(level);
      if (!masks.empty() && !copy) {
        try {
          copy = std::make_shared<OvImage8>(transformed->width(), transformed->height(), d->pixelFormat, true);
        } catch (const std::bad_alloc&) {
          return kMtRenderOutOfMemory;
        }
        d->spillCopyImages.insert(level, copy);
      }
      const bool protect = !masks.empty() && copy;
      if (protect) helper::transform::copyImageRegion(transformed, copy);
      runSpillSuppression(layer, transformed, keys, &d->blendTable);
      if (protect) {
        // Where the masks give the copy alpha, the colours from before the
        // suppression come back.
        orv::image::OvImageProcessor clearAlpha(copy, copy, &d->blendTable, orv::image::OvDownsampleFull);
        clearAlpha.addOpacity(0.0);
        clearAlpha.process();
        d->alphaMaskRenderer->renderMasks(masks, copy, &d->blendTable, maskTransform, clipPath, factor);
        orv::image::OvImageCompositor restore(transformed, 1.0, &d->blendTable);
        restore.addLayerImage(copy.get(), 1.0, 2);
        restore.process();
      }
    }
  }

  if (start < kRenderStageFinal) {
    if (d->foregroundAlphaView) {
      helper::transform::copyImageRegion(transformed, result);
    } else {
      if (spillMethod == 1) runSpillSuppression(layer, transformed, keys, &d->blendTable);
      const int filtered = runFilterChain(transformed, result, settings->filterList(), &d->blendTable, z, margin, factor);
      if (filtered != kMtSuccess) return filtered;
    }
    d->filterValid[id][level] = true;
  }

  if (!masks.empty()) {
    d->alphaMaskRenderer->renderMasks(masks, result, &d->blendTable, maskTransform, clipPath, factor);
  }
  if (d->foregroundAlphaView) {
    orv::image::OvImageProcessor matte(result, result, &d->blendTable, factor);
    matte.addMatteView();
    matte.process();
  }
  d->finalValid[level] = true;
  return kMtSuccess;
}

}  // namespace mtr::app
