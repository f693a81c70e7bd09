// The preview composite of RenderProcessor: every layer of the document at
// the viewer's level, in screen space, converted to the monitor's profile.

#include <QDataStream>
#include <QImage>
#include <QtDebug>

#include <cstring>
#include <stdexcept>

#include "app/color/colorprofilemanager.h"
#include "app/color/colortransform.h"
#include "app/files/filestamp.h"
#include "app/items/backgrounddepthoffieldfilteritem.h"
#include "app/items/compositelist.h"
#include "app/items/filterlist.h"
#include "app/items/keylist.h"
#include "app/items/lightspillkeyitem.h"
#include "app/items/masklist.h"
#include "app/items/shadowcastfilteritem.h"
#include "app/items/transparencyfilteritem.h"
#include "app/project/foregroundimagelayerlist.h"
#include "app/project/imagelayerlist.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "app/render/alphamask.h"
#include "app/render/imageoperations.h"
#include "app/render/layereffectchains.h"
#include "app/render/outputfinishing.h"
#include "app/render/renderprocessorimpl.h"
#include "app/render/transformimage.h"
#include "app/xml/mterr.h"
#include "imaging/compositors/ovimagecompositor.h"
#include "imaging/core/chaindata.h"

namespace mtr::app {

using orv::image::OvDownsampleFactor;
using orv::image::OvImage8;
using orv::image::OvImage8Ptr;

namespace {

// Alpha modes of the compositor: 1 takes the layer's pixel where the result
// would be fully transparent (layers laid on a possibly empty canvas), 2
// keeps the target's pixel there (the keyed foreground).
constexpr int kAlphaModeLayer = 1;
constexpr int kAlphaModeForeground = 2;

[[noreturn]] void renderError() { throw std::runtime_error("Render error"); }

// Turns any nonzero code into the same exception, so renderCanvas leaves through its handler and
// the number itself does not reach the caller.
void check(int result) {
  if (result != 0) renderError();
}

// The value of a renderable, enabled item of that type, or empty.
template <class Item, class List>
std::shared_ptr<Item> activeItem(const List& list, int type) {
  // The cast gives an empty pointer for an item whose class does not fit its type number, so
  // callers see the same as for no item.
  const auto found = findItemByType(list.begin(), list.end(), type, true);
  return found == list.end() ? nullptr : std::dynamic_pointer_cast<Item>(*found);
}

// Any item of that type, enabled or not, or empty.
template <class Item, class List>
std::shared_ptr<Item> anyItem(const List& list, int type) {
  const auto found = findItemByType(list.begin(), list.end(), type, false);
  return found == list.end() ? nullptr : std::dynamic_pointer_cast<Item>(*found);
}

}  // namespace

// Without an enabled item the layer counts as opaque: 0.0 here becomes an opacity of 1.0 in
// renderCanvas.
double layerTransparency(const FilterList& filters) {
  const auto item = activeItem<TransparencyFilterItem>(filters, kTransparencyFilterItem);
  return item ? item->transparency() : 0.0;
}

// A disabled item comes back empty, which makes renderCanvas add the foreground with addLayerImage
// instead of addLightSpill.
std::shared_ptr<LightSpillKeyItem> activeLightSpill(const KeyList& keys) {
  return activeItem<LightSpillKeyItem>(keys, kLightSpillKeyItem);
}

std::shared_ptr<BackgroundDepthOfFieldFilterItem> activeBackgroundDepthOfField(const FilterList& filters) {
  return activeItem<BackgroundDepthOfFieldFilterItem>(filters, kBackgroundDepthOfFieldFilterItem);
}

// Rebuilds the level's composite buffer from the canvas fill upwards, in composite order, and
// copies it to `out`. Layers are queued in the compositor and reach the buffer at process(); steps
// that work on the buffer directly, such as the shadow and the depth of field, need the layers
// below them processed first. Layer images come from the caches and are rendered only when stale.
// When a needed layer is not loaded, the method returns kMtSuccess with `out` untouched, so
// success alone does not prove that a new picture was written.
int RenderProcessor::renderCanvas(const ColorProfileManager* profiles, int level, QImage& out) {
  try {
    if (!d->project) renderError();
    // Not read by name below; as a local it lasts until the try block is left, and on an exception
    // it is gone before the handler runs.
    const RenderProcessorImpl::ScreenCanvas screen(*d);
    const OvDownsampleFactor factor = toLevel(level);
    const OvImage8Ptr composite = d->compositeImages.value(level);
    if (!composite) renderError();
    const Canvas& canvas = d->project->canvas();
    const std::shared_ptr<LayerManager> layers = d->project->layerManager();
    const ImageLayerListPtr list = layers->imageLayerList();
    // Outside the plain view the background, the plain image layers, the shadow, the composite
    // items and the overlay are left out, so the foreground stands alone on the canvas fill.
    const bool plainView = !d->foregroundAlphaView && !d->pickMode;

    auto renderIfStale = [&](const std::shared_ptr<ImageLayer>& layer) {
      int stage = kRenderStageKey;
      if (!isLayerCacheValid(layer, level, stage)) check(renderLayer(layer, stage, level));
    };

    // The buffer is kept between renders, so it is filled whole before anything is blended into
    // it; without a canvas colour it starts fully transparent.
    if (canvas.useCanvasColor()) {
      const QColor colour = canvas.canvasColor();
      fillImage(*composite, colour.red(), colour.green(), colour.blue(), 255);
    } else {
      fillImage(*composite, 0, 0, 0, 0);
    }

    orv::image::OvImageCompositor compositor(composite.get(), 1.0, &d->blendTable, factor);
    for (const QUuid& id : list->compositeOrder()) {
      if (list->isForegroundId(id)) {
        const QUuid& fgId = layers->currentForegroundId();
        if (fgId.isNull()) continue;
        const auto fg = layers->foregroundLayer(fgId);
        const ForegroundImageLayerSettingsPtr settings = layers->currentForegroundSettings();
        // Everything below the foreground goes into the composite first.
        check(compositor.process());
        // Empties the queue of what the buffer now holds. This comes before the test for a visible
        // foreground, so the layers below are kept even when the foreground is skipped.
        compositor.clear();
        const bool shown = fg && settings && layers->foregroundLayerList()->isEnabled() && validateLayerImage(*fg) == 0;
        if (!shown) continue;
        if (!d->loaded(fgId)) return kMtSuccess;
        renderIfStale(fg);
        // Looked up whether enabled or not, because a disabled shadow has work to do as well: it
        // releases the shadow images of all levels below.
        const auto shadow = anyItem<ShadowCastFilterItem>(settings->filterList(), kShadowCastFilterItem);
        if (plainView && shadow) {
          if (shadow->isEnabled()) {
            const OvImage8Ptr keyed = d->keyedImages.value(level);
            if (!keyed) renderError();
            OvImage8Ptr source = d->shadowImages.value(level);
            if (!source) {
              // Caught here so that a failure other than memory returns kMtRenderFailed; the outer
              // handler would make it kMtPreviewRenderFailed.
              try {
                source = std::make_shared<OvImage8>(keyed->width(), keyed->height(), d->pixelFormat, true);
              } catch (const std::exception& e) {
                return orv::image::errorCodeFromException(e, orv::image::kOvRuntimeError) ==
                               orv::image::kOvOutOfMemory
                           ? kMtRenderOutOfMemory
                           : kMtRenderFailed;
              }
              d->shadowImages.insert(level, source);
            }
            // The source is refilled only while the level's flag is clear. The masks are applied
            // to this copy, so the keyed image itself stays unmasked.
            if (!d->flag(d->compositeValid, level)) {
              helper::transform::copyImageRegion(keyed, source);
              if (!(settings->maskList().size() == 0)) {
                const double s = orv::image::downsampleScale(factor);
                // Mask handles are in full-resolution coordinates and the source is at this level:
                // at a scale of 0.5 a handle at x = 200 lands on 100.
                applyMasksAtLevel(maskVector(settings->maskList()), source, &d->blendTable, QTransform::fromScale(s, s),
                                  cropPath(QSize(keyed->width(), keyed->height()), settings->keyList(), QTransform()),
                                  factor);
              }
              d->compositeValid[level] = true;
            }
            // Draws straight into the composite, after the layers below and before the foreground
            // is queued, which is what puts the shadow between them.
            check(runShadowCast(shadow, *settings, source, composite.get(), d->project, &d->blendTable, factor, false));
          } else {
            d->shadowImages.clear();
          }
        }
        // Tested again: the renders above may have taken a while.
        if (!(layers->foregroundLayerList()->isEnabled() && validateLayerImage(*fg) == 0)) continue;
        if (!d->loaded(fgId)) return kMtSuccess;
        const OvImage8Ptr result = d->layerResults.value(fgId).value(level);
        if (!result) continue;
        const double transparency = layerTransparency(settings->filterList());
        const auto bg = layers->currentBackgroundLayer();
        // Light spill is used only with a usable global background or a canvas colour behind the
        // foreground; plain image layers do not count.
        const bool spillApplies =
            (bg && list->isGlobalBackgroundEnabled() && validateLayerImage(*bg) == 0) || canvas.useCanvasColor();
        const auto spill = spillApplies ? activeLightSpill(settings->keyList()) : nullptr;
        if (spill) {
          // The blur follows the canvas scale: 10 at a scale of 0.5 gives 5. The limits hold for
          // either sign and keep the product within int.
          const int radius = orv::image::clampToInt(double(canvas.scale()) * spill->blur(), -(1 << 29), 1 << 29);
          check(compositor.addLightSpill(result.get(), radius, 1.0 - transparency, spill->blendMode(), factor));
        } else {
          // A transparency of 0.25 gives an opacity of 0.75. The alpha view and pick mode show the
          // foreground at full opacity, whatever the filter says.
          check(compositor.addLayerImage(result.get(), plainView ? 1.0 - transparency : 1.0, kAlphaModeForeground));
        }
      } else if (list->isBackgroundId(id)) {
        const auto bg = layers->currentBackgroundLayer();
        if (!bg || !plainView || !list->isGlobalBackgroundEnabled() || validateLayerImage(*bg) != 0) continue;
        if (!d->loaded(bg->id())) return kMtSuccess;
        renderIfStale(bg);
        if (const OvImage8Ptr result = d->layerResults.value(bg->id()).value(level)) {
          check(compositor.addLayerImage(result.get(), 1.0, kAlphaModeLayer));
          // Processed at once, because the depth of field below works on the buffer itself and
          // must find the background, and whatever was queued before it, already there.
          check(compositor.process());
          compositor.clear();
        }
        const ImageLayerSettingsPtr settings = layers->layerSettings(bg->id());
        if (const auto depth = settings ? activeBackgroundDepthOfField(settings->filterList()) : nullptr) {
          runBackgroundDepthOfField(depth, composite.get(), unsigned(std::max(0, canvas.width())),
                                    unsigned(std::max(0, canvas.height())), d->project, canvas.scale(),
                                    canvas.sceneRect(), &d->blendTable, factor, false);
        }
      } else {
        const auto layer = layers->imageLayer(id);
        // An id that matches no layer, or a layer of another type, is passed over and does not
        // fail the render.
        if (!layer || layer->type() != kPlainImageLayer || !plainView || !layer->isEnabled() ||
            validateLayerImage(*layer) != 0) {
          continue;
        }
        if (!d->loaded(id)) return kMtSuccess;
        renderIfStale(layer);
        if (const OvImage8Ptr result = d->layerResults.value(id).value(level)) {
          check(compositor.addLayerImage(result.get(), 1.0, kAlphaModeLayer));
        }
      }
    }
    // Brings in the layers queued since the last process() in the loop; the composite items that
    // follow work on the buffer directly.
    check(compositor.process());

    if (plainView) {
      const ForegroundImageLayerSettingsPtr settings = layers->currentForegroundSettings();
      if (settings) {
        check(runCompositeItems(d->project, composite.get(), unsigned(std::max(0, canvas.width())),
                                unsigned(std::max(0, canvas.height())), settings->compositeList(), &d->blendTable,
                                factor, canvas.sceneRect(), canvas.scale(), false));
      }
      const auto overlay = layers->overlayLayer();
      if (overlay && overlay->isEnabled() && validateLayerImage(*overlay) == 0) {
        if (!d->loaded(overlay->id())) return kMtSuccess;
        // The process() after the loop did not empty the queue, so it is cleared before the
        // overlay goes in. Coming after the composite items, the overlay is not affected by them.
        compositor.clear();
        renderIfStale(overlay);
        if (const OvImage8Ptr result = d->layerResults.value(overlay->id()).value(level)) {
          check(compositor.addLayerImage(result.get(), 1.0, kAlphaModeLayer));
          check(compositor.process());
        }
      }
    }

    // Written into `out` when nothing else shares it: the canvas hands back
    // its older picture for every render, whose pages are already in
    // memory, where a new picture's would be faulted in by the copy.
    const QSize size(composite->width(), composite->height());
    QImage picture;
    if (out.size() == size && out.format() == QImage::Format_ARGB32 && out.isDetached()) {
      // From here to the final swap `out` is null, and it stays null if memory runs out in
      // between.
      picture.swap(out);
    } else {
      picture = QImage(size, QImage::Format_ARGB32);
    }
    for (int y = 0; y < composite->height(); ++y) {
      // Copied row by row, because the composite's stride and the picture's line length need not
      // agree.
      std::memcpy(picture.scanLine(y), composite->data() + std::size_t(y) * composite->stride(),
                  std::size_t(composite->width()) * 4);
    }
    // Converts the copy, not the composite, so the buffer keeps its workspace values and can be
    // read again for another render.
    if (profiles && profiles->isEnabled()) {
      transformQImage(profiles->workspaceProfile(), picture, profiles->monitorProfile(), profiles->renderIntent());
    }
    out.swap(picture);
    return kMtSuccess;
  } catch (const std::exception& e) {
    if (orv::image::errorCodeFromException(e, orv::image::kOvRuntimeError) == orv::image::kOvOutOfMemory) {
      return kMtRenderOutOfMemory;
    }
    const OvImage8Ptr composite = d->compositeImages.value(level);
    // After any failure but memory, `out` takes the composite's size, or becomes null when the
    // level has no buffer. Only the returned code tells that no picture was drawn.
    out = composite ? QImage(composite->width(), composite->height(), QImage::Format_ARGB32) : QImage();
    return kMtPreviewRenderFailed;
  }
}

// Draws a picture before the full-resolution key exists, using the key of the current preview
// level. It returns 1, with `out` untouched, when there is nothing to gain or a needed piece is
// absent; another nonzero value is the code of a failed render.
int RenderProcessor::renderCanvasBeforeKey(const ColorProfileManager* profiles, QImage& out) {
  constexpr int kNothingEarly = 1;
  if (!d->project || d->pickMode) return kNothingEarly;
  const int early = d->currentLevel();
  const std::shared_ptr<LayerManager> layers = d->project->layerManager();
  const QUuid id = layers->currentForegroundId();
  const auto fg = id.isNull() ? nullptr : layers->foregroundLayer(id);
  const ForegroundImageLayerSettingsPtr settings = fg ? fg->settings() : nullptr;
  // Level 0 is full resolution: as the current level it leaves no coarser key to draw from, and
  // once its key is valid an early picture has no use. The source is needed at both levels.
  if (early == 0 || !settings || !layers->foregroundLayerList()->isEnabled() || validateLayerImage(*fg) != 0 ||
      !d->loaded(id) || d->flag(d->keyValid, 0) || !d->source(id, 0) || !d->source(id, early) ||
      !d->keyedImages.value(early)) {
    return kNothingEarly;
  }
  const auto shadow = anyItem<ShadowCastFilterItem>(settings->filterList(), kShadowCastFilterItem);
  // An enabled shadow rules out the early picture except in the alpha view, where renderCanvas
  // does not draw the shadow.
  if (shadow && shadow->isEnabled() && !d->foregroundAlphaView) return kNothingEarly;
  int stage = kRenderStageKey;
  if (!isLayerCacheValid(fg, early, stage)) {
    if (const int result = renderLayer(fg, stage, early); result != kMtSuccess) return result;
  }
  if (d->devicePixelRatio > 1.0) {
    // On a denser screen the full-resolution buffers hold the square of the
    // ratio times the view's pixels, and composing them took longer than
    // the key at the preview level: the early picture is that level's own
    // composite, its share of the screen's pixels, drawn over the view as
    // a preview-level picture is. Nothing is borrowed across levels, so
    // what it leaves made is made as a render at that level makes it.
    return renderCanvas(profiles, early, out);
  }
  // 0 stands for no early key, and `early` cannot be 0 here. renderCanvas turns standard
  // exceptions into codes, so the reset below is reached after a failed render too.
  d->earlyKeyLevel = early;
  const int result = renderCanvas(profiles, 0, out);
  d->earlyKeyLevel = 0;
  // Drawn from the early key: at full resolution the photo is still to draw.
  d->transformValid[id][0] = false;
  d->filterValid[id][0] = false;
  d->finalValid[0] = false;
  return result;
}

// Gathers the inputs of the canvas picture into one byte string, so that a change in one of them
// gives a different key. An empty result means there is no key: no project, no current foreground
// photo, no source variant, a failed project write or an exception. Two empty results therefore
// say nothing about equal pictures.
QByteArray RenderProcessor::canvasPictureKey(const ColorProfileManager* profiles, int level) const {
  try {
    if (!d->project) return {};
    Project& project = *d->project;
    const std::shared_ptr<LayerManager> layers = project.layerManager();
    const QUuid current = layers->currentForegroundId();
    const auto photo = current.isNull() ? nullptr : layers->foregroundLayer(current);
    if (!photo) return {};
    const QByteArray variant = foregroundSourceVariant(profiles, *this);
    if (variant.isEmpty()) return {};
    QByteArray file;
    if (project.writePartialFile(file, {current}, QString()) != kMtSuccess) return {};

    QByteArray key;
    QDataStream out(&key, QIODevice::WriteOnly);
    // The values carry no names, so their order is part of the key. Byte arrays and strings are
    // written with their length, which keeps neighbouring ones from running together.
    out << file << variant << level << d->screenRect << d->devicePixelRatio << d->pixelFormat << d->foregroundAlphaView << d->pickMode
        << d->cascadeFolder;
    // The placement and view values the project file leaves out.
    const Canvas& canvas = project.canvas();
    out << canvas.width() << canvas.height() << canvas.actualWidth() << canvas.actualHeight() << canvas.positionX()
        << canvas.positionY() << canvas.scale() << canvas.viewOriginX() << canvas.viewOriginY()
        << canvas.orientation() << canvas.useCanvasColor() << canvas.canvasColor() << canvas.canvasDimensionType();
    out << project.viewportWidth() << project.viewportHeight() << project.canvasColorType()
        << project.downsampleFactor() << project.zoomMode();
    // What the decode detected in the photo, which the file does not hold.
    const RgbTriple keyColour = photo->detectedKeyColor();
    out << photo->detectedBackdrop() << keyColour.red << keyColour.green << keyColour.blue;
    const auto blob = [&](const Magick::Blob& b) {
      // fromRawData borrows the blob's bytes without copying; the stream copies them into the key
      // within this statement, so the blob need not live longer.
      out << QByteArray::fromRawData(static_cast<const char*>(b.data()), int(b.length()));
    };
    const bool managed = profiles && profiles->isEnabled();
    // The flag always goes in, the two profiles and the intent only when it is set, matching
    // renderCanvas, which converts the picture only then.
    out << managed;
    if (managed) {
      blob(profiles->workspaceProfile());
      blob(profiles->monitorProfile());
      out << profiles->renderIntent();
    }
    // The files the composite draws, as they are now: a photo or backdrop
    // written since draws another picture.
    const auto stamp = [&](const std::shared_ptr<ImageLayer>& layer) {
      if (!layer) {
        // An absent layer still writes an entry, so a layer that appears later changes the key.
        out << QString();
        return;
      }
      const FileStamp s = FileStamp::of(layer->path());
      // Id and path alone would miss a file overwritten in place; the file's identity, size and
      // times are there to catch it.
      out << layer->id() << layer->path() << quint64(s.device) << quint64(s.inode) << qint64(s.size)
          << qint64(s.modifiedNs) << qint64(s.statusChangedNs);
    };
    const ImageLayerListPtr list = layers->imageLayerList();
    // Follows the composite order, so swapping two layers gives another key even when their files
    // are unchanged.
    for (const QUuid& id : list->compositeOrder()) {
      if (list->isForegroundId(id)) {
        stamp(photo);
      } else if (list->isBackgroundId(id)) {
        stamp(layers->currentBackgroundLayer());
      } else {
        stamp(layers->imageLayer(id));
      }
    }
    // renderCanvas draws the overlay apart from the composite order, so it is stamped apart as
    // well.
    stamp(layers->overlayLayer());
    return key;
  } catch (const std::exception& e) {
    qDebug() << "No key for the canvas picture:" << e.what();
    return {};
  }
}

}  // namespace mtr::app
