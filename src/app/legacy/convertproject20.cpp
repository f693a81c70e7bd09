// Format 2.0 knew one background and one overlay image, kept settings per
// image kind ("foregroundImageSettings", "backgroundImageSettings",
// "overlayImageSettings") and counted the foreground's transparency, the
// silhouette, the shadow, the light wrap and the depth of field among the
// composites.

#include <memory>

#include "app/files/storedpaths.h"
#include "app/items/backgrounddepthoffieldfilteritem.h"
#include "app/items/spillsuppressionkeyitem.h"
#include "app/items/transparencyfilteritem.h"
#include "app/legacy/legacyconversion.h"
#include "app/legacy/legacyitems.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/foregroundimagelayerlist.h"
#include "app/project/imagelayerlist.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"

namespace mtr::app {

namespace {

// Keys, filters and the background's depth of field all draw on this list, not only the
// composites. A missing list gives a null element, in which each later lookup finds nothing.
QDomElement compositesOf(const QDomNode& settings) { return settings.firstChildElement(QStringLiteral("compositeList")); }

// The depth of field's "source": 0 (or none) the background, 1 the picture.
int depthOfFieldSource(const QDomElement& element) { return legacyInt(element, "source"); }

// The keys come from two places: the key list proper, and the composite list for the light spill.
// The spill suppression is set field by field instead of through the shared reader of the later
// formats.
void readKeys20(const QDomNode& settings, KeyList& target) {
  const QDomElement list = settings.firstChildElement(QStringLiteral("keyList"));
  copyLegacyElements<KeyList>(list, target,
                              {
                                  {"yuvBlurKeyItem", readLegacyYuvBlurKeyItem, kAlways},
                                  {"autoColorDifferenceKeyItem", readLegacyAutoColorDifferenceKeyItem, kAlways},
                                  {"cropKeyItem", readLegacyCropKeyItem, kAlways},
                              });
  // The new project has this key but 2.0 did not, so it is switched off explicitly and not left at
  // its default.
  disableLegacyAutoChromaKeyItem(target);
  const QDomElement spill = list.firstChildElement(QStringLiteral("spillSuppressionKeyItem"));
  // The cast gives null both when the list has no such item and when the item is of another class;
  // either way the spill values are skipped.
  if (const auto item = std::dynamic_pointer_cast<SpillSuppressionKeyItem>(
          legacyItemOfType(target, kSpillSuppressionKeyItem))) {
    // No apply method then: spill was always suppressed before the masks.
    readLegacyItemFlags(*item, spill);
    // There is no test for a missing element here: the numbers then read as 0 and are written over
    // the item's defaults.
    item->setSpillType(legacyInt(spill, "spillType"));
    item->setTransparency(legacyDouble(spill, "transparency"));
    item->setRedStrength(legacyDouble(spill, "redStrength"));
    item->setGreenStrength(legacyDouble(spill, "greenStrength"));
    item->setBlueStrength(legacyDouble(spill, "blueStrength"));
    item->setAdvancedBias(legacyDouble(spill, "advancedBias"));
  }
  readLegacyLightSpillKeyItem(compositesOf(settings).firstChildElement(QStringLiteral("lightSpillCompositeItem")),
                              target);
}

// Used for photos and for the background. It gathers one filter list from three sources: the
// flatten composite for transparency, the old filter list, and the composites that later became
// filters.
void readFilters20(const QDomNode& settings, FilterList& target) {
  sortLegacyFilters(settings, target);
  const QDomElement composites = compositesOf(settings);
  const QDomElement flatten = composites.firstChildElement(QStringLiteral("flattenCompositeItem"));
  // Without a flatten element the item keeps the transparency of the new project. Reading on
  // regardless would set it to 0.
  if (!flatten.isNull()) {
    if (const auto item =
            std::dynamic_pointer_cast<TransparencyFilterItem>(legacyItemOfType(target, kTransparencyFilterItem))) {
      readLegacyItemFlags(*item, flatten);
      item->setTransparency(legacyDouble(flatten, "foregroundTransparency"));
    }
  }
  const QDomElement filters = settings.firstChildElement(QStringLiteral("filterList"));
  readLegacyToneFilters(filters, target);
  copyLegacyElements<FilterList>(filters, target,
                                 {
                                     {"hueShiftFilterItem", readLegacyHueShiftFilterItem, kIfPresent},
                                     {"sharpenFilterItem", readLegacySharpenFilterItem, kIfPresent},
                                     {"blurFilterItem", readLegacyBlurFilterItem, kAlways},
                                 });
  // The elements carry 2.0's composite names, but their contents go through the same readers as
  // the later filter elements. The target is the filter list, although the source is the composite
  // list.
  copyLegacyElements<FilterList>(composites, target,
                                 {
                                     {"silhouetteCompositeItem", readLegacySilhouetteFilterItem, kIfPresent},
                                     {"shadowCastCompositeItem", readLegacyShadowCastFilterItem, kIfPresent},
                                 });
}

// Takes what stays a composite in the new project. The depth of field is held out of the table
// because it depends on its source.
void readComposites20(const QDomNode& settings, CompositeList& target) {
  const QDomElement composites = compositesOf(settings);
  const QDomElement depth = composites.firstChildElement(QStringLiteral("depthOfFieldCompositeItem"));
  // Only source 1 belongs here. Source 0 is picked up by readBackgroundDepthOfField20, so one
  // element never ends up in both places; any other number is read by neither.
  if (!depth.isNull() && depthOfFieldSource(depth) == 1) readLegacyDepthOfFieldCompositeItem(depth, target);
  copyLegacyElements<CompositeList>(composites, target,
                                    {
                                        {"softFocusCompositeItem", readLegacySoftFocusCompositeItem, kIfPresent},
                                        {"vignetteCompositeItem", readLegacyVignetteCompositeItem, kAlways},
                                        {"tintCompositeItem", readLegacyTintCompositeItem, kAlways},
                                    });
}

// The counterpart of the depth of field in readComposites20: the same element becomes a filter of
// the background layer when it was applied to the background.
void readBackgroundDepthOfField20(const QDomNode& settings, FilterList& target) {
  const QDomElement depth = compositesOf(settings).firstChildElement(QStringLiteral("depthOfFieldCompositeItem"));
  // The null test cannot be left to the source test. A missing element also yields source 0, and
  // its empty values would then be written into the filter.
  if (depth.isNull() || depthOfFieldSource(depth) != 0) return;
  const auto item = std::dynamic_pointer_cast<BackgroundDepthOfFieldFilterItem>(
      legacyItemOfType(target, kBackgroundDepthOfFieldFilterItem));
  if (!item) return;
  readLegacyItemFlags(*item, depth);
  item->setType(legacyInt(depth, "type"));
  item->setAngle(legacyDouble(depth, "angle"));
  // Read as unsigned, so a negative number in the file becomes 0.
  item->setBlur(legacyUnsigned(depth, "blur"));
  item->setSpread(legacyDouble(depth, "spread"));
  item->setRange(legacyDouble(depth, "range"));
  item->setTransparency(legacyDouble(depth, "transparency"));
  item->setPosition(legacyPoint(depth, "origin"));
}

// Fills the settings of one unique photo or the shared ones. `old` is a "foregroundImageSettings"
// element in both cases and may be null.
void readForegroundSettings20(const QDomNode& old, ForegroundImageLayerSettings& settings) {
  readKeys20(old, settings.keyList());
  readFilters20(old, settings.filterList());
  readComposites20(old, settings.compositeList());
  readLegacyTransforms(old, settings.transformList());
  readLegacyMasks(old, settings.maskList());
  readLegacyTexts(old, settings.textList());
}

// The background's settings as `foreground` sees them; the transforms and
// filters of `background`, the depth of field of `foregroundSettings`.
void readBackgroundSettings20(LayerManager& layers, const QUuid& foreground, const QDomNode& background,
                              const QDomNode& foregroundSettings) {
  // The background layer exists only if the file had a "backgroundImage", so the layer is looked
  // up before its settings are requested.
  const QUuid backgroundId = layers.imageLayerList()->backgroundId();
  if (!layers.imageLayer(backgroundId)) return;
  const ImageLayerSettingsPtr settings = layers.layerSettingsFor(backgroundId, foreground);
  if (!settings) return;
  readFilters20(background, settings->filterList());
  readLegacyTransforms(background, settings->transformList());
  // The depth of field comes from the photo's block, because 2.0 stored it there even when it
  // blurred the background. It goes into the filter list that readFilters20 has just sorted and
  // filled.
  readBackgroundDepthOfField20(foregroundSettings, settings->filterList());
}

// Of the overlay's settings only the transforms are carried over. Nothing happens if the project
// has no overlay layer.
void readOverlaySettings20(LayerManager& layers, const QUuid& foreground, const QDomNode& overlay) {
  const QUuid overlayId = layers.imageLayerList()->overlayId();
  if (!layers.imageLayer(overlayId)) return;
  if (const ImageLayerSettingsPtr settings = layers.layerSettingsFor(overlayId, foreground))
    readLegacyTransforms(overlay, settings->transformList());
}

// Reads one photo and, if it is unique, its own view of background and overlay too. The background
// layer must be in place before the first call, or the photo gets no background of its own.
void readForeground20(const QDomElement& old, const LegacyDocument& document, int& uniqueCount) {
  LayerManager& layers = document.layers;
  // The id is freshly made, not read from the file, so later lookups must use layer->id().
  auto layer = std::make_shared<ForegroundImageLayer>(QUuid::createUuid());
  if (layers.addForegroundLayer(layer) != kMtSuccess) return;
  layer->setEnabled(legacyFlagAttribute(old, "enabled", true));
  layer->setViewed(legacyFlagAttribute(old, "viewed", false));
  layer->setBatched(legacyFlagAttribute(old, "batched", false));
  layer->setExported(legacyFlagAttribute(old, "exported", false));
  const bool unique = legacyFlagAttribute(old, "unique", false);
  // Counted and checked before the flag is set; a file over the limit leaves by exception at this
  // point.
  if (unique) checkLegacyPhotoCount(layers, 0, ++uniqueCount);
  layer->setUnique(unique);
  layer->setName(storableText(legacyString(old, "filename")));
  layer->setPath(document.imagePath(legacyString(old, "path")));
  // Other photos rely on the shared settings, which fill20 reads after the last photo.
  if (!unique) return;

  const QUuid id = layer->id();
  const QDomElement foreground = old.firstChildElement(QStringLiteral("foregroundImageSettings"));
  const QUuid backgroundId = layers.imageLayerList()->backgroundId();
  // The file has a single background, so a unique photo can only have that one. Without a
  // background layer the photo's id is left unset.
  if (layers.imageLayer(backgroundId)) layer->setUniqueBackgroundId(backgroundId);
  // The photo's foreground block goes along as the last argument, as the source of the
  // background's depth of field.
  readBackgroundSettings20(layers, id, old.firstChildElement(QStringLiteral("backgroundImageSettings")), foreground);
  readOverlaySettings20(layers, id, old.firstChildElement(QStringLiteral("overlayImageSettings")));
  if (const ForegroundImageLayerSettingsPtr own = layers.foregroundSettings(id))
    readForegroundSettings20(foreground, *own);
}

// Builds the whole project from a 2.0 document. Background and overlay come first, then the
// photos, then the shared settings. The photo limits also depend on how many image layers exist by
// then.
void fill20(LegacyDocument& document) {
  LayerManager& layers = document.layers;
  ImageLayerList& imageLayers = *layers.imageLayerList();
  // No current photo is read: the photos get new ids during the conversion, so an id from the file
  // could not match one of them.
  readLegacyRootValues(document, false);
  // With false, the canvas works out its preset type from its own values instead of reading it
  // from the file.
  readLegacyCanvas(document, false);
  LegacyExportFields exportFields;
  exportFields.pathAndPanels = true;
  readLegacyExportSettings(document, exportFields);

  const QDomElement background = document.root.firstChildElement(QStringLiteral("backgroundImage"));
  if (!background.isNull()) {
    // The layer takes the id the list reserves for the background, which lets the settings readers
    // find it again through backgroundId().
    auto layer = std::make_shared<ImageLayer>(kBackgroundLayer, imageLayers.backgroundId());
    layers.addImageLayer(layer);
    const bool enabled = legacyFlagAttribute(background, "enabled", true);
    // One flag from the file serves twice, for the global background and for the layer itself, so
    // both start in the same state.
    imageLayers.setGlobalBackgroundId(imageLayers.backgroundId());
    imageLayers.setGlobalBackgroundEnabled(enabled);
    layer->setEnabled(enabled);
    layer->setName(storableText(legacyString(background, "filename")));
    layer->setPath(document.imagePath(legacyString(background, "path")));
  }
  const QDomElement overlayImage = document.root.firstChildElement(QStringLiteral("overlayImage"));
  // The overlay is not created here. The project's own overlay layer is filled in, and it keeps
  // its defaults if the file has no overlay image.
  if (const ImageLayerPtr overlay = layers.overlayLayer(); overlay && !overlayImage.isNull()) {
    overlay->setName(storableText(legacyString(overlayImage, "filename")));
    overlay->setPath(document.imagePath(legacyString(overlayImage, "path")));
    overlay->setEnabled(legacyFlagAttribute(overlayImage, "enabled", true));
  }

  const QDomElement list = document.root.firstChildElement(QStringLiteral("foregroundImageList"));
  layers.foregroundLayerList()->setEnabled(legacyFlagAttribute(list, "enabled", true));
  int uniqueCount = 0;
  int count = 0;
  // The element count needs no limit of its own, as checkLegacyPhotoCount throws before the
  // surplus photo is read.
  forEachLegacyChild(list, "foregroundImage", kNoLegacyLimit, [&](const QDomElement& old) {
    checkLegacyPhotoCount(layers, ++count, 0);
    readForeground20(old, document, uniqueCount);
  });
  readLegacyHotFolderAndSorting(document, list);

  // After the photos: a unique photo starts from the default project's
  // settings, not from the old shared ones, and its own blocks follow.
  const QDomElement defaults = list.firstChildElement(QStringLiteral("defaultImageSettings"));
  const QDomElement foreground = defaults.firstChildElement(QStringLiteral("foregroundImageSettings"));
  if (const ForegroundImageLayerSettingsPtr shared = layers.foregroundSettings(QUuid()))
    readForegroundSettings20(foreground, *shared);
  // The null id addresses the shared view of the background. The same foreground block that filled
  // the shared photo settings supplies the depth of field.
  readBackgroundSettings20(layers, QUuid(), defaults.firstChildElement(QStringLiteral("backgroundImageSettings")),
                           foreground);
  readOverlaySettings20(layers, QUuid(), defaults.firstChildElement(QStringLiteral("overlayImageSettings")));
}

}  // namespace

// Paths are not rewritten in the document beforehand; relative ones are resolved one by one
// through imagePath.
QString convertProject20(const QString& path) { return convertLegacyProject(path, false, fill20); }

}  // namespace mtr::app
