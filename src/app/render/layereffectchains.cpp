/*
 * Turns a layer's key, filter and composite items into image-library chains and runs them on pixel
 * buffers. Each run puts the active items' renderers on a keyer or processor in list order, calls
 * process once the chain is complete, and maps the library's result to the application's codes.
 * Depth of field and spill suppression take their parameters from the items here and add their
 * renderer directly. The foreground layer holds the shared eye list and detected key colour:
 * prepareRedEyes has to update the eyes before syncRedEyeItemEyes copies them into the item, and
 * both come before the chain that corrects them.
 */
#include "app/render/layereffectchains.h"

#include <QDebug>
#include <QPointF>

#include <algorithm>
#include <cmath>
#include <exception>
#include <new>
#include <vector>

#include "app/items/autochromakeyitem.h"
#include "app/items/autocolordifferencekeyitem.h"
#include "app/items/backgrounddepthoffieldfilteritem.h"
#include "app/items/compositelist.h"
#include "app/items/depthoffieldcompositeitem.h"
#include "app/items/filterlist.h"
#include "app/items/keylist.h"
#include "app/items/redeyekeyitem.h"
#include "app/items/spillsuppressionkeyitem.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/imagelayer.h"
#include "app/project/layermanager.h"
#include "app/render/imageoperations.h"
#include "app/render/layergeometry.h"
#include "imaging/core/chaindata.h"
#include "imaging/core/imagelayout.h"
#include "imaging/core/ovimagekeyer.h"
#include "imaging/core/ovimageprocessor.h"
#include "imaging/keyers/eyedetection.h"
#include "imaging/keyers/manualeyerefinement.h"
#include "imaging/keyers/spillsuppressor.h"

namespace mtr::app {

using orv::image::OvImage8;
using orv::image::OvImageKeyer;
using orv::image::OvImageProcessor;

namespace {

// Backdrops as the colour-difference keyer and the photo's detection name them.
constexpr int kGreenBackdrop = 1;
constexpr int kBlueBackdrop = 2;
constexpr RgbTriple kGreenKey{0, 255, 0};
constexpr RgbTriple kBlueKey{0, 0, 255};
// The spill type that simulates a YUV despill.
constexpr int kSimulatedSpillType = 3;

// Takes the pointer, not the item: a null entry counts as inactive, so loops over the lists can
// pass entries unchecked.
template <class Item>
bool isActive(const Item& item) {
  return item && item->isRenderable() && item->isEnabled();
}

// The chain's result in the application's numbering.
int chainResult(int processResult) {
  // Success and out of memory keep a code of their own; every other library failure becomes 36, so
  // the library's exact code is lost past this point.
  if (processResult == orv::image::kOvSuccess) return kMtSuccess;
  if (processResult == orv::image::kOvOutOfMemory) return kMtRenderOutOfMemory;
  return kMtRenderChainFailed;
}

// The checks every chain makes before anything runs. A missing source is
// checked before its pixel type is read.
int checkSource(const std::shared_ptr<OvImage8>& source) {
  if (!source) return kMtRenderNoSource;
  // Asked before the size, so an empty image of another pixel type gives 55 and not 32.
  if (source->pixelType() != orv::image::kPixelType8) return kMtRenderUnsupportedPixelType;
  if (source->width() == 0 && source->height() == 0) return kMtRenderNoSource;
  return kMtSuccess;
}

// A composite target the caller keeps: the chain must not free it.
std::shared_ptr<OvImage8> borrowed(OvImage8* image) { return std::shared_ptr<OvImage8>(image, [](OvImage8*) {}); }

// Depth-of-field values shared by the background filter and the composite item.
struct DepthOfFieldValues {
  int type;
  // A fraction of the canvas size measured from the canvas origin, not pixels: x 0.25 on a canvas
  // 1000 wide lies 250 to the right at scale 1.
  QPointF origin;
  double angle;
  // The radius before scaling; drawDepthOfField scales, truncates and clamps it.
  int blur;
  double spread;
  double range;
  double transparency;
};

// Works for both item classes because they offer getters of the same names. The values fill the
// struct by position, so their order here must follow the order of its fields.
template <class Item>
DepthOfFieldValues depthOfFieldValues(const Item& item) {
  return {item.type(), item.position(), item.angle(), item.blur(), item.spread(), item.range(), item.transparency()};
}

// Finds the focus point in target pixels, scales the lengths and runs a chain of one renderer in
// place on the target. A null target draws nothing.
void drawDepthOfField(const DepthOfFieldValues& v, OvImage8* target, unsigned canvasWidth, unsigned canvasHeight,
                      const std::shared_ptr<Project>& project, double sizeScale, const QRect& bounds,
                      const orv::image::BlendTable* tables, orv::image::OvDownsampleFactor level,
                      bool fullResolution) {
  if (target == nullptr) return;
  const double s = orv::image::downsampleScale(level);
  // The longer canvas side at this level's scale; it is multiplied by sizeScale once more when it
  // is handed to the renderer.
  const double reach = s * double(std::max(canvasWidth, canvasHeight));
  QTransform placement;
  if (fullResolution) {
    // Canvas coordinates have their origin at the working image's centre.
    placement.translate(double(target->width()) * 0.5, double(target->height()) * 0.5);
  } else {
    // The preview has no fixed centre to start from, so the project's canvas view supplies the
    // placement for this level.
    projectCanvasTransform(project, placement, level);
  }
  // With full resolution, s of 1, and canvas and target both 1000 by 800, an origin of (0.25,
  // -0.25) becomes (250, -200), then (750, 200) after the shift by (500, 400). The focus below is
  // then (750, -200).
  const QPointF mapped = placement.map(QPointF(double(canvasWidth) * v.origin.x() * s,
                                               double(canvasHeight) * v.origin.y() * s));
  // The depth-of-field renderer measures its vertical axis upwards.
  const QPointF focus(mapped.x(), -mapped.y());
  // At full resolution the blur keeps the item's own value, while reach and the renderer still
  // receive sizeScale in both modes.
  const double blurScale = fullResolution ? 1.0 : sizeScale;
  // The fraction is dropped towards zero: a blur of 15 at scale 0.5 is 7.5 and gives radius 7. The
  // limit is applied while the value is still a double, since converting one outside the range of
  // int is undefined.
  const int radius = orv::image::clampToInt(std::trunc(double(v.blur) * blurScale), -orv::image::ChainData::kMaxLength,
                                            orv::image::ChainData::kMaxLength);
  // Source and destination are the same image, so the result replaces the target's pixels. The
  // pointer owns nothing, so the target must outlive the processor.
  const std::shared_ptr<OvImage8> image = borrowed(target);
  OvImageProcessor processor(image, image, tables, level);
  processor.addDepthOfField(v.type, focus, v.angle, radius, v.spread, v.range, v.transparency, reach * sizeScale,
                            bounds, sizeScale);
  // The result is dropped, which is why both callers report success after drawing.
  processor.process();
}

// Gives an iterator, equal to the list's end when there is no such item; compare it before reading
// through it. Whether the item found is active is left to the caller.
template <class List>
auto firstOfType(const List& list, int type) {
  return findItemByType(list.begin(), list.end(), type, false);
}

// The settings record the spill-suppression item's own apply builds, with
// the key colour the render pipeline decided on.
orv::image::SpillSuppressionSettings spillSettings(const SpillSuppressionKeyItem& item, const RgbTriple& keyColor) {
  orv::image::SpillSuppressionSettings settings;
  // Index 0 is red, 1 green and 2 blue, the same order as simulateColor below.
  settings.keyColor[0] = keyColor.red;
  settings.keyColor[1] = keyColor.green;
  settings.keyColor[2] = keyColor.blue;
  settings.spillType = item.spillType();
  settings.transparency = item.transparency();
  settings.redStrength = item.redStrength();
  settings.greenStrength = item.greenStrength();
  settings.blueStrength = item.blueStrength();
  settings.advancedBias = item.advancedBias();
  settings.simulateView = item.simulateView();
  settings.simulateAmount = item.simulateAmount();
  settings.simulateHueRange = item.simulateHueRange();
  settings.simulateBalance = item.simulateBalance();
  settings.simulateHueBalance = item.simulateHueBalance();
  settings.simulateLuminance = item.simulateLuminance();
  const RgbTriple simulate = item.simulateColor();
  settings.simulateColor[0] = simulate.red;
  settings.simulateColor[1] = simulate.green;
  settings.simulateColor[2] = simulate.blue;
  return settings;
}

}  // namespace

namespace {

// The key stage's renderers: every active key item but spill suppression
// and light wrap, which run at stages of their own.
void addKeyItems(OvImageKeyer& keyer, const KeyList& keys, double sizeScale) {
  // List order is chain order. Both keyChainSignature and runKeyChain build through this loop; if
  // they skipped different items, their signatures could no longer be compared.
  for (const KeyItemPtr& item : keys) {
    if (!isActive(item)) continue;
    const int type = item->itemType();
    if (type == kSpillSuppressionKeyItem || type == kLightSpillKeyItem) continue;
    item->apply(keyer, sizeScale);
  }
}

}  // namespace

std::string keyChainSignature(const KeyList& keys, double sizeScale, orv::image::OvDownsampleFactor level) {
  // Adding renderers reads none of the chain's images; this chain never runs.
  OvImageKeyer keyer(nullptr, nullptr, nullptr, level);
  addKeyItems(keyer, keys, sizeScale);
  return keyer.signature();
}

// Builds the chain first and decides afterwards: the signature exists only once the items have
// added their renderers, and comparing it may make the run unnecessary.
int runKeyChain(std::shared_ptr<OvImage8> source, std::shared_ptr<OvImage8> destination, const KeyList& keys,
                const orv::image::BlendTable* tables, double sizeScale, orv::image::OvDownsampleFactor level,
                std::string* chain, const std::atomic<bool>* stop) {
  if (const int checked = checkSource(source); checked != kMtSuccess) return checked;
  OvImageKeyer keyer(source, destination, tables, level);
  // Only the pointer is handed over, so the flag has to live until process returns.
  keyer.setStop(stop);
  addKeyItems(keyer, keys, sizeScale);
  std::string signature;
  if (chain) {
    signature = keyer.signature();
    // An empty string means the destination's content is unknown, so it is not taken as a match
    // even if this chain's signature were empty too.
    if (!chain->empty() && *chain == signature) return kMtSuccess;
    // Cleared before any pixel is written. If process fails or throws, the caller is left with
    // "unknown" and not with an old signature that would let the next call skip keying a
    // half-written destination.
    chain->clear();
  }
  // Counted by what the chain holds: an item may add nothing (a blur of
  // radius 0, a refused value), and an empty chain writes nothing.
  if (keyer.rendererCount() > 0) {
    const int result = chainResult(keyer.process());
    if (chain && result == kMtSuccess) *chain = std::move(signature);
    return result;
  }
  // The copy's own code is not passed on; a layout mismatch shows only in the signature staying
  // empty.
  copyImage(source, destination);
  // A destination of another layout keeps its pixels: not this key.
  if (chain && isSameImageLayout(*source, *destination)) *chain = std::move(signature);
  return kMtSuccess;
}

namespace {

// Transparency, shadow cast and background depth of field are the
// composite's to draw.
bool takesPartInFilterChain(const FilterItemPtr& item) {
  // filterChainRuns and runFilterChain both ask this one test, so they agree on when there is
  // nothing to filter. A new type drawn by the composite has to be excluded here.
  if (!isActive(item)) return false;
  const int type = item->itemType();
  return type != kTransparencyFilterItem && type != kShadowCastFilterItem &&
         type != kBackgroundDepthOfFieldFilterItem;
}

}  // namespace

// Stops at the first item that takes part; an empty list gives false.
bool filterChainRuns(const FilterList& filters) {
  return std::any_of(filters.begin(), filters.end(), takesPartInFilterChain);
}

int runFilterChain(std::shared_ptr<OvImage8> source, std::shared_ptr<OvImage8> destination,
                   const FilterList& filters, const orv::image::BlendTable* tables, double sizeScale,
                   const QSize& workingSize, orv::image::OvDownsampleFactor level) {
  if (const int checked = checkSource(source); checked != kMtSuccess) return checked;
  OvImageProcessor processor(source, destination, tables, level);
  int counted = 0;
  for (const FilterItemPtr& item : filters) {
    if (!takesPartInFilterChain(item)) continue;
    item->apply(processor, sizeScale, workingSize);
    ++counted;
  }
  if (counted > 0) return chainResult(processor.process());
  // With no filter to run, the picture still has to reach the destination, because the next stage
  // reads it from there.
  copyImage(source, destination);
  return kMtSuccess;
}

int runCompositeItems(const std::shared_ptr<Project>& project, OvImage8* target, unsigned canvasWidth,
                      unsigned canvasHeight, const CompositeList& composites, const orv::image::BlendTable* tables,
                      orv::image::OvDownsampleFactor level, const QRect& bounds, double sizeScale,
                      bool fullResolution) {
  for (const CompositeItemPtr& item : composites) {
    if (!isActive(item)) continue;
    if (item->itemType() == kDepthOfFieldCompositeItem) {
      // Depth of field needs the canvas size and the project to place its focus, which the general
      // apply below does not receive. An entry of this type that is not of the class casts to
      // null, which runDepthOfField passes over. Its code is always success, so it is not checked.
      runDepthOfField(std::dynamic_pointer_cast<DepthOfFieldCompositeItem>(item), target, canvasWidth, canvasHeight,
                      project, sizeScale, bounds, tables, level, fullResolution);
      continue;
    }
    const std::shared_ptr<OvImage8> image = borrowed(target);
    OvImageProcessor processor(image, image, tables, level);
    item->apply(processor, bounds, sizeScale);
    // Nothing is rolled back: when the third item fails, the target keeps what the first two drew.
    if (const int result = chainResult(processor.process()); result != kMtSuccess) return result;
  }
  return kMtSuccess;
}

int runRedEyeOnlyChain(std::shared_ptr<OvImage8> source, std::shared_ptr<OvImage8> keyed,
                       std::shared_ptr<OvImage8> destination, const KeyList& keys,
                       const orv::image::BlendTable* tables, double sizeScale, const QTransform& t,
                       orv::image::OvDownsampleFactor level) {
  if (const int checked = checkSource(source); checked != kMtSuccess) return checked;
  // Only the full level gets the high-quality transform; reduced levels use the other setting.
  const bool highQuality = level == orv::image::OvDownsampleFull;
  OvImageKeyer keyer(source, keyed, tables, level);
  int counted = 0;
  for (const KeyItemPtr& item : keys) {
    // The null test has to come first here, because itemType is read before isActive makes its own
    // check.
    if (item && item->itemType() == kRedEyeKeyItem && isActive(item)) {
      item->apply(keyer, sizeScale);
      ++counted;
    }
  }
  if (counted > 0) {
    // A failed correction returns before the transform, so the destination is not written.
    if (const int result = chainResult(keyer.process()); result != kMtSuccess) return result;
    applyTransformStage(keyed, destination, t, highQuality);
  } else {
    // Nothing was written to keyed on this path, so the transform has to read the source itself.
    applyTransformStage(source, destination, t, highQuality);
  }
  return kMtSuccess;
}

int runBackgroundDepthOfField(const std::shared_ptr<BackgroundDepthOfFieldFilterItem>& item, OvImage8* target,
                              unsigned canvasWidth, unsigned canvasHeight, const std::shared_ptr<Project>& project,
                              double sizeScale, const QRect& bounds, const orv::image::BlendTable* tables,
                              orv::image::OvDownsampleFactor level, bool fullResolution) {
  // Tested apart from isActive, which would treat a missing item like one switched off and return
  // success.
  if (!item) return kMtNoCompositeItem;
  if (!isActive(item)) return kMtSuccess;
  drawDepthOfField(depthOfFieldValues(*item), target, canvasWidth, canvasHeight, project, sizeScale, bounds, tables,
                   level, fullResolution);
  return kMtSuccess;
}

int runDepthOfField(const std::shared_ptr<DepthOfFieldCompositeItem>& item, OvImage8* target, unsigned canvasWidth,
                    unsigned canvasHeight, const std::shared_ptr<Project>& project, double sizeScale,
                    const QRect& bounds, const orv::image::BlendTable* tables, orv::image::OvDownsampleFactor level,
                    bool fullResolution) {
  // A null item counts as inactive and gives success, unlike the background form;
  // runCompositeItems relies on this after its cast.
  if (!isActive(item)) return kMtSuccess;
  drawDepthOfField(depthOfFieldValues(*item), target, canvasWidth, canvasHeight, project, sizeScale, bounds, tables,
                   level, fullResolution);
  return kMtSuccess;
}

void prepareRedEyes(const std::shared_ptr<ForegroundImageLayer>& foreground, const std::shared_ptr<OvImage8>& image,
                    const QString& cascadeFolder) {
  if (!foreground) return;
  const ForegroundImageLayerSettingsPtr settings = foreground->settings();
  if (!settings) return;
  const KeyList& keys = settings->keyList();
  const auto found = firstOfType(keys, kRedEyeKeyItem);
  // Only the first red-eye item decides: when it is switched off, a later active one is not looked
  // at.
  if (found == keys.end() || !isActive(*found)) return;
  const auto* redEye = dynamic_cast<const RedEyeKeyItem*>(found->get());
  if (redEye == nullptr) return;
  try {
    if (!redEye->isAutoDetect()) {
      const std::vector<EyeRegion>& current = foreground->eyes();
      // A negative radius marks a point that is not measured yet. Radii of 12 and -1 lead to a
      // refinement, radii of 12 and 8 end the call.
      const bool hasUnmeasured =
          std::any_of(current.begin(), current.end(), [](const EyeRegion& eye) { return eye.radius < 0.0; });
      if (!hasUnmeasured) return;
      // Refinement works on a copy that is stored only once it is complete, so an exception leaves
      // the foreground's list as it was.
      std::vector<EyeRegion> eyes = current;
      orv::image::refineManualEyes(image, eyes);
      foreground->setEyes(eyes);
    } else if (!foreground->hasDetection()) {
      std::vector<EyeRegion> eyes;
      // The folder is converted to the system's local 8-bit encoding, since the detector takes a
      // narrow string.
      orv::image::detectEyes(image, eyes, cascadeFolder.toLocal8Bit().toStdString());
      // Stored even when no eye was found, which replaces an earlier list with an empty one.
      foreground->setEyes(eyes);
    }
  } catch (const std::exception& e) {
    // The photo then renders without correction; detection is tried again on
    // the next render instead of leaving an exception in the paint path.
    qDebug() << "Red-eye preparation failed:" << e.what();
  }
}

void syncRedEyeItemEyes(const QUuid& foregroundId, const std::shared_ptr<LayerManager>& layers) {
  if (!layers) return;
  const std::shared_ptr<ForegroundImageLayer> foreground = layers->foregroundLayer(foregroundId);
  if (!foreground) return;
  const ForegroundImageLayerSettingsPtr settings = foreground->settings();
  if (!settings) return;
  const KeyList& keys = settings->keyList();
  const auto found = firstOfType(keys, kRedEyeKeyItem);
  if (found == keys.end()) return;
  // Replaces the item's whole list, so eyes it held that the foreground lacks are gone. Called
  // before prepareRedEyes, it would copy the list from before that update.
  if (auto* redEye = dynamic_cast<RedEyeKeyItem*>(found->get())) redEye->eyes() = foreground->eyes();
}

void syncAutoKeyColor(const QUuid& foregroundId, const std::shared_ptr<LayerManager>& layers) {
  if (!layers) return;
  const std::shared_ptr<ForegroundImageLayer> foreground = layers->foregroundLayer(foregroundId);
  if (!foreground) return;
  const ForegroundImageLayerSettingsPtr settings = foreground->settings();
  if (!settings) return;
  const KeyList& keys = settings->keyList();
  const auto found = firstOfType(keys, kAutoChromaKeyItem);
  if (found == keys.end()) return;
  // runSpillSuppression uses the item's automatic colour while the item is in automatic mode, so a
  // newly detected colour has to be copied here first to count there.
  if (auto* chroma = dynamic_cast<AutoChromaKeyItem*>(found->get())) chroma->setAutoKeyColor(foreground->detectedKeyColor());
}

int spillSuppressionApplyMethod(const KeyList& keys) {
  const auto found = firstOfType(keys, kSpillSuppressionKeyItem);
  if (found == keys.end()) return 0;
  const auto* item = dynamic_cast<const SpillSuppressionKeyItem*>(found->get());
  // An entry of this type that is not of the expected class gives 0, the same as no entry.
  return item ? item->applyMethod() : 0;
}

// Settles the key colour from the weakest source to the strongest, each later step overwriting the
// one before. A photo detected as blue with an enabled difference keyer set to green gives green;
// an enabled chroma key with its own colour (10, 200, 30) then replaces that.
int runSpillSuppression(const std::shared_ptr<ImageLayer>& layer, std::shared_ptr<OvImage8> image,
                        const KeyList& keys, const orv::image::BlendTable* tables) {
  // Green is the fallback: a missing layer, or a detected backdrop other than blue, starts from
  // it.
  RgbTriple color = (layer && layer->detectedBackdrop() == kBlueBackdrop) ? kBlueKey : kGreenKey;

  const auto difference = firstOfType(keys, kAutoColorDifferenceKeyItem);
  const auto* differenceItem =
      difference != keys.end() ? dynamic_cast<const AutoColorDifferenceKeyItem*>(difference->get()) : nullptr;
  // Only the enabled switch counts for the two keyers here; isRenderable is not asked, unlike in
  // isActive.
  if (differenceItem && differenceItem->isEnabled()) {
    // A value that is neither green nor blue leaves the detected colour standing.
    const int backdrop = differenceItem->keyColor();
    if (backdrop == kGreenBackdrop) color = kGreenKey;
    if (backdrop == kBlueBackdrop) color = kBlueKey;
  }

  const auto chroma = firstOfType(keys, kAutoChromaKeyItem);
  const auto* chromaItem = chroma != keys.end() ? dynamic_cast<const AutoChromaKeyItem*>(chroma->get()) : nullptr;
  if (chromaItem && chromaItem->isEnabled()) {
    color = chromaItem->isAutoKey() ? chromaItem->autoKeyColor() : chromaItem->keyColor();
  }

  const auto spill = firstOfType(keys, kSpillSuppressionKeyItem);
  // Reported before the image is looked at, so a list without the item gives 20 even when the
  // image is missing too.
  if (spill == keys.end()) return kMtNoKeyItem;
  const auto* spillItem = dynamic_cast<const SpillSuppressionKeyItem*>(spill->get());
  // An inactive item, an entry of another class or a missing image all leave the pixels alone and
  // count as success.
  if (spillItem == nullptr || !isActive(*spill) || !image) return kMtSuccess;
  OvImageKeyer keyer(image, image, tables, orv::image::OvDownsampleFull);
  keyer.addSpillSuppressor(spillSettings(*spillItem, color));
  keyer.process();
  return kMtSuccess;
}

bool spillSuppressionKeepsClearPixels(const std::shared_ptr<ImageLayer>& layer, const KeyList& keys,
                                      const orv::image::BlendTable* tables) {
  const auto spill = firstOfType(keys, kSpillSuppressionKeyItem);
  // Without an active item no pixel is touched, so clear pixels stay clear.
  if (spill == keys.end() || !isActive(*spill)) return true;
  const auto* item = dynamic_cast<const SpillSuppressionKeyItem*>(spill->get());
  // The simulated despill looks at a pixel's neighbours.
  if (item == nullptr || item->spillType() == kSimulatedSpillType) return false;
  // The settings come from the project and may be anything: the suppressor
  // itself is asked, on a row long enough for its wide and its narrow steps
  // on every worker.
  constexpr int kProbePixels = 64;
  try {
    const auto probe = std::make_shared<orv::image::OvImage8>(kProbePixels, 1, orv::image::kFormatBGRA, true);
    // Runs the real function so that the probe gets the same key colour and settings as the
    // picture would. Its code is not needed: only the pixels answer the question.
    runSpillSuppression(layer, probe, keys, tables);
    const unsigned char* bytes = probe->data();
    // The row is 64 pixels of 4 bytes, 256 bytes in all, and a single non-zero byte among them
    // gives false.
    return std::all_of(bytes, bytes + probe->byteSize(), [](unsigned char b) { return b == 0; });
  } catch (const std::exception&) {
    // When the probe cannot be made or run, the answer is the cautious one: the caller may not
    // assume that suppressing before the layout gives the same picture.
    return false;
  }
}

}  // namespace mtr::app
