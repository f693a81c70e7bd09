/*
 * Carries the parameters of old filter, composite, key, transform, mask and text elements over
 * into the lists of a default project. Filters, composites, keys and transforms are not created
 * here: a reader looks up the item of its type that the target list already holds and changes it
 * in place, and without such an item it does nothing. Masks and texts are built anew from each old
 * element and appended. Values come through the lenient helpers, so a child missing from an old
 * element usually replaces the default with 0, false or an empty text; a few values keep the
 * default instead. Order is applied by separate sorting functions, which read the old sequence
 * from the settings element.
 */
#include "app/legacy/legacyitems.h"

#include "app/items/alphablurkeyitem.h"
#include "app/items/alphasupercontrastkeyitem.h"
#include "app/items/autochromakeyitem.h"
#include "app/items/autocolordifferencekeyitem.h"
#include "app/items/autocolorfilteritem.h"
#include "app/items/autocontrastfilteritem.h"
#include "app/items/autolevelsfilteritem.h"
#include "app/items/bilateralblurfilteritem.h"
#include "app/items/bleachbypasscompositeitem.h"
#include "app/items/blurfilteritem.h"
#include "app/items/brightnessfilteritem.h"
#include "app/items/colorbalancefilteritem.h"
#include "app/items/colortemperaturefilteritem.h"
#include "app/items/contrastfilteritem.h"
#include "app/items/cropkeyitem.h"
#include "app/items/defocusfilteritem.h"
#include "app/items/depthoffieldcompositeitem.h"
#include "app/items/diffusefilteritem.h"
#include "app/items/dualcontrolmaskhandle.h"
#include "app/items/erodekeyitem.h"
#include "app/items/fittransformitem.h"
#include "app/items/huecolorizefilteritem.h"
#include "app/items/hueshiftfilteritem.h"
#include "app/items/lightspillkeyitem.h"
#include "app/items/maskhandle.h"
#include "app/items/monocontrolmaskhandle.h"
#include "app/items/redeyekeyitem.h"
#include "app/items/saturationfilteritem.h"
#include "app/items/shadowcastfilteritem.h"
#include "app/items/sharpenfilteritem.h"
#include "app/items/silhouettefilteritem.h"
#include "app/items/softfocuscompositeitem.h"
#include "app/items/spillsuppressionkeyitem.h"
#include "app/items/supercontrastfilteritem.h"
#include "app/items/threestripcolorcompositeitem.h"
#include "app/items/tintcompositeitem.h"
#include "app/items/transformationtransformitem.h"
#include "app/items/transparencyfilteritem.h"
#include "app/items/vignettecompositeitem.h"
#include "app/items/whitebalancefilteritem.h"
#include "app/items/yuvblurkeyitem.h"
#include "app/legacy/legacyconversion.h"
#include "app/xml/projectxml.h"

namespace mtr::app {

namespace {

// Finds the item of `type` in the list, copies the element's flags into it
// and hands it to `body` for the parameters.
template <class Item, class List, class Body>
void copyItem(const QDomElement& element, List& target, int type, Body body) {
  // The target list has to hold the item beforehand, since none is added here. `found` stays in
  // scope to the end of the function because `item` is only a raw view of what it points to. A
  // null `item` covers both a list without this type and an item of another class; the old element
  // is then dropped without failing the conversion.
  const auto found = legacyItemOfType(target, type);
  auto* item = dynamic_cast<Item*>(found.get());
  if (!item) return;
  // The flags go in before the parameters. The item still has its default parameters when `body`
  // starts, which is what lets a reader pass the item's current value to legacyChoice as the
  // fallback.
  readLegacyItemFlags(*item, element);
  body(*item);
}

// A colour the image library takes as bytes: each attribute keeps its low
// eight bits, as the current reader does.
RgbTriple legacyRgbTriple(const QDomNode& parent, const char* name) {
  // An absent colour element gives a null element whose attributes all read as 0, so the result is
  // black.
  const QDomElement color = parent.firstChildElement(QLatin1String(name));
  const auto channel = [&color](const char* attribute) {
    // The value wraps instead of being limited: 300 becomes 44 and -1 becomes 255. legacyColor
    // would turn the same two values into 255 and 0, so the two helpers cannot be swapped without
    // changing converted colours.
    return uchar(unsigned(legacyIntAttribute(color, attribute, 0)) & 0xffu);
  };
  return RgbTriple{channel("red"), channel("green"), channel("blue")};
}

// Channel selections and detected key colours have no neutral 0: the
// current reader refuses a project holding one, so a value outside the set
// (an absent one too) leaves the default project's choice.
int legacyChoice(const QDomNode& parent, const char* name, int first, int last, int current) {
  // An absent element reads as 0 and must fall outside the range to count as absent, so `first`
  // has to be greater than 0. With a range of 3 to 5, a stored 4 is taken, while 0 or 7 gives back
  // `current`.
  const int value = legacyInt(parent, name);
  return value >= first && value <= last ? value : current;
}

// Both ends are accepted, so the valid selections are 3, 4 and 5. Widening the range to include 0
// would make an absent element look like a real choice.
constexpr int kFirstChannelSelection = 3;  // alpha only
constexpr int kLastChannelSelection = 5;   // all four channels

// `type` selects both the class to cast to and the item to look up, so the two always agree. One
// branch at most runs, and a type other than these three changes nothing.
void readThresholdAndBlend(const QDomElement& element, FilterList& target, int type) {
  // The three automatic filters share their parameters but no base class.
  const auto copy = [&element](auto& item) {
    // The generic lambda is compiled once for each item class, so a class used below needs setters
    // of exactly these two names. An absent threshold or blend value is written as 0 and does not
    // keep the default.
    item.setThreshold(legacyDouble(element, "threshold"));
    item.setBlendWithOriginal(legacyDouble(element, "blendWithOriginal"));
  };
  if (type == kAutoColorFilterItem) copyItem<AutoColorFilterItem>(element, target, type, copy);
  if (type == kAutoContrastFilterItem) copyItem<AutoContrastFilterItem>(element, target, type, copy);
  if (type == kAutoLevelsFilterItem) copyItem<AutoLevelsFilterItem>(element, target, type, copy);
}

}  // namespace

// A missing attribute counts as true, so an old item that says nothing about its state ends up
// enabled and collapsed, whatever the default project had. The parameters behave the other way
// round, where a missing child gives 0 or false.
void readLegacyItemFlags(AbstractRenderItem& item, const QDomElement& element) {
  item.setEnabled(legacyFlagAttribute(element, "enabled", true));
  item.setCollapsed(legacyFlagAttribute(element, "collapsed", true));
}

// ---- Filters ----

void readLegacyBrightnessFilterItem(const QDomElement& e, FilterList& target) {
  // The lambda can hold `e` by reference because copyItem calls it before returning and does not
  // store it. The readers below rely on the same thing.
  copyItem<BrightnessFilterItem>(e, target, kBrightnessFilterItem, [&e](BrightnessFilterItem& item) {
    item.setBrightness(legacyDouble(e, "brightness"));
    // The item's own selection is the fallback here, unlike the brightness above, which becomes 0
    // when its element is missing.
    item.setColorOrAlpha(
        legacyChoice(e, "colorOrAlpha", kFirstChannelSelection, kLastChannelSelection, item.colorOrAlpha()));
  });
}

void readLegacyContrastFilterItem(const QDomElement& e, FilterList& target) {
  copyItem<ContrastFilterItem>(e, target, kContrastFilterItem,
                               [&e](ContrastFilterItem& item) { item.setContrast(legacyDouble(e, "contrast")); });
}

void readLegacySaturationFilterItem(const QDomElement& e, FilterList& target) {
  copyItem<SaturationFilterItem>(e, target, kSaturationFilterItem, [&e](SaturationFilterItem& item) {
    item.setSaturation(legacyDouble(e, "saturation"));
  });
}

void readLegacySuperContrastFilterItem(const QDomElement& e, FilterList& target) {
  copyItem<SuperContrastFilterItem>(e, target, kSuperContrastFilterItem, [&e](SuperContrastFilterItem& item) {
    item.setBlackLevel(legacyDouble(e, "blackLevel"));
    item.setWhiteLevel(legacyDouble(e, "whiteLevel"));
    // Same rule as for brightness: only 3, 4 or 5 replaces the selection. The two levels are
    // copied independently, with no check of one against the other.
    item.setColorOrAlpha(
        legacyChoice(e, "colorOrAlpha", kFirstChannelSelection, kLastChannelSelection, item.colorOrAlpha()));
  });
}

void readLegacyColorTemperatureFilterItem(const QDomElement& e, FilterList& target) {
  copyItem<ColorTemperatureFilterItem>(e, target, kColorTemperatureFilterItem, [&e](ColorTemperatureFilterItem& item) {
    item.setTemperatureShift(legacyDouble(e, "temperatureShift"));
  });
}

void readLegacyColorBalanceFilterItem(const QDomElement& e, FilterList& target) {
  copyItem<ColorBalanceFilterItem>(e, target, kColorBalanceFilterItem, [&e](ColorBalanceFilterItem& item) {
    item.setRed(legacyDouble(e, "red"));
    item.setGreen(legacyDouble(e, "green"));
    item.setBlue(legacyDouble(e, "blue"));
  });
}

void readLegacyHueColorizeFilterItem(const QDomElement& e, FilterList& target) {
  copyItem<HueColorizeFilterItem>(e, target, kHueColorizeFilterItem, [&e](HueColorizeFilterItem& item) {
    item.setHue(legacyDouble(e, "hue"));
    item.setStrength(legacyDouble(e, "strength"));
  });
}

void readLegacyHueShiftFilterItem(const QDomElement& e, FilterList& target) {
  copyItem<HueShiftFilterItem>(e, target, kHueShiftFilterItem, [&e](HueShiftFilterItem& item) {
    item.setHue(legacyDouble(e, "hue"));
    item.setStrength(legacyDouble(e, "strength"));
  });
}

void readLegacyBlurFilterItem(const QDomElement& e, FilterList& target) {
  copyItem<BlurFilterItem>(e, target, kBlurFilterItem,
                           [&e](BlurFilterItem& item) { item.setBlur(legacyDouble(e, "blur")); });
}

void readLegacySharpenFilterItem(const QDomElement& e, FilterList& target) {
  copyItem<SharpenFilterItem>(e, target, kSharpenFilterItem, [&e](SharpenFilterItem& item) {
    // The blur is read as a whole number here, while the plain blur filter above reads an element
    // of the same name as a double. The helper follows the item being filled, not the element's
    // name.
    item.setBlur(legacyInt(e, "blur"));
    item.setSharpness(legacyDouble(e, "sharpness"));
    item.setThreshold(legacyDouble(e, "threshold"));
  });
}

void readLegacySilhouetteFilterItem(const QDomElement& e, FilterList& target) {
  // legacyColor gives an opaque colour with each channel limited to 0..255, so a stored 300
  // becomes 255. A missing colour element gives opaque black.
  copyItem<SilhouetteFilterItem>(e, target, kSilhouetteFilterItem,
                                 [&e](SilhouetteFilterItem& item) { item.setColor(legacyColor(e, "color")); });
}

void readLegacyShadowCastFilterItem(const QDomElement& e, FilterList& target) {
  copyItem<ShadowCastFilterItem>(e, target, kShadowCastFilterItem, [&e](ShadowCastFilterItem& item) {
    item.setShape(legacyInt(e, "shape"));
    // legacyUnsigned keeps the blur from going negative: a stored -5 becomes 0, and a number
    // beyond the int range becomes INT_MAX.
    item.setBlur(legacyUnsigned(e, "blur"));
    item.setTransparency(legacyDouble(e, "transparency"));
    item.setBlendMode(legacyInt(e, "blendMode"));
    item.setColor(legacyColor(e, "color"));
    // The corners are child elements of "shadowQuad", not of the filter element. If that element
    // is missing, `quad` is null, every coordinate reads as 0 and all four corners land on (0, 0).
    const QDomElement quad = e.firstChildElement(QStringLiteral("shadowQuad"));
    const auto corner = [&quad](const char* x, const char* y) {
      return QPointF(legacyDouble(quad, x), legacyDouble(quad, y));
    };
    // The corners run around the outline: top left, top right, bottom right, bottom left. The last
    // two are easily swapped, and passing bottom left before bottom right would make the sides of
    // the shadow cross.
    item.setShadowQuad(corner("topLeftX", "topLeftY"), corner("topRightX", "topRightY"),
                       corner("bottomRightX", "bottomRightY"), corner("bottomLeftX", "bottomLeftY"));
  });
}

void readLegacyDefocusFilterItem(const QDomElement& e, FilterList& target) {
  copyItem<DefocusFilterItem>(e, target, kDefocusFilterItem, [&e](DefocusFilterItem& item) {
    item.setBlur(legacyInt(e, "blur"));
    item.setBloom(legacyDouble(e, "bloom"));
  });
}

void readLegacyDiffuseFilterItem(const QDomElement& e, FilterList& target) {
  copyItem<DiffuseFilterItem>(e, target, kDiffuseFilterItem, [&e](DiffuseFilterItem& item) {
    item.setBlur(legacyInt(e, "blur"));
    item.setOpacity(legacyDouble(e, "opacity"));
  });
}

void readLegacyBilateralBlurFilterItem(const QDomElement& e, FilterList& target) {
  copyItem<BilateralBlurFilterItem>(e, target, kBilateralBlurFilterItem, [&e](BilateralBlurFilterItem& item) {
    item.setDirection(legacyInt(e, "direction"));
    item.setIterations(legacyInt(e, "iterations"));
    item.setBlur(legacyDouble(e, "blur"));
    item.setThreshold(legacyDouble(e, "threshold"));
  });
}

void readLegacyWhiteBalanceFilterItem(const QDomElement& e, FilterList& target) {
  copyItem<WhiteBalanceFilterItem>(e, target, kWhiteBalanceFilterItem, [&e](WhiteBalanceFilterItem& item) {
    item.setWhiteBalance(legacyColor(e, "whiteBalance"));
  });
}

// This and the next two readers differ only in the type they pass on, so a change to the shared
// parameters belongs in readThresholdAndBlend.
void readLegacyAutoColorFilterItem(const QDomElement& e, FilterList& target) {
  readThresholdAndBlend(e, target, kAutoColorFilterItem);
}

void readLegacyAutoContrastFilterItem(const QDomElement& e, FilterList& target) {
  readThresholdAndBlend(e, target, kAutoContrastFilterItem);
}

void readLegacyAutoLevelsFilterItem(const QDomElement& e, FilterList& target) {
  readThresholdAndBlend(e, target, kAutoLevelsFilterItem);
}

void readLegacyTransparencyFilterItem(const QDomElement& e, FilterList& target) {
  copyItem<TransparencyFilterItem>(e, target, kTransparencyFilterItem, [&e](TransparencyFilterItem& item) {
    item.setTransparency(legacyDouble(e, "transparency"));
  });
}

// ---- Composites ----

void readLegacyTintCompositeItem(const QDomElement& e, CompositeList& target) {
  copyItem<TintCompositeItem>(e, target, kTintCompositeItem, [&e](TintCompositeItem& item) {
    item.setType(legacyInt(e, "type"));
    item.setStrength(legacyDouble(e, "strength"));
  });
}

void readLegacyVignetteCompositeItem(const QDomElement& e, CompositeList& target) {
  copyItem<VignetteCompositeItem>(e, target, kVignetteCompositeItem, [&e](VignetteCompositeItem& item) {
    item.setColor(legacyColor(e, "color"));
    item.setType(legacyInt(e, "type"));
    item.setHorizontalStretch(legacyDouble(e, "horizontalStretch"));
    item.setVerticalStretch(legacyDouble(e, "verticalStretch"));
    item.setSoftness(legacyDouble(e, "softness"));
    item.setCurvature(legacyDouble(e, "curvature"));
    item.setOpacity(legacyDouble(e, "opacity"));
  });
}

void readLegacyDepthOfFieldCompositeItem(const QDomElement& e, CompositeList& target) {
  copyItem<DepthOfFieldCompositeItem>(e, target, kDepthOfFieldCompositeItem, [&e](DepthOfFieldCompositeItem& item) {
    item.setType(legacyInt(e, "type"));
    item.setAngle(legacyDouble(e, "angle"));
    // A negative blur becomes 0 here as well, while the neighbouring doubles are passed on with
    // their sign.
    item.setBlur(legacyUnsigned(e, "blur"));
    item.setSpread(legacyDouble(e, "spread"));
    item.setRange(legacyDouble(e, "range"));
    item.setTransparency(legacyDouble(e, "transparency"));
    // The item's position is stored under the name "origin", as an element with its own "x" and
    // "y" children. Looking for "position" would find nothing and give (0, 0).
    item.setPosition(legacyPoint(e, "origin"));
  });
}

void readLegacySoftFocusCompositeItem(const QDomElement& e, CompositeList& target) {
  copyItem<SoftFocusCompositeItem>(e, target, kSoftFocusCompositeItem, [&e](SoftFocusCompositeItem& item) {
    item.setBlendMode(legacyInt(e, "blendMode"));
    item.setBlur(legacyUnsigned(e, "blur"));
    item.setOpacity(legacyDouble(e, "opacity"));
  });
}

void readLegacyThreeStripColorCompositeItem(const QDomElement& e, CompositeList& target) {
  copyItem<ThreeStripColorCompositeItem>(e, target, kThreeStripColorCompositeItem,
                                         [&e](ThreeStripColorCompositeItem& item) {
                                           item.setRedStrength(legacyDouble(e, "redStrength"));
                                           item.setGreenStrength(legacyDouble(e, "greenStrength"));
                                           item.setBlueStrength(legacyDouble(e, "blueStrength"));
                                         });
}

void readLegacyBleachBypassCompositeItem(const QDomElement& e, CompositeList& target) {
  copyItem<BleachBypassCompositeItem>(e, target, kBleachBypassCompositeItem, [&e](BleachBypassCompositeItem& item) {
    item.setContrast(legacyDouble(e, "contrast"));
    item.setSaturation(legacyDouble(e, "saturation"));
    item.setStrength(legacyDouble(e, "strength"));
  });
}

// ---- Keys ----

void readLegacyYuvBlurKeyItem(const QDomElement& e, KeyList& target) {
  copyItem<YuvBlurKeyItem>(e, target, kYuvBlurKeyItem, [&e](YuvBlurKeyItem& item) {
    item.setBlur(legacyDouble(e, "blur"));
    item.setBlurType(legacyInt(e, "blurType"));
  });
}

void readLegacyAutoColorDifferenceKeyItem(const QDomElement& e, KeyList& target) {
  copyItem<AutoColorDifferenceKeyItem>(e, target, kAutoColorDifferenceKeyItem, [&e](AutoColorDifferenceKeyItem& item) {
    // The chosen key colour is read without a range check, so an absent element sets 0. The
    // detected colour further down cannot take 0 and therefore goes through legacyChoice: a stored
    // 2 is used, but 0 or 3 leaves the item's value alone.
    item.setKeyColor(legacyInt(e, "keyColor"));
    item.setKeyDetail(legacyDouble(e, "keyDetail"));
    item.setGreyDetail(legacyDouble(e, "greyDetail"));
    item.setGreyThreshold(legacyDouble(e, "greyThreshold"));
    // 1 green, 2 blue: what the keyer found, never "automatic".
    item.setAutoKeyColor(legacyChoice(e, "autoKeyColor", 1, 2, item.autoKeyColor()));
  });
}

void readLegacyCropKeyItem(const QDomElement& e, KeyList& target) {
  copyItem<CropKeyItem>(e, target, kCropKeyItem, [&e](CropKeyItem& item) {
    item.setLeft(legacyDouble(e, "left"));
    item.setRight(legacyDouble(e, "right"));
    item.setTop(legacyDouble(e, "top"));
    item.setBottom(legacyDouble(e, "bottom"));
  });
}

void readLegacyLightSpillKeyItem(const QDomElement& e, KeyList& target) {
  copyItem<LightSpillKeyItem>(e, target, kLightSpillKeyItem, [&e](LightSpillKeyItem& item) {
    item.setBlur(legacyDouble(e, "blur"));
    item.setBlendMode(legacyInt(e, "blendMode"));
  });
}

void readLegacyAlphaSuperContrastKeyItem(const QDomElement& e, KeyList& target) {
  copyItem<AlphaSuperContrastKeyItem>(e, target, kAlphaSuperContrastKeyItem, [&e](AlphaSuperContrastKeyItem& item) {
    item.setBlackLevel(legacyDouble(e, "blackLevel"));
    item.setWhiteLevel(legacyDouble(e, "whiteLevel"));
  });
}

void readLegacyAlphaBlurKeyItem(const QDomElement& e, KeyList& target) {
  copyItem<AlphaBlurKeyItem>(e, target, kAlphaBlurKeyItem,
                             [&e](AlphaBlurKeyItem& item) { item.setBlur(legacyDouble(e, "blur")); });
}

void readLegacyErodeKeyItem(const QDomElement& e, KeyList& target) {
  copyItem<ErodeKeyItem>(e, target, kErodeKeyItem, [&e](ErodeKeyItem& item) {
    item.setDirection(legacyInt(e, "direction"));
    item.setDistance(legacyInt(e, "distance"));
  });
}

void readLegacyRedEyeKeyItem(const QDomElement& e, KeyList& target) {
  copyItem<RedEyeKeyItem>(e, target, kRedEyeKeyItem,
                          [&e](RedEyeKeyItem& item) { item.setAutoDetect(legacyFlag(e, "autoDetect")); });
}

// `readAdaptiveColor` tells whether the caller's format is to have "isAdaptiveColor" read; all
// other parameters are copied either way.
void readLegacyAutoChromaKeyItem(const QDomElement& e, KeyList& target, bool readAdaptiveColor) {
  copyItem<AutoChromaKeyItem>(e, target, kAutoChromaKeyItem, [&](AutoChromaKeyItem& item) {
    item.setKeyView(legacyInt(e, "keyView"));
    // The key colour uses the wrapping byte conversion, not legacyColor, because the item takes an
    // RgbTriple.
    item.setKeyColor(legacyRgbTriple(e, "keyColor"));
    item.setAutoKey(legacyFlag(e, "isAutoKey"));
    // With `readAdaptiveColor` false the setting is switched off explicitly, even if the default
    // project has it on or the old element contains the flag. The simulation values of the spill
    // suppression reader are treated differently: they keep their defaults when not read.
    item.setAdaptiveColor(readAdaptiveColor && legacyFlag(e, "isAdaptiveColor"));
    item.setGain(legacyDouble(e, "gain"));
    item.setBalance(legacyDouble(e, "balance"));
    item.setHueBalance(legacyDouble(e, "hueBalance"));
    item.setClipBackground(legacyDouble(e, "clipBackground"));
    item.setClipForeground(legacyDouble(e, "clipForeground"));
    item.setClipRollback(legacyDouble(e, "clipRollback"));
    item.setGamma(legacyDouble(e, "gamma"));
    item.setErodeExpand(legacyDouble(e, "erodeExpand"));
    item.setSubtract(legacyDouble(e, "subtract"));
    item.setRecover(legacyDouble(e, "recover"));
  });
}

void readLegacySpillSuppressionKeyItem(const QDomElement& e, KeyList& target, bool readSimulation) {
  copyItem<SpillSuppressionKeyItem>(e, target, kSpillSuppressionKeyItem, [&](SpillSuppressionKeyItem& item) {
    item.setApplyMethod(legacyInt(e, "applyMethod"));
    item.setSpillType(legacyInt(e, "spillType"));
    item.setTransparency(legacyDouble(e, "transparency"));
    item.setRedStrength(legacyDouble(e, "redStrength"));
    item.setGreenStrength(legacyDouble(e, "greenStrength"));
    item.setBlueStrength(legacyDouble(e, "blueStrength"));
    item.setAdvancedBias(legacyDouble(e, "advancedBias"));
    // This leaves only the lambda, after the shared parameters have been copied. The simulation
    // values then stay as the default project has them; reading them regardless would replace them
    // with 0 and black wherever the old element lacks them.
    if (!readSimulation) return;
    item.setSimulateView(legacyInt(e, "simulateView"));
    item.setSimulateAmount(legacyDouble(e, "simulateAmount"));
    item.setSimulateHueRange(legacyDouble(e, "simulateHueRange"));
    item.setSimulateBalance(legacyDouble(e, "simulateBalance"));
    item.setSimulateHueBalance(legacyDouble(e, "simulateHueBalance"));
    item.setSimulateLuminance(legacyDouble(e, "simulateLuminance"));
    item.setSimulateColor(legacyRgbTriple(e, "simulateColor"));
  });
}

// Turns the default project's auto chroma key off and leaves it expanded. Its parameters are not
// touched, and a list without such an item is left unchanged. No cast to the concrete class is
// needed, since only the two common flags change.
void disableLegacyAutoChromaKeyItem(KeyList& target) {
  if (const auto item = legacyItemOfType(target, kAutoChromaKeyItem)) {
    item->setEnabled(false);
    item->setCollapsed(false);
  }
}

// Expects the "filterList" element itself, whereas the sorting functions below take its parent.
// Each row pairs an element name with the reader for it. Filters outside the table, such as blur
// or sharpen, are not handled by this call, so a format that has them needs further rows or calls
// of its own.
void readLegacyToneFilters(const QDomNode& filterList, FilterList& target) {
  copyLegacyElements<FilterList>(filterList, target,
                                 {
                                     {"brightnessFilterItem", readLegacyBrightnessFilterItem, kAlways},
                                     {"contrastFilterItem", readLegacyContrastFilterItem, kAlways},
                                     {"saturationFilterItem", readLegacySaturationFilterItem, kAlways},
                                     {"superContrastFilterItem", readLegacySuperContrastFilterItem, kAlways},
                                     {"colorTemperatureFilterItem", readLegacyColorTemperatureFilterItem, kAlways},
                                     {"colorBalanceFilterItem", readLegacyColorBalanceFilterItem, kAlways},
                                     {"hueColorizeFilterItem", readLegacyHueColorizeFilterItem, kAlways},
                                 });
}

// ---- Order ----

void sortLegacyFilters(const QDomNode& settings, FilterList& target) {
  // `settings` is the parent of "filterList"; passing the list itself would look for a second list
  // inside it. The order comes from the old document, not from the sequence in which the readers
  // were called, so the calls above can be made in any order.
  target.sortByTypeOrder(readLegacyFilterOrder(settings.firstChildElement(QStringLiteral("filterList"))));
}

void sortLegacyComposites(const QDomNode& settings, CompositeList& target) {
  // Works like the filter sort, but with the order read from "compositeList".
  target.sortByTypeOrder(readLegacyCompositeOrder(settings.firstChildElement(QStringLiteral("compositeList"))));
}

// ---- Transforms, masks, texts ----

void readLegacyTransforms(const QDomNode& settings, TransformList& target) {
  // The lookups can be chained without checks because a missing list is a null element that has no
  // children. The enabled and collapsed flags of both transform items are not read here, so they
  // stay as they are in the target.
  const QDomElement list = settings.firstChildElement(QStringLiteral("transformList"));
  const QDomElement old = list.firstChildElement(QStringLiteral("transformationTransformItem"));
  if (auto item = std::dynamic_pointer_cast<TransformationTransformItem>(
          legacyItemOfType(target, kTransformationTransformItem))) {
    item->setTranslateX(legacyDouble(old, "translateX"));
    item->setTranslateY(legacyDouble(old, "translateY"));
    item->setScaleX(legacyDouble(old, "scaleX"));
    item->setScaleY(legacyDouble(old, "scaleY"));
    item->setRotation(legacyDouble(old, "rotation"));
  }
  const QDomElement fit = list.firstChildElement(QStringLiteral("fitTransformItem"));
  // Without this return, a file that has no fit element would set the fit to 0. The default fit is
  // kept instead; only an element that is present but lacks its "fit" child gives 0.
  if (fit.isNull()) return;
  if (auto item = std::dynamic_pointer_cast<FitTransformItem>(legacyItemOfType(target, kFitTransformItem))) {
    item->setFit(legacyInt(fit, "fit"));
  }
}

namespace {

QPointF legacyPosition(const QDomNode& parent, const char* x, const char* y) {
  return QPointF(legacyFloat(parent, x), legacyFloat(parent, y));
}

MaskHandlePtr legacyHandle(const QDomElement& old) {
  const QPointF position = legacyPosition(old, "positionX", "positionY");
  // The stored type decides which control points are read: none for a corner, one for a mono
  // control, two for a dual control. A missing type reads as 0 and goes through the same switch. A
  // number matching none of the three cases gives a null handle.
  switch (legacyInt(old, "type")) {
    case AbstractMaskHandle::kCorner:
      return std::make_shared<MaskHandle>(position);
    case AbstractMaskHandle::kMonoControl:
      return std::make_shared<MonoControlMaskHandle>(
          position, legacyPosition(old, "controlPositionX", "controlPositionY"));
    case AbstractMaskHandle::kDualControl:
      return std::make_shared<DualControlMaskHandle>(
          position, legacyPosition(old, "leftControlPositionX", "leftControlPositionY"),
          legacyPosition(old, "rightControlPositionX", "rightControlPositionY"));
    default:
      return nullptr;
  }
}

// The counter behind the default names ("Mask #n", "Text #n"). The Masks and
// Text panels count from 1 again whenever they show an empty list, so a list
// that converts empty, like one whose file has no counter, keeps the count a
// new project's list starts at: a converted project opened and left alone
// then holds nothing the panels change, and leaving it asks for no save.
template <class List>
void readLegacyNameSuffix(const QDomElement& list, List& target) {
  // The count is taken from the target, so this has to run after the old entries have been added.
  // With three masks and a stored suffix of 7 the counter becomes 7; with no masks the same 7 is
  // ignored.
  if (target.count() == 0 || list.firstChildElement(QStringLiteral("nameSuffix")).isNull()) return;
  target.setNameSuffix(legacyUnsigned(list, "nameSuffix"));
}

}  // namespace

void readLegacyMasks(const QDomNode& settings, MaskList& target) {
  const QDomElement list = settings.firstChildElement(QStringLiteral("maskList"));
  // The mode is set even when the file has no masks, and becomes 0 if the list or the element is
  // missing.
  target.setCurrentMaskMode(legacyInt(list, "currentMaskMode"));
  bool first = true;
  // The limit is the room left in the target, worked out once before the first mask is added, so
  // masks already there count towards kMaxMasks. One mask too many fails the whole conversion
  // instead of being skipped.
  forEachLegacyChild(list, "mask", kMaxMasks - target.count(), [&](const QDomElement& old) {
    auto mask = std::make_shared<Mask>();
    // These four are attributes of the mask element, and each counts as true when missing,
    // including inverted and remove. The name and feather are child elements and fall back to an
    // empty text and 0.
    mask->setEnabled(legacyFlagAttribute(old, "isEnabled", true));
    mask->setClosed(legacyFlagAttribute(old, "isClosed", true));
    mask->setInverted(legacyFlagAttribute(old, "isInverted", true));
    mask->setRemove(legacyFlagAttribute(old, "isRemove", true));
    mask->setMaskName(legacyString(old, "maskName"));
    mask->setFeather(legacyInt(old, "feather"));
    // The handle limit applies to each mask separately, and exceeding it also ends the conversion
    // as a whole. Handles are added in document order, and a missing "handleList" simply gives a
    // mask without handles.
    forEachLegacyChild(old.firstChildElement(QStringLiteral("handleList")), "handle", kMaxMaskHandles,
                       [&mask](const QDomElement& handle) { mask->addHandle(legacyHandle(handle)); });
    // The mask joins the list only once its settings and handles are complete.
    target.addMask(mask);
    // What is stored is the mask's id, not its place in the list, despite the setter's name. The
    // first converted mask becomes the selected one, even if the target held masks before; with no
    // old masks the selection is left alone.
    if (first) target.setCurrentSelectedMaskIndex(mask->id());
    first = false;
  });
  // Has to come after the loop, because the counter is taken over only for a list that is not
  // empty.
  readLegacyNameSuffix(list, target);
}

void readLegacyTexts(const QDomNode& settings, TextList& target) {
  const QDomElement list = settings.firstChildElement(QStringLiteral("textList"));
  bool first = true;
  // As with the masks, texts already in the target reduce how many the old file may add, and going
  // over the limit fails the conversion.
  forEachLegacyChild(list, "textItem", kMaxTextItems - target.count(), [&](const QDomElement& old) {
    auto text = std::make_shared<TextItem>();
    // Only this flag is an attribute, and it counts as true when missing. Bold, italic and
    // underlined are child elements read with legacyFlag, so those are false when missing.
    text->setEnabled(legacyFlagAttribute(old, "isEnabled", true));
    text->setZoom(legacyDouble(old, "zoom"));
    text->setTextItemName(legacyString(old, "textItemName"));
    text->setUseOption(legacyInt(old, "useOption"));
    // The text is handed over as UTF-8 bytes, so a letter such as é takes two of them. The item
    // name and font name stay QStrings.
    text->setTextString(legacyString(old, "textString").toUtf8());
    text->setFontName(legacyString(old, "fontName"));
    text->setFontSize(legacyInt(old, "fontSize"));
    // The colour itself is always opaque; transparency comes only from the separate opacity value
    // below.
    text->setColor(legacyColor(old, "color"));
    text->setBold(legacyFlag(old, "isBold"));
    text->setItalic(legacyFlag(old, "isItalic"));
    text->setUnderlined(legacyFlag(old, "isUnderlined"));
    text->setAlignment(legacyInt(old, "alignment"));
    text->setOpacity(legacyDouble(old, "opacity"));
    text->setAngle(legacyDouble(old, "angle"));
    text->setPosition(legacyPosition(old, "positionX", "positionY"));
    target.addTextItem(text);
    // Selects the first converted text by its id, in the same way as for masks.
    if (first) target.setCurrentSelectedTextIndex(text->id());
    first = false;
  });
  // Runs after the texts are added, so that a list left empty keeps its starting count.
  readLegacyNameSuffix(list, target);
}

}  // namespace mtr::app
