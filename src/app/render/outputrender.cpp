// The full-resolution output of RenderProcessor: one photo over one
// background in canvas space, with a margin of 200 pixels on every side that
// is cut away at the end, the text items over everything.

#include <QImage>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

#include "app/color/colorprofilemanager.h"
#include "app/color/colortransform.h"
#include "app/color/iccprofile.h"
#include "app/files/imagefiles.h"
#include "app/items/backgrounddepthoffieldfilteritem.h"
#include "app/items/compositelist.h"
#include "app/items/filterlist.h"
#include "app/items/keylist.h"
#include "app/items/lightspillkeyitem.h"
#include "app/items/masklist.h"
#include "app/items/shadowcastfilteritem.h"
#include "app/items/transformationtransformitem.h"
#include "app/items/transformlist.h"
#include "app/project/foregroundimagelayerlist.h"
#include "app/project/imagelayerlist.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "app/render/alphamask.h"
#include "app/render/imageoperations.h"
#include "app/render/layereffectchains.h"
#include "app/render/layergeometry.h"
#include "app/render/outputfinishing.h"
#include "app/render/renderprocessorimpl.h"
#include "app/render/transformimage.h"
#include "app/xml/mterr.h"
#include "imaging/compositors/ovimagecompositor.h"
#include "imaging/core/ovimageprocessor.h"
#include "imaging/core/thread.h"

namespace mtr::app {

using orv::image::OvImage8;
using orv::image::OvImage8Ptr;

namespace {

// The output is rendered with this margin on every side, so that effects
// reaching over the canvas edge (blurs, shadows) see the layers beyond it.
constexpr int kOutputMargin = 200;
constexpr int kAlphaModeLayer = 1;
constexpr int kAlphaModeForeground = 2;
constexpr orv::image::OvDownsampleFactor kFull = orv::image::OvDownsampleFull;
// Canvas sized as the background (1) or as the foreground (2).
constexpr int kCanvasAsBackground = 1;
constexpr int kCanvasAsForeground = 2;

[[noreturn]] void renderError() { throw std::runtime_error("Render error"); }

void check(int result) {
  if (result != 0) renderError();
}

// A chain failure, or a foreground photo that does not decode, leaves the
// render with its own code.
struct ChainFailure {
  int code;
};

void checkChain(int result) {
  if (result != kMtSuccess) throw ChainFailure{result};
}

OvImage8Ptr marginImage(const QSize& size, int pixelFormat) {
  return std::make_shared<OvImage8>(size.width(), size.height(), pixelFormat, true);
}

// A 32-bit picture over pixel memory of the image library: huge pages,
// first touched by the workers that write it; transparent black when clear.
QImage mappedImage(int width, int height, bool clear) {
  const std::int64_t bytes = std::int64_t(width) * height * 4;
  if (width <= 0 || height <= 0 || bytes > OvImage8::kMaxByteSize) throw std::bad_alloc();
  struct Block {
    orv::image::uchar* data;
    std::size_t bytes;
  };
  auto block = std::make_unique<Block>(Block{orv::image::allocatePixelMemory(std::size_t(bytes), clear),
                                             std::size_t(bytes)});
  QImage image(block->data, width, height, width * 4, QImage::Format_ARGB32,
               [](void* info) {
                 auto* b = static_cast<Block*>(info);
                 orv::image::releasePixelMemory(b->data, b->bytes);
                 delete b;
               },
               block.get());
  if (image.isNull()) {
    orv::image::releasePixelMemory(block->data, block->bytes);
    throw std::bad_alloc();
  }
  block.release();
  return image;
}

// The canvas part of the work picture, its rows copied on the workers.
QImage croppedCopy(const QImage& work, int margin, int width, int height) {
  if (width <= 0 || height <= 0) return work.copy(margin, margin, width, height);
  QImage out = mappedImage(width, height, false);
  const uchar* from = work.constBits();
  uchar* to = out.bits();
  const qsizetype fromLine = work.bytesPerLine();
  orv::image::ThreadedForLoop_SE(height, orv::image::workerCount(), [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      std::memcpy(to + qsizetype(y) * width * 4, from + qsizetype(y + margin) * fromLine + qsizetype(margin) * 4,
                  std::size_t(width) * 4);
    }
  });
  return out;
}

// Where a layer drawn through t onto a cleared margin picture would lie,
// when the compositor can lay the picture there as it is: moved by whole
// pixels, the margin picture would be a copy of it with transparent black
// around, made only to be laid over the work picture and dropped.
bool placedAsItIs(const OvImage8& picture, int pixelFormat, const QTransform& t, QPoint& at) {
  return picture.format() == orv::image::kFormatBGRA && picture.pixelType() == orv::image::kPixelType8 &&
         pixelFormat == orv::image::kFormatBGRA && helper::transform::copiesAsPlaced(t, at);
}

// A transform list holding only the given placement.
TransformList placedList(const OutputWriteBack::Placement& placement) {
  auto item = std::make_shared<TransformationTransformItem>();
  item->setTranslateX(placement.translateX);
  item->setTranslateY(placement.translateY);
  item->setScaleX(placement.scaleX);
  item->setScaleY(placement.scaleY);
  item->setRotation(placement.rotation);
  TransformList list;
  list.append(item);
  return list;
}

// Whether a cached source still shows what its file holds: the file is
// read again once it holds another version than the one decoded (a
// photo rewritten or replaced after the window loaded it), so that no
// export carries a picture older than its file. A source of unknown
// version, or whose file is gone for the moment, serves as it is.
bool stillOfItsFile(const LayerSource& source, const QString& path) {
  if (!source.file.exists()) return true;
  const FileStamp now = FileStamp::of(path);
  return !now.exists() || now == source.file;
}

// What one output render reads and learns; nothing of it is written into
// the document.
struct OutputContext {
  const ColorProfileManager* profiles = nullptr;
  int pixelFormat = orv::image::kFormatBGRA;
  Magick::Blob outputProfile;
  OutputWriteBack learned;

  bool colourManaged() const { return profiles && profiles->isEnabled(); }
  bool embeddedOutput() const { return colourManaged() && profiles->alwaysUseEmbedded(); }

  QSize sizeOf(const ImageLayer& layer) const {
    for (const auto& image : learned.layerImages) {
      if (image.layerId == layer.id()) return image.size;
    }
    return layer.size();
  }

  void setOutputProfile(const Magick::Blob& profile) {
    outputProfile = profile;
    learned.hasOutputProfile = true;
    learned.outputProfile = profile;
  }

  // A layer's photo read from its file for the output. A photo whose pixels
  // no conversion will change is decoded to the pipeline's 8-bit pixels
  // alone: the 16-bit picture a conversion works on would be made, and its
  // memory cleared, only to be exported again unchanged.
  LayerSource loadFromFile(const std::shared_ptr<ImageLayer>& layer, bool foreground) {
    const bool ownProfile = foreground && embeddedOutput();
    const auto keepsColours = [&](const Magick::Blob& embedded) {
      if (pixelFormat != orv::image::kFormatBGRA) return false;
      if (!colourManaged()) return true;
      try {
        // The profile the pixels would go to: with "always use embedded", a
        // photo's own profile, when it is one to work in, becomes the
        // output's first. The window's profile is read where it lies, never
        // copied: its count is the window thread's.
        const Magick::Blob& shared = profiles->alwaysUseEmbedded() ? outputProfile : profiles->workingProfile();
        Magick::Blob own;
        const bool toOwn =
            ownProfile && loadProfileData(embedded.data(), embedded.length(), own) == kProfileAccepted;
        return !profilesMayConvert(embedded.length() != 0 ? embedded : sRgbProfileBlob(), toOwn ? own : shared);
      } catch (const std::exception&) {
        return false;
      }
    };
    DecodedPhoto photo;
    if (loadPhotoOrItsPixels(layer->path(), colourManaged(), layer->type() == kForegroundLayer, keepsColours, photo) !=
        kIoSuccess) {
      if (foreground) throw ChainFailure{kMtOutputPhotoUnreadable};
      renderError();
    }
    OutputWriteBack::LayerImage info;
    info.layerId = layer->id();
    info.size = photo.size;
    info.dpiX = photo.dpiX;
    info.dpiY = photo.dpiY;
    if (info.dpiX == 0) info.dpiX = kScreenDotsPerInch;
    if (info.dpiY == 0) info.dpiY = kScreenDotsPerInch;
    learned.layerImages.push_back(info);
    if (ownProfile) {
      Magick::Blob own;
      if (loadProfileData(photo.embeddedProfile.data(), photo.embeddedProfile.length(), own) == kProfileAccepted) {
        setOutputProfile(own);
      }
    }
    if (!photo.image.isValid()) return buildLayerSource(layer, photo.pixels, photo.embeddedProfile, pixelFormat);
    if (colourManaged()) {
      transformMagickImage(photo.image, profiles->alwaysUseEmbedded() ? outputProfile : profiles->workingProfile(),
                           profiles->renderIntent());
    }
    return buildLayerSource(layer, photo.image, pixelFormat, 0, false);
  }
};

}  // namespace

int RenderProcessor::renderOutput(const ColorProfileManager* profiles, const QUuid& foregroundId,
                                  const QUuid& backgroundId, QImage& out, OutputWriteBack* writeBack,
                                  const std::function<void()>& sourcesRead) {
  OutputContext context;
  context.profiles = profiles;
  context.pixelFormat = d->pixelFormat;
  // The manager is the window's, and this may run on another thread: the
  // profile is taken as bytes, not as a share of the window's blob.
  if (profiles) context.outputProfile = ownedCopy(profiles->outputProfile());
  try {
    if (!d->project) renderError();
    const std::shared_ptr<Project>& project = d->project;
    const Canvas& canvas = project->canvas();
    const std::shared_ptr<LayerManager> layers = project->layerManager();
    const ImageLayerListPtr list = layers->imageLayerList();
    const orv::image::BlendTable* tables = &d->blendTable;

    // The cached source where it can serve (a copy of the entry), else the
    // file. A processor made for a job may not have every source cached.
    auto cachedOrFile = [&](const std::shared_ptr<ImageLayer>& layer, bool mayUseCache) {
      const auto cached = d->sourceCache.constFind(layer->id());
      if (mayUseCache && cached != d->sourceCache.constEnd() && cached->imagesByLevel.value(0)) {
        if (!context.embeddedOutput() || sameProfileDescription(context.outputProfile, cached->iccProfile)) {
          return *cached;
        }
      }
      return context.loadFromFile(layer, false);
    };

    // 1. The foreground and its source.
    const auto fg = foregroundId.isNull() ? nullptr : layers->foregroundLayer(foregroundId);
    const bool fgValid = static_cast<bool>(fg);
    LayerSource fgSource;
    if (fgValid) {
      const auto cached = d->sourceCache.constFind(foregroundId);
      if (foregroundId == layers->currentForegroundId() && cached != d->sourceCache.constEnd() &&
          cached->imagesByLevel.value(0) && stillOfItsFile(*cached, fg->path())) {
        // The photo on the canvas: its pixels are here, also while its file
        // is out of reach.
        fgSource = *cached;
        if (context.embeddedOutput()) context.setOutputProfile(fgSource.iccProfile);
      } else if (validateLayerImage(*fg) != 0) {
        // A picture of a photo that cannot be read would be the background
        // alone, taken for the photo's own: there is none.
        return kMtOutputPhotoUnreadable;
      } else {
        fgSource = context.loadFromFile(fg, true);
      }
      syncAutoKeyColor(foregroundId, layers);
      prepareRedEyes(fg, fgSource.imagesByLevel.value(0), d->cascadeFolder);
      syncRedEyeItemEyes(foregroundId, layers);
    }

    // 2. The background.
    const auto bg = backgroundId.isNull() ? nullptr : layers->imageLayer(backgroundId);
    const bool bgShown = bg && list->isGlobalBackgroundEnabled() && validateLayerImage(*bg) == 0;
    LayerSource bgSource;
    if (bgShown) {
      const auto current = layers->currentBackgroundLayer();
      bgSource = cachedOrFile(bg, current && current->id() == backgroundId);
    }

    if (sourcesRead) sourcesRead();

    // 3. The size and the work image.
    int width = canvas.width();
    int height = canvas.height();
    if (canvas.canvasDimensionType() == kCanvasAsForeground && fgValid) {
      width = context.sizeOf(*fg).width();
      height = context.sizeOf(*fg).height();
    } else if (canvas.canvasDimensionType() == kCanvasAsBackground && bg && validateLayerImage(*bg) == 0) {
      width = context.sizeOf(*bg).width();
      height = context.sizeOf(*bg).height();
    }
    if (width < 0 || height < 0) renderError();
    const QSize marginSize(width + 2 * kOutputMargin, height + 2 * kOutputMargin);
    const QSize canvasSize(width, height);
    const QRect outputRect(QPoint(kOutputMargin, kOutputMargin),
                           QPoint(width + kOutputMargin, height + kOutputMargin));

    // The photo's own pixels are read by its key alone: after the last key
    // they go, before the pictures made from the key (a decode at camera
    // size is a hundred megabytes, and a batch renders while it encodes).
    const QList<QUuid>& order = list->compositeOrder();
    auto keysLeft = std::count_if(order.begin(), order.end(), [&](const QUuid& id) {
      return list->isForegroundId(id);
    });
    // The photo's first key runs before the work picture is made, so that
    // the decode, the keyed photo and the key's scratch never lie beside it.
    const ForegroundImageLayerSettingsPtr fgSettings = fgValid ? layers->foregroundSettings(foregroundId) : nullptr;
    const bool fgRenders = fgSettings && layers->foregroundLayerList()->isEnabled();
    const auto keyPhoto = [&](OvImage8Ptr& src) {
      // Sized from the decoded photo and zero-filled (see loadLayerImage).
      OvImage8Ptr keyed = std::make_shared<OvImage8>(src->width(), src->height(), d->pixelFormat, true);
      checkChain(runKeyChain(src, keyed, fgSettings->keyList(), tables, 1.0, kFull));
      src.reset();
      return keyed;
    };
    OvImage8Ptr keyedFirst;
    if (keysLeft > 0 && fgRenders) {
      OvImage8Ptr src = fgSource.imagesByLevel.value(0);
      if (!src) return kMtRenderOutOfMemory;
      keyedFirst = keyPhoto(src);
      if (keysLeft == 1) fgSource = LayerSource();
    }

    QImage workImage = mappedImage(marginSize.width(), marginSize.height(), true);
    const OvImage8Ptr work = orv::image::makeSharedImage(workImage.bits(), workImage.width(), workImage.height());
    if (canvas.useCanvasColor()) {
      const QColor colour = canvas.canvasColor();
      fillImage(*work, colour.red(), colour.green(), colour.blue(), 255);
    }

    // A chain with nothing to run would only copy the transformed picture.
    const auto filtered = [&](OvImage8Ptr& transformed, const FilterList& filters) {
      if (!filterChainRuns(filters)) return std::move(transformed);
      const OvImage8Ptr result = marginImage(marginSize, d->pixelFormat);
      checkChain(runFilterChain(transformed, result, filters, tables, 1.0, marginSize, kFull));
      transformed.reset();
      return result;
    };

    orv::image::OvImageCompositor compositor(work.get(), 1.0, tables, kFull);
    for (const QUuid& id : order) {
      if (list->isForegroundId(id)) {
        --keysLeft;
        // Each of this branch's pictures is made just before it is first
        // written and dropped once read: at camera size they are a hundred
        // megabytes apiece, and a batch keeps what its renders held at once.
        if (!fgRenders) continue;
        const ForegroundImageLayerSettingsPtr& settings = fgSettings;
        compositor.clear();
        // The first key ran before the work picture; a photo placed more
        // than once is keyed again for each further place.
        OvImage8Ptr keyed = std::move(keyedFirst);
        if (!keyed) {
          OvImage8Ptr src = fgSource.imagesByLevel.value(0);
          if (!src) return kMtRenderOutOfMemory;
          keyed = keyPhoto(src);
          if (keysLeft == 0) fgSource = LayerSource();
        }
        // The keyed photo is of its source's size.
        const QSize srcSize(keyed->width(), keyed->height());
        const KeyList& keys = settings->keyList();
        const QTransform t = outputLayerTransform(srcSize, marginSize, canvasSize, settings->transformList());
        const std::vector<std::shared_ptr<Mask>> masks = maskVector(settings->maskList());
        const QPainterPath clip = masks.empty() ? QPainterPath() : cropPath(srcSize, keys, t);

        const auto shadow = std::dynamic_pointer_cast<ShadowCastFilterItem>([&]() -> FilterItemPtr {
          const FilterList& filters = settings->filterList();
          const auto found = findItemByType(filters.begin(), filters.end(), kShadowCastFilterItem, false);
          return found == filters.end() ? nullptr : *found;
        }());
        const int spillMethod = spillSuppressionApplyMethod(keys);
        const double transparency = layerTransparency(settings->filterList());
        const bool spillApplies = bgShown || canvas.useCanvasColor();
        const auto spill = spillApplies ? activeLightSpill(keys) : nullptr;
        // The common photo, keyed and suppressed, moved onto the canvas and
        // laid over: the keyed picture is suppressed where it is and laid at
        // its place, without a margin-size copy of it.
        QPoint at;
        if (!(shadow && shadow->isEnabled()) && masks.empty() && !spill && !filterChainRuns(settings->filterList()) &&
            placedAsItIs(*keyed, d->pixelFormat, t, at) &&
            ((spillMethod != 0 && spillMethod != 1) || spillSuppressionKeepsClearPixels(fg, keys, tables))) {
          if (spillMethod == 0 || spillMethod == 1) runSpillSuppression(fg, keyed, keys, tables);
          check(compositor.addPlacedLayerImage(keyed.get(), at, 1.0 - transparency, kAlphaModeForeground));
          check(compositor.process());
          continue;
        }

        OvImage8Ptr transformed;
        {
          if (shadow && shadow->isEnabled()) {
            const OvImage8Ptr shadowSource = std::make_shared<OvImage8>(keyed->width(), keyed->height(),
                                                                        d->pixelFormat, true);
            helper::transform::copyImageRegion(keyed, shadowSource);
            if (!masks.empty()) {
              applyMasksAtLevel(masks, shadowSource, tables, QTransform(), cropPath(srcSize, keys, QTransform()),
                                kFull);
            }
            runShadowCast(shadow, *settings, shadowSource, work.get(), project, tables, kFull, true);
          }
          transformed = marginImage(marginSize, d->pixelFormat);
          applyTransformStage(keyed, transformed, t, true);
        }  // the keyed photo is released here

        if (spillMethod == 0) {
          OvImage8Ptr copy;
          if (!masks.empty()) {
            copy = marginImage(marginSize, d->pixelFormat);
            helper::transform::copyImageRegion(transformed, copy);
          }
          runSpillSuppression(fg, transformed, keys, tables);
          if (copy) {
            orv::image::OvImageProcessor clearAlpha(copy, copy, tables, kFull);
            clearAlpha.addOpacity(0.0);
            clearAlpha.process();
            applyMasksFullResolution(masks, copy, tables, t, clip);
            orv::image::OvImageCompositor restore(transformed, 1.0, tables);
            restore.addLayer(copy, 1.0, kAlphaModeForeground);
            restore.process();
          }
        } else if (spillMethod == 1) {
          runSpillSuppression(fg, transformed, keys, tables);
        }
        const OvImage8Ptr result = filtered(transformed, settings->filterList());
        if (!masks.empty()) applyMasksFullResolution(masks, result, tables, t, clip);

        if (spill) {
          const int radius = orv::image::clampToInt(spill->blur(), -(1 << 29), 1 << 29);
          check(compositor.addLightSpill(result.get(), radius, 1.0 - transparency, spill->blendMode(), kFull));
        } else {
          check(compositor.addLayerImage(result.get(), 1.0 - transparency, kAlphaModeForeground));
        }
        check(compositor.process());
      } else if (list->isBackgroundId(id)) {
        if (!bgShown) continue;
        const ImageLayerSettingsPtr settings = layers->layerSettingsFor(bg->id(), foregroundId);
        const OvImage8Ptr src = bgSource.imagesByLevel.value(0);
        if (!src || !settings) return kMtRenderOutOfMemory;
        const QTransform t = outputLayerTransform(QSize(src->width(), src->height()), marginSize, canvasSize,
                                                  settings->transformList());
        compositor.clear();
        QPoint at;
        OvImage8Ptr result;  // laid over by the compositor below
        if (!filterChainRuns(settings->filterList()) && placedAsItIs(*src, d->pixelFormat, t, at)) {
          check(compositor.addPlacedLayerImage(src.get(), at, 1.0, kAlphaModeLayer));
        } else {
          OvImage8Ptr transformed = marginImage(marginSize, d->pixelFormat);
          applyTransformStage(src, transformed, t, true);
          result = filtered(transformed, settings->filterList());
          check(compositor.addLayerImage(result.get(), 1.0, kAlphaModeLayer));
        }
        check(compositor.process());
        if (const auto depth = activeBackgroundDepthOfField(settings->filterList())) {
          runBackgroundDepthOfField(depth, work.get(), unsigned(width), unsigned(height), project, 1.0, outputRect,
                                    tables, kFull, true);
        }
      } else {
        const auto layer = layers->imageLayer(id);
        if (!layer || layer->type() != kPlainImageLayer || !layer->isEnabled() || validateLayerImage(*layer) != 0) {
          continue;
        }
        const LayerSource source = cachedOrFile(layer, true);
        const ImageLayerSettingsPtr settings = layers->layerSettingsFor(id, foregroundId);
        if (!settings) continue;
        const OvImage8Ptr image = marginImage(marginSize, d->pixelFormat);
        OutputWriteBack::Placement placement;
        const bool fitted = fitLayerForOutput(project, layer, fg, bg, width, height,
                                              [&](const ImageLayer& l) { return context.sizeOf(l); }, placement);
        if (fitted) context.learned.placements.push_back(placement);
        const OvImage8Ptr src = source.imagesByLevel.value(0);
        if (!src) return kMtRenderOutOfMemory;
        const QSize srcSize(src->width(), src->height());
        const QTransform t = fitted ? outputLayerTransform(srcSize, marginSize, canvasSize, placedList(placement))
                                    : outputLayerTransform(srcSize, marginSize, canvasSize, settings->transformList());
        applyTransformStage(src, image, t, true);
        compositor.clear();
        check(compositor.addLayerImage(image.get(), 1.0, kAlphaModeLayer));
        check(compositor.process());
      }
    }

    if (const ForegroundImageLayerSettingsPtr settings = layers->foregroundSettings(foregroundId)) {
      runCompositeItems(project, work.get(), unsigned(width), unsigned(height), settings->compositeList(), tables, kFull,
                        outputRect, 1.0, true);
    }

    const auto overlay = layers->overlayLayer();
    if (overlay && overlay->isEnabled() && validateLayerImage(*overlay) == 0) {
      compositor.clear();
      const LayerSource source = cachedOrFile(overlay, true);
      const ImageLayerSettingsPtr settings = layers->layerSettingsFor(overlay->id(), foregroundId);
      if (settings) {
        const OvImage8Ptr image = marginImage(marginSize, d->pixelFormat);
        OutputWriteBack::Placement placement;
        const bool fitted = fitOverlayForOutput(project, fg, bg, width, height,
                                                [&](const ImageLayer& l) { return context.sizeOf(l); }, placement);
        if (fitted) context.learned.placements.push_back(placement);
        const OvImage8Ptr src = source.imagesByLevel.value(0);
        if (!src) return kMtRenderOutOfMemory;
        const QSize srcSize(src->width(), src->height());
        const QTransform t = fitted ? outputLayerTransform(srcSize, marginSize, canvasSize, placedList(placement))
                                    : outputLayerTransform(srcSize, marginSize, canvasSize, settings->transformList());
        applyTransformStage(src, image, t, true);
        check(compositor.addLayerImage(image.get(), 1.0, kAlphaModeLayer));
        check(compositor.process());
      }
    }

    renderTextItems(project, workImage, kOutputMargin, foregroundId);
    out = croppedCopy(workImage, kOutputMargin, width, height);
    if (writeBack) *writeBack = context.learned;
    return kMtSuccess;
  } catch (const ChainFailure& failure) {
    return failure.code;
  } catch (const std::exception& e) {
    return orv::image::errorCodeFromException(e, orv::image::kOvRuntimeError) == orv::image::kOvOutOfMemory
               ? kMtRenderOutOfMemory
               : kMtOutputRenderFailed;
  }
}

}  // namespace mtr::app
