// Formats 4.0, 5.0 and the standard and lite 6.0: projects that already had
// a layer list, per-layer settings and foreground photos with settings of
// their own. They differ in which elements each edition wrote, so one reader
// serves them all, told apart by format and edition.

#include <QFileInfo>

#include <memory>
#include <stdexcept>

#include "app/files/storedpaths.h"
#include "app/legacy/legacyconversion.h"
#include "app/legacy/legacyitems.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/foregroundimagelayerlist.h"
#include "app/project/imagelayerlist.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"

namespace mtr::app {

namespace {

// The pair of version and edition that the readers below consult. Each predicate answers which
// group of elements an old file is expected to hold, so a rule that changes for one edition should
// change here and not in the tables. Several predicates overlap: 5.0 Pro satisfies v5(), pro5(),
// allForegrounds() and sharedComposites() together.
struct Format {
  int version;
  int edition;

  bool v4() const { return version == 4; }
  bool v5() const { return version == 5; }
  bool v6() const { return version == 6; }
  bool pro5() const { return v5() && edition == kLegacy50Pro; }
  bool standard6() const { return v6() && edition == kLegacy60Standard; }
  // The lite editions of 5.0 and 6.0 knew only a few keys and filters.
  bool lite() const { return !v4() && edition == kLegacy50Lite; }
  // Every photo's flags, own settings and own background were kept by 4.0
  // and the Pro 5.0 only; the other editions held a single photo.
  bool allForegrounds() const { return v4() || pro5(); }
  // Composites, masks and texts of the shared settings.
  bool sharedComposites() const { return v4() || (v5() && !lite()) || standard6(); }
};

// Turns a yes or no about the format into a table entry. It can give only IfPresent or Never;
// entries that must be handled for each format name kAlways themselves.
LegacyCopy when(bool copied) { return copied ? LegacyCopy::IfPresent : LegacyCopy::Never; }

// Fills the key list in two ways: the table covers the keys whose readers need nothing but their
// element, while the auto chroma and spill suppression keys follow by hand because their readers
// also depend on the format. With lite() true, `full` is Never, so the table leaves only the color
// difference, crop and light spill keys active.
void readKeys(const QDomNode& settings, KeyList& target, const Format& format) {
  const QDomElement list = settings.firstChildElement(QStringLiteral("keyList"));
  const LegacyCopy full = format.lite() ? LegacyCopy::Never : kAlways;
  copyLegacyElements<KeyList>(list, target,
                              {
                                  {"redEyeKeyItem", readLegacyRedEyeKeyItem, when(format.standard6())},
                                  {"yuvBlurKeyItem", readLegacyYuvBlurKeyItem, full},
                                  {"autoColorDifferenceKeyItem", readLegacyAutoColorDifferenceKeyItem, kAlways},
                                  {"erodeKeyItem", readLegacyErodeKeyItem, full},
                                  {"alphaSuperContrastKeyItem", readLegacyAlphaSuperContrastKeyItem, full},
                                  {"alphaBlurKeyItem", readLegacyAlphaBlurKeyItem, full},
                                  {"cropKeyItem", readLegacyCropKeyItem, kAlways},
                                  {"lightSpillKeyItem", readLegacyLightSpillKeyItem, kAlways},
                              });
  // The auto chroma keyer came with 5.0, and the lite editions never had it.
  if (format.v4() || format.lite()) {
    disableLegacyAutoChromaKeyItem(target);
  } else {
    // Reached by the editions of 5.0 and 6.0 that are not lite, so the last argument tells just
    // these two versions apart: false for 5.0, true for 6.0. The element may be null when the file
    // has none; the reader is called all the same.
    readLegacyAutoChromaKeyItem(list.firstChildElement(QStringLiteral("autoChromaKeyItem")), target, format.v6());
  }
  // The spill element is handed over for every format. Only the flag differs, under the same
  // condition as the auto chroma keyer above: false for 4.0 and the lite editions, true for the
  // rest.
  readLegacySpillSuppressionKeyItem(list.firstChildElement(QStringLiteral("spillSuppressionKeyItem")), target,
                                    !format.v4() && !format.lite());
}

// Serves photos, shared settings and background layers alike, so a change to the table reaches all
// three. The list is sorted from the whole settings node before values are copied into it.
void readFilters(const QDomNode& settings, FilterList& target, const Format& format) {
  sortLegacyFilters(settings, target);
  const QDomElement list = settings.firstChildElement(QStringLiteral("filterList"));
  // Two overlapping groups steer the table. 5.0 standard has `automatic` but not `full`, so it
  // gets the three auto filters and the silhouette, yet no hue shift, sharpen or diffuse. 4.0 is
  // the reverse: `full` without `automatic`, which gives it those three and the silhouette but no
  // auto filters. 5.0 Pro has both.
  const bool automatic = (format.v5() && !format.lite()) || format.standard6();
  const bool full = format.v4() || format.pro5();
  readLegacyToneFilters(list, target);
  copyLegacyElements<FilterList>(
      list, target,
      {
          {"transparencyFilterItem", readLegacyTransparencyFilterItem, kIfPresent},
          {"whiteBalanceFilterItem", readLegacyWhiteBalanceFilterItem, when(format.pro5())},
          {"autoLevelsFilterItem", readLegacyAutoLevelsFilterItem, when(automatic)},
          {"autoContrastFilterItem", readLegacyAutoContrastFilterItem, when(automatic)},
          {"autoColorFilterItem", readLegacyAutoColorFilterItem, when(automatic)},
          {"hueShiftFilterItem", readLegacyHueShiftFilterItem, when(full || format.standard6())},
          {"sharpenFilterItem", readLegacySharpenFilterItem, when(full)},
          {"blurFilterItem", readLegacyBlurFilterItem, kAlways},
          {"bilateralBlurFilterItem", readLegacyBilateralBlurFilterItem, when(format.pro5())},
          {"defocusFilterItem", readLegacyDefocusFilterItem, when(full || format.standard6())},
          {"diffuseFilterItem", readLegacyDiffuseFilterItem, when(full)},
          {"silhouetteFilterItem", readLegacySilhouetteFilterItem, when(full || automatic)},
          {"shadowCastFilterItem", readLegacyShadowCastFilterItem, when(full)},
      });
}

// Runs only when the caller asked for composites, so of the 6.0 editions just the standard one
// gets here. 5.0 standard arrives with `extra` as Never and therefore takes the vignette and the
// tint alone, while 6.0 standard adds the bleach bypass to these two.
void readComposites(const QDomNode& settings, CompositeList& target, const Format& format) {
  sortLegacyComposites(settings, target);
  const QDomElement list = settings.firstChildElement(QStringLiteral("compositeList"));
  const LegacyCopy extra = when(format.v4() || format.pro5());
  copyLegacyElements<CompositeList>(
      list, target,
      {
          {"threeStripColorCompositeItem", readLegacyThreeStripColorCompositeItem, extra},
          {"bleachBypassCompositeItem", readLegacyBleachBypassCompositeItem, format.v6() ? kAlways : extra},
          {"depthOfFieldCompositeItem", readLegacyDepthOfFieldCompositeItem, extra},
          {"softFocusCompositeItem", readLegacySoftFocusCompositeItem, extra},
          {"vignetteCompositeItem", readLegacyVignetteCompositeItem, kAlways},
          {"tintCompositeItem", readLegacyTintCompositeItem, kAlways},
      });
}

// A "foregroundLayerSettings" element into a photo's or the shared settings.
void readForegroundSettings(const QDomNode& old, ForegroundImageLayerSettings& settings, const Format& format,
                            bool withComposites) {
  // A missing "foregroundLayerSettings" arrives as a null node. Looking up children of a null node
  // gives null elements again, so the readers below need no check of their own here.
  readLegacyTransforms(old, settings.transformList());
  readKeys(old, settings.keyList(), format);
  readFilters(old, settings.filterList(), format);
  // Without composites the target's composite, mask and text lists stay exactly as the new project
  // set them up; nothing is cleared.
  if (!withComposites) return;
  readComposites(old, settings.compositeList(), format);
  readLegacyMasks(old, settings.maskList());
  readLegacyTexts(old, settings.textList());
}

// The "layerSetting" children of `parent`'s "layerSettings", as `foreground`
// sees the layers (the null id: the shared settings). Returns the last
// background named, for a photo that takes it as its own background.
QUuid readLayerSettings(const QDomNode& parent, LayerManager& layers, const QUuid& foreground, const Format& format) {
  // Stays null when no setting belongs to a background layer, and the caller must test for that
  // before using it.
  QUuid background;
  forEachLegacyChild(parent.firstChildElement(QStringLiteral("layerSettings")), "layerSetting", kNoLegacyLimit,
                     [&](const QDomElement& old) {
                       // Settings point to their layer by id, so the image layers have to be in
                       // the manager before this runs. An element whose layer is unknown, or for
                       // which the manager has no settings, is skipped without an error.
                       const QUuid parentId = legacyId(old, "parentId");
                       const ImageLayerPtr layer = layers.imageLayer(parentId);
                       const ImageLayerSettingsPtr settings =
                           layer ? layers.layerSettingsFor(parentId, foreground) : nullptr;
                       if (!settings) return;
                       // The type of the layer in the new project decides what is read, not
                       // anything in the element. A background takes transforms and filters, an
                       // overlay or plain image only transforms, and another type nothing.
                       switch (layer->type()) {
                         case kBackgroundLayer:
                           // Set only after layer and settings were both found, so a returned id
                           // names a layer that exists. With two backgrounds in the list the later
                           // one wins.
                           background = parentId;
                           readLegacyTransforms(old, settings->transformList());
                           readFilters(old, settings->filterList(), format);
                           break;
                         case kOverlayLayer:
                         case kPlainImageLayer:
                           readLegacyTransforms(old, settings->transformList());
                           break;
                         default:
                           break;
                       }
                     });
  return background;
}

// An old layer that the default project does not have.
void readImageLayer(const QDomElement& old, const QUuid& id, const LegacyDocument& document, const Format& format) {
  // Called back from the layer list reader for an id that the new project's list does not know.
  // The layer must be given its type and id before it is added; name, path and resolution follow
  // once the manager has accepted it.
  LayerManager& layers = document.layers;
  const bool enabled = legacyFlagAttribute(old, "enabled", true);
  // Not const, because a background without a name gets one from its path below. baseName() stops
  // at the first dot, so "beach.v2.jpg" becomes "beach".
  QString name = legacyString(old, "name");
  const QString path = legacyString(old, "path");
  ImageLayerList& list = *layers.imageLayerList();
  std::shared_ptr<ImageLayer> layer;
  if (format.pro5()) {
    // Only 5.0 Pro has its type taken from the file. For the others the id decides: the list's
    // background id makes a background, any other id a plain image.
    layer = std::make_shared<ImageLayer>(legacyInt(old, "type"), id);
  } else if (id == list.backgroundId()) {
    // These editions kept a background element also when none was chosen.
    if (path.isEmpty()) return;
    layer = std::make_shared<ImageLayer>(kBackgroundLayer, id);
    // Of a path written on Windows too.
    if (name.isEmpty()) name = QFileInfo(nativePathFromFile(path)).baseName();
    // A background with a path also becomes the global one. Its enabled state is passed on for 4.0
    // only; for the other editions the state was already read from the "globalBackground" element
    // and must not be overwritten here.
    list.setGlobalBackgroundId(list.backgroundId());
    if (format.v4()) list.setGlobalBackgroundEnabled(enabled);
  } else {
    layer = std::make_shared<ImageLayer>(kPlainImageLayer, id);
  }
  // A type no image layer can have makes the project unreadable, as the
  // current reader finds such a layer unreadable; other refusals (an id used
  // twice) leave the first layer.
  if (layers.addImageLayer(layer) == kMtInvalidLayerType)
    throw std::runtime_error("The project holds a layer of an unknown type");
  layer->setEnabled(enabled);
  layer->setName(storableText(name));
  // Relative paths are resolved against the folder of the old file, since the converted project is
  // written to the temporary folder.
  layer->setPath(document.imagePath(path));
  layer->setDpiX(legacyInt(old, "dpiX"));
  layer->setDpiY(legacyInt(old, "dpiY"));
  layer->setThumbnailFilename(legacyString(old, "thumbnail"));
}

// Reads one photo. The layer is registered first, because the settings looked up by its id further
// down belong to the manager. `uniqueCount` is shared by all calls of one conversion and so must
// not be reset here.
void readForeground(const QDomElement& old, const LegacyDocument& document, const Format& format, int& uniqueCount) {
  LayerManager& layers = document.layers;
  const QUuid id = legacyId(old, "id");
  auto layer = std::make_shared<ForegroundImageLayer>(id);
  // A second photo with an id already taken is dropped with all it holds:
  // its values would otherwise land in the first photo's settings.
  if (layers.addForegroundLayer(layer) != kMtSuccess) return;
  layer->setEnabled(legacyFlagAttribute(old, "enabled", true));
  if (format.allForegrounds()) {
    // 4.0 is left out here and gets its background id at the end, from the layer settings.
    if (format.pro5()) layer->setUniqueBackgroundId(legacyId(old, "uniqueBackgroundId"));
    layer->setViewed(legacyFlagAttribute(old, "viewed", false));
    layer->setBatched(legacyFlagAttribute(old, "batched", false));
    const bool unique = legacyFlagAttribute(old, "unique", false);
    // The count goes up and is checked before the photo is marked unique, so exceeding the limit
    // ends the conversion first. The zero leaves the limit on all photos to the caller, which has
    // tested it already.
    if (unique) checkLegacyPhotoCount(layers, 0, ++uniqueCount);
    layer->setUnique(unique);
    layer->setExported(legacyFlagAttribute(old, "exported", false));
  }
  layer->setName(storableText(legacyString(old, "name")));
  layer->setPath(document.imagePath(legacyString(old, "path")));
  layer->setDpiX(legacyInt(old, "dpiX"));
  layer->setDpiY(legacyInt(old, "dpiY"));
  layer->setThumbnailFilename(legacyString(old, "thumbnail"));

  if (format.standard6()) {
    // More than kMaxLegacyEyes entries abort the whole conversion with an exception. A coordinate
    // missing from an entry is read as 0.
    std::vector<EyeRegion> eyes;
    forEachLegacyChild(old.firstChildElement(QStringLiteral("eyeDetection")), "eye", kMaxLegacyEyes,
                       [&eyes](const QDomElement& eye) {
                         eyes.push_back(EyeRegion{legacyDouble(eye, "originX"), legacyDouble(eye, "originY"),
                                                  legacyDouble(eye, "radius")});
                       });
    // Without stored eyes the layer is not touched, so an absent detection is not turned into an
    // empty one.
    if (!eyes.empty()) layer->setEyes(eyes);
  }

  // A photo that is not unique uses the shared settings and is finished here. Only 4.0 and 5.0 Pro
  // go on.
  if (!format.allForegrounds() || !layer->isUnique()) return;
  const ForegroundImageLayerSettingsPtr own = layers.foregroundSettings(id);
  if (own) {
    const QDomElement settings = old.firstChildElement(QStringLiteral("foregroundLayerSettings"));
    // Composites, masks and texts are always asked for, as both formats that get this far kept
    // them for each unique photo.
    readForegroundSettings(settings, *own, format, true);
  }
  // The "layerSettings" are looked up in the photo's own element, and the photo's id selects its
  // own view of each layer.
  const QUuid background = readLayerSettings(old, layers, id, format);
  // 4.0 stored no background id of its own: the background whose settings
  // the photo has is its background.
  if (format.v4() && !background.isNull()) layer->setUniqueBackgroundId(background);
}

// Gives the shared conversion a fill step for one format. The order inside matters: layers come
// before photos, because photo settings refer to layers by id and the photo limits grow with the
// number of layers. Paths are resolved beforehand for 6.0 only. Capturing `format` by reference is
// sound because the fill step runs before convertLegacyProject returns.
QString convertLayered(const QString& path, const Format format) {
  return convertLegacyProject(path, format.v6(), [&format](LegacyDocument& document) {
    LayerManager& layers = document.layers;
    readLegacyRootValues(document, true);
    readLegacyCanvas(document, format.v6());
    // Each flag opens a group of elements. 5.0 Pro reads compression, path and panels; 4.0 only
    // path and panels; 6.0 standard compression, profile and metadata. A closed group keeps the
    // new project's values.
    LegacyExportFields exportFields;
    exportFields.compression = !format.v4();
    exportFields.pathAndPanels = format.allForegrounds();
    exportFields.profileAndMetadata = format.standard6();
    readLegacyExportSettings(document, exportFields);

    // The global background's enabled state has one source per format: the background layer's own
    // flag for 4.0, the "globalBackground" element for the others. The two flags are opposites so
    // that neither source overwrites the other.
    LegacyLayerListFields layerFields;
    layerFields.globalBackgroundEnabled = !format.v4();
    layerFields.globalBackgroundId = format.pro5();
    layerFields.backgroundLayerEnablesGlobal = format.v4();
    readLegacyLayerList(document, layerFields, [&](const QDomElement& old, const QUuid& id, LayerManager&) {
      readImageLayer(old, id, document, format);
    });

    const QDomElement list = document.root.firstChildElement(QStringLiteral("foregroundImageLayerList"));
    layers.foregroundLayerList()->setEnabled(legacyFlagAttribute(list, "enabled", true));
    int uniqueCount = 0;
    int count = 0;
    // Written as a plain loop because it has to stop early for editions with a single photo, which
    // forEachLegacyChild cannot do.
    for (QDomElement old = list.firstChildElement(QStringLiteral("foregroundImageLayer")); !old.isNull();
         old = old.nextSiblingElement(QStringLiteral("foregroundImageLayer"))) {
      // Further photos are ignored, not treated as an error: with three elements in such a file,
      // the first is read and the loop ends at the second.
      if (!format.allForegrounds() && count == 1) break;
      // Checked before the photo is created, so a file with too many photos fails before the
      // surplus one is built.
      checkLegacyPhotoCount(layers, ++count, 0);
      readForeground(old, document, format, uniqueCount);
    }
    if (format.allForegrounds()) readLegacyHotFolderAndSorting(document, list);

    const QDomElement defaults = list.firstChildElement(QStringLiteral("defaultImageSettings"));
    // The null id stands for the settings shared by all photos. They are filled after the photo
    // loop, so nothing from the old shared block is there while the photos' own settings are being
    // read.
    if (const ForegroundImageLayerSettingsPtr shared = layers.foregroundSettings(QUuid())) {
      readForegroundSettings(defaults.firstChildElement(QStringLiteral("foregroundLayerSettings")), *shared, format,
                             format.sharedComposites());
    }
    // The returned background id is dropped on purpose: there is no photo here that could take it
    // as its own.
    readLayerSettings(defaults, layers, QUuid(), format);
  });
}

}  // namespace

// One entry point for each edition, differing only in the pair that steers the reader. A new
// edition needs its pair here and a look at every predicate of Format.
QString convertProject40(const QString& path) { return convertLayered(path, {4, kLegacy40Edition}); }
QString convertProject50Pro(const QString& path) { return convertLayered(path, {5, kLegacy50Pro}); }
QString convertProject50(const QString& path) { return convertLayered(path, {5, kLegacy50Standard}); }
QString convertProject50Lite(const QString& path) { return convertLayered(path, {5, kLegacy50Lite}); }
QString convertProject60(const QString& path) { return convertLayered(path, {6, kLegacy60Standard}); }
QString convertProject60Lite(const QString& path) { return convertLayered(path, {6, kLegacy60Lite}); }

}  // namespace mtr::app
