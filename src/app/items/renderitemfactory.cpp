/*
 * Turns an XML tag into a new item in two steps: a tag table gives the type number, and a maker
 * table gives the function that constructs the class for that number. Each of the four families
 * has its own pair of tables, so a tag is known only within its family. The same tag tables are
 * read the other way to get the tag of a type. For example, "mirrorFilterItem" gives
 * kMirrorFilterItem, whose maker row constructs a MirrorFilterItem. Nothing here changes after the
 * tables are built, and the caller owns the item it receives.
 */
#include "app/items/renderitemfactory.h"


// Item classes the lists can make. A family adds its header here and one row
// to its maker table below.
#include "app/items/autocolorfilteritem.h"
#include "app/items/autocontrastfilteritem.h"
#include "app/items/autolevelsfilteritem.h"
#include "app/items/backgrounddepthoffieldfilteritem.h"
#include "app/items/bilateralblurfilteritem.h"
#include "app/items/blurfilteritem.h"
#include "app/items/brightnessfilteritem.h"
#include "app/items/colorbalancefilteritem.h"
#include "app/items/colortemperaturefilteritem.h"
#include "app/items/contrastfilteritem.h"
#include "app/items/defocusfilteritem.h"
#include "app/items/diffusefilteritem.h"
#include "app/items/halftonefilteritem.h"
#include "app/items/halftonecolorfilteritem.h"
#include "app/items/huecolorizefilteritem.h"
#include "app/items/hueshiftfilteritem.h"
#include "app/items/leavecolorfilteritem.h"
#include "app/items/mirrorfilteritem.h"
#include "app/items/saturationfilteritem.h"
#include "app/items/shadowcastfilteritem.h"
#include "app/items/sharpenfilteritem.h"
#include "app/items/silhouettefilteritem.h"
#include "app/items/supercontrastfilteritem.h"
#include "app/items/transparencyfilteritem.h"
#include "app/items/vibrancefilteritem.h"
#include "app/items/whitebalancefilteritem.h"
#include "app/items/fittransformitem.h"
#include "app/items/alphablurkeyitem.h"
#include "app/items/alphasupercontrastkeyitem.h"
#include "app/items/autochromakeyitem.h"
#include "app/items/autocolordifferencekeyitem.h"
#include "app/items/bleachbypasscompositeitem.h"
#include "app/items/cropkeyitem.h"
#include "app/items/depthoffieldcompositeitem.h"
#include "app/items/erodekeyitem.h"
#include "app/items/lightspillkeyitem.h"
#include "app/items/redeyekeyitem.h"
#include "app/items/softfocuscompositeitem.h"
#include "app/items/spillsuppressionkeyitem.h"
#include "app/items/threestripcolorcompositeitem.h"
#include "app/items/tintcompositeitem.h"
#include "app/items/vignettecompositeitem.h"
#include "app/items/yuvblurkeyitem.h"
#include "app/items/transformationtransformitem.h"

namespace mtr::app {

namespace {

// Links a type number to its tag in the project file. The searches take the first matching row, so
// a number or tag must occur once per table; otherwise the later row is never found.
struct TagRow {
  int type;
  // Points to a string literal, so nothing is allocated or freed; compared and converted as
  // Latin-1.
  const char* tag;
};

// The tags are part of the file format: changing one makes existing projects with that item fail
// to load. An item class that writes its own tag, as RedEyeKeyItem does, must use the same
// spelling as its row here.
const TagRow kKeyTags[] = {
    {kYuvBlurKeyItem, "yuvBlurKeyItem"},
    {kAutoColorDifferenceKeyItem, "autoColorDifferenceKeyItem"},
    {kSpillSuppressionKeyItem, "spillSuppressionKeyItem"},
    {kCropKeyItem, "cropKeyItem"},
    {kLightSpillKeyItem, "lightSpillKeyItem"},
    {kAlphaSuperContrastKeyItem, "alphaSuperContrastKeyItem"},
    {kAlphaBlurKeyItem, "alphaBlurKeyItem"},
    {kErodeKeyItem, "erodeKeyItem"},
    {kAutoChromaKeyItem, "autoChromaKeyItem"},
    {kRedEyeKeyItem, "redEyeKeyItem"},
};

// Row order affects neither the search result nor the order of filters in a chain, which comes
// from the item list. Case does matter: "halfToneFilterItem" is found, "halftoneFilterItem" is
// not.
const TagRow kFilterTags[] = {
    {kBrightnessFilterItem, "brightnessFilterItem"},
    {kContrastFilterItem, "contrastFilterItem"},
    {kSaturationFilterItem, "saturationFilterItem"},
    {kSuperContrastFilterItem, "superContrastFilterItem"},
    {kColorTemperatureFilterItem, "colorTemperatureFilterItem"},
    {kColorBalanceFilterItem, "colorBalanceFilterItem"},
    {kHueColorizeFilterItem, "hueColorizeFilterItem"},
    {kHueShiftFilterItem, "hueShiftFilterItem"},
    {kTransparencyFilterItem, "transparencyFilterItem"},
    {kBlurFilterItem, "blurFilterItem"},
    {kMirrorFilterItem, "mirrorFilterItem"},
    {kSharpenFilterItem, "sharpenFilterItem"},
    {kSilhouetteFilterItem, "silhouetteFilterItem"},
    {kShadowCastFilterItem, "shadowCastFilterItem"},
    {kBackgroundDepthOfFieldFilterItem, "backgroundDepthOfFieldFilterItem"},
    {kDefocusFilterItem, "defocusFilterItem"},
    {kDiffuseFilterItem, "diffuseFilterItem"},
    {kBilateralBlurFilterItem, "bilateralBlurFilterItem"},
    {kWhiteBalanceFilterItem, "whiteBalanceFilterItem"},
    {kAutoColorFilterItem, "autoColorFilterItem"},
    {kAutoContrastFilterItem, "autoContrastFilterItem"},
    {kAutoLevelsFilterItem, "autoLevelsFilterItem"},
    {kVibranceFilterItem, "vibranceFilterItem"},
    {kLeaveColorFilterItem, "leaveColorFilterItem"},
    {kHalfToneFilterItem, "halfToneFilterItem"},
    {kHalfToneColorFilterItem, "halfToneColorFilterItem"},
};

// A row here only makes the tag known; without a row in compositeMakers as well,
// createCompositeItem returns null for it.
const TagRow kCompositeTags[] = {
    {kTintCompositeItem, "tintCompositeItem"},
    {kVignetteCompositeItem, "vignetteCompositeItem"},
    {kDepthOfFieldCompositeItem, "depthOfFieldCompositeItem"},
    {kSoftFocusCompositeItem, "softFocusCompositeItem"},
    {kThreeStripColorCompositeItem, "threeStripColorCompositeItem"},
    {kBleachBypassCompositeItem, "bleachBypassCompositeItem"},
};

// Tags of the transform family, searched separately, so a transform tag inside a filter list
// counts as unknown.
const TagRow kTransformTags[] = {
    {kTransformationTransformItem, "transformationTransformItem"},
    {kFitTransformItem, "fitTransformItem"},
};

// Searches the rows from the top. The array is taken by reference so that its length N is deduced,
// and a new row needs no count to be updated. An empty tag matches no row and gives -1, like any
// unknown one.
template <std::size_t N>
int typeOfTag(const TagRow (&rows)[N], const QString& tag) {
  for (const TagRow& row : rows) {
    if (tag == QLatin1String(row.tag)) return row.type;
  }
  return -1;
}

// The reverse search, from number to tag. An unknown number, including the -1 that typeOfTag
// returns, ends in a null QString, which callers can test with isEmpty.
template <std::size_t N>
QString tagOfType(const TagRow (&rows)[N], int type) {
  for (const TagRow& row : rows) {
    if (row.type == type) return QString::fromLatin1(row.tag);
  }
  return QString();
}

// Links a type number to the function that constructs its class. The rows are templates on the
// family's base class, so a maker of one family cannot be put into another family's table.
template <class Base>
struct MakerRow {
  int type;
  // A plain function pointer, called without a null check, so each row must supply one.
  std::shared_ptr<Base> (*make)();
};

// Constructs Item but returns it as a pointer to Base. Base has to be named in each row: a
// function returning shared_ptr<Item> does not convert to the pointer type that MakerRow holds,
// although the shared_ptr itself would. Item needs an accessible default constructor.
template <class Item, class Base>
std::shared_ptr<Base> make() {
  return std::make_shared<Item>();
}

// ---- Maker tables: one row per item class the lists can make ----

const std::vector<MakerRow<AbstractKeyItem>>& keyMakers() {
  // Built on the first call and kept until the program ends; C++ makes this initialization
  // thread-safe. If building it throws std::bad_alloc, the next call tries again.
  static const std::vector<MakerRow<AbstractKeyItem>> rows = {
      {kYuvBlurKeyItem, &make<YuvBlurKeyItem, AbstractKeyItem>},
      {kAutoColorDifferenceKeyItem, &make<AutoColorDifferenceKeyItem, AbstractKeyItem>},
      {kSpillSuppressionKeyItem, &make<SpillSuppressionKeyItem, AbstractKeyItem>},
      {kCropKeyItem, &make<CropKeyItem, AbstractKeyItem>},
      {kLightSpillKeyItem, &make<LightSpillKeyItem, AbstractKeyItem>},
      {kAlphaSuperContrastKeyItem, &make<AlphaSuperContrastKeyItem, AbstractKeyItem>},
      {kAlphaBlurKeyItem, &make<AlphaBlurKeyItem, AbstractKeyItem>},
      {kErodeKeyItem, &make<ErodeKeyItem, AbstractKeyItem>},
      {kAutoChromaKeyItem, &make<AutoChromaKeyItem, AbstractKeyItem>},
      {kRedEyeKeyItem, &make<RedEyeKeyItem, AbstractKeyItem>},
  };
  return rows;
}

const std::vector<MakerRow<AbstractFilterItem>>& filterMakers() {
  // Each number must be paired with its own class. The compiler accepts any filter class in any
  // row, so a mix-up would show only when an element is loaded into the wrong kind of item.
  static const std::vector<MakerRow<AbstractFilterItem>> rows = {
      {kBrightnessFilterItem, &make<BrightnessFilterItem, AbstractFilterItem>},
      {kContrastFilterItem, &make<ContrastFilterItem, AbstractFilterItem>},
      {kSaturationFilterItem, &make<SaturationFilterItem, AbstractFilterItem>},
      {kSuperContrastFilterItem, &make<SuperContrastFilterItem, AbstractFilterItem>},
      {kColorTemperatureFilterItem, &make<ColorTemperatureFilterItem, AbstractFilterItem>},
      {kColorBalanceFilterItem, &make<ColorBalanceFilterItem, AbstractFilterItem>},
      {kHueColorizeFilterItem, &make<HueColorizeFilterItem, AbstractFilterItem>},
      {kHueShiftFilterItem, &make<HueShiftFilterItem, AbstractFilterItem>},
      {kTransparencyFilterItem, &make<TransparencyFilterItem, AbstractFilterItem>},
      {kBlurFilterItem, &make<BlurFilterItem, AbstractFilterItem>},
      {kMirrorFilterItem, &make<MirrorFilterItem, AbstractFilterItem>},
      {kSharpenFilterItem, &make<SharpenFilterItem, AbstractFilterItem>},
      {kSilhouetteFilterItem, &make<SilhouetteFilterItem, AbstractFilterItem>},
      {kShadowCastFilterItem, &make<ShadowCastFilterItem, AbstractFilterItem>},
      {kBackgroundDepthOfFieldFilterItem, &make<BackgroundDepthOfFieldFilterItem, AbstractFilterItem>},
      {kDefocusFilterItem, &make<DefocusFilterItem, AbstractFilterItem>},
      {kDiffuseFilterItem, &make<DiffuseFilterItem, AbstractFilterItem>},
      {kBilateralBlurFilterItem, &make<BilateralBlurFilterItem, AbstractFilterItem>},
      {kWhiteBalanceFilterItem, &make<WhiteBalanceFilterItem, AbstractFilterItem>},
      {kAutoColorFilterItem, &make<AutoColorFilterItem, AbstractFilterItem>},
      {kAutoContrastFilterItem, &make<AutoContrastFilterItem, AbstractFilterItem>},
      {kAutoLevelsFilterItem, &make<AutoLevelsFilterItem, AbstractFilterItem>},
      {kVibranceFilterItem, &make<VibranceFilterItem, AbstractFilterItem>},
      {kLeaveColorFilterItem, &make<LeaveColorFilterItem, AbstractFilterItem>},
      {kHalfToneFilterItem, &make<HalfToneFilterItem, AbstractFilterItem>},
      {kHalfToneColorFilterItem, &make<HalfToneColorFilterItem, AbstractFilterItem>},
  };
  return rows;
}

const std::vector<MakerRow<AbstractCompositeItem>>& compositeMakers() {
  // These rows match kCompositeTags one for one, so each composite tag can be made; a new type
  // needs a row in both tables.
  static const std::vector<MakerRow<AbstractCompositeItem>> rows = {
      {kTintCompositeItem, &make<TintCompositeItem, AbstractCompositeItem>},
      {kVignetteCompositeItem, &make<VignetteCompositeItem, AbstractCompositeItem>},
      {kDepthOfFieldCompositeItem, &make<DepthOfFieldCompositeItem, AbstractCompositeItem>},
      {kSoftFocusCompositeItem, &make<SoftFocusCompositeItem, AbstractCompositeItem>},
      {kThreeStripColorCompositeItem, &make<ThreeStripColorCompositeItem, AbstractCompositeItem>},
      {kBleachBypassCompositeItem, &make<BleachBypassCompositeItem, AbstractCompositeItem>},
  };
  return rows;
}

const std::vector<MakerRow<AbstractTransformItem>>& transformMakers() {
  // Both transform types have a maker, so createTransformItem returns null only for a tag outside
  // kTransformTags.
  static const std::vector<MakerRow<AbstractTransformItem>> rows = {
      {kTransformationTransformItem, &make<TransformationTransformItem, AbstractTransformItem>},
      {kFitTransformItem, &make<FitTransformItem, AbstractTransformItem>},
  };
  return rows;
}

// Constructs the item for a type number, or returns null when no row has it. Null means an
// unsupported type, not a lack of memory: std::bad_alloc from the maker passes through to the
// caller, and RenderItemList handles the two cases separately.
template <class Base>
std::shared_ptr<Base> makeOfType(const std::vector<MakerRow<Base>>& rows, int type) {
  // Stops the -1 of an unknown tag before the search, so that it cannot match a row whatever the
  // table holds.
  if (type < 0) return nullptr;
  for (const MakerRow<Base>& row : rows) {
    if (row.type == type) return row.make();
  }
  return nullptr;
}

}  // namespace

// The family is chosen by the function called, not by the tag: "cropKeyItem" has a type here but
// gives -1 from filterItemTypeOfTag.
int keyItemTypeOfTag(const QString& tag) { return typeOfTag(kKeyTags, tag); }
int filterItemTypeOfTag(const QString& tag) { return typeOfTag(kFilterTags, tag); }
int compositeItemTypeOfTag(const QString& tag) { return typeOfTag(kCompositeTags, tag); }
int transformItemTypeOfTag(const QString& tag) { return typeOfTag(kTransformTags, tag); }

// For each row, these undo the lookups above: the tag of "blurFilterItem"'s type is
// "blurFilterItem" again.
QString keyItemTag(int type) { return tagOfType(kKeyTags, type); }
QString filterItemTag(int type) { return tagOfType(kFilterTags, type); }
QString compositeItemTag(int type) { return tagOfType(kCompositeTags, type); }
QString transformItemTag(int type) { return tagOfType(kTransformTags, type); }

// Each call constructs a separate object with default parameters; the list then calls load on it
// to fill in the values from the element. An unknown tag passes through as -1 and comes back as
// null, which the caller must check before using the item.
KeyItemPtr createKeyItem(const QString& tag) { return makeOfType(keyMakers(), keyItemTypeOfTag(tag)); }
FilterItemPtr createFilterItem(const QString& tag) { return makeOfType(filterMakers(), filterItemTypeOfTag(tag)); }
CompositeItemPtr createCompositeItem(const QString& tag) {
  return makeOfType(compositeMakers(), compositeItemTypeOfTag(tag));
}
// "fitTransformItem" gives kFitTransformItem and then a FitTransformItem; "FitTransformItem"
// differs in case, gives -1 and so returns null.
TransformItemPtr createTransformItem(const QString& tag) {
  return makeOfType(transformMakers(), transformItemTypeOfTag(tag));
}

}  // namespace mtr::app
