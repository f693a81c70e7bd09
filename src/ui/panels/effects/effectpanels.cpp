/*
 * Maps an effect's family and item type to a function that creates its parameter panel. The
 * entry() template produces a callable that checks the item's real class and then constructs the
 * matching panel, and three thin wrappers fix the family. The resulting list is built once and
 * handed out by reference, so callers can search it without knowing any panel class.
 */
#include "ui/panels/effects/effectpanels.h"

#include "ui/panels/effects/autochromakeywidget.h"
#include "ui/panels/effects/blurfilterwidgets.h"
#include "ui/panels/effects/compositeparameterwidgets.h"
#include "ui/panels/effects/depthoffieldwidget.h"
#include "ui/panels/effects/halftonefilterwidgets.h"
#include "ui/panels/effects/keyparameterwidgets.h"
#include "ui/panels/effects/leavecolorfilterwidget.h"
#include "ui/panels/effects/redeyekeywidget.h"
#include "ui/panels/effects/shadowcastfilterwidget.h"
#include "ui/panels/effects/spillsuppressionkeywidget.h"
#include "ui/panels/effects/tonefilterwidgets.h"
#include "ui/panels/effects/vignettecompositewidget.h"

namespace mtr::ui::common {

namespace {

// Panel and Item are fixed at compile time, while the stored function takes the abstract item;
// that lets panels of unrelated classes share one list. The lambda captures nothing, so an entry
// holds no model or item alive.
template <class Panel, class Item>
EffectPanelEntry entry(EffectFamily family, int itemType) {
  return {family, itemType,
          [](const std::shared_ptr<MattoraModel>& model, std::shared_ptr<app::AbstractRenderItem> item,
                   int layerType, QWidget* parent) -> AbstractFilterBase* {
            // The cast yields null both for a null item and for one of another class, so a wrong
            // pairing of type number and item gives no panel instead of a wrongly typed one.
            const auto typed = std::dynamic_pointer_cast<Item>(item);
            if (!typed) return nullptr;
            // Filters serve the foreground's list or the background's; keys
            // and composites only ever the foreground's.
            if constexpr (std::is_base_of_v<AbstractFilterWidget, Panel>) return new Panel(model, typed, layerType, parent);
            else return new Panel(model, typed, parent);
          }};
}

// Type numbers are counted separately in each family: 0 means brightness here, the UV blur among
// the keys and tint among the composites. A lookup therefore has to compare family and type
// together.
template <class Panel, class Item>
EffectPanelEntry filter(int itemType) {
  return entry<Panel, Item>(EffectFamily::Filter, itemType);
}

// The layer type passed to the constructor function is ignored for keys.
template <class Panel, class Item>
EffectPanelEntry key(int itemType) {
  return entry<Panel, Item>(EffectFamily::Key, itemType);
}

// The layer type is ignored here as well; the depth-of-field composite, for one, falls back to
// LayerTypeForeground through its shorter constructor.
template <class Panel, class Item>
EffectPanelEntry composite(int itemType) {
  return entry<Panel, Item>(EffectFamily::Composite, itemType);
}

}  // namespace

const std::vector<EffectPanelEntry>& effectPanelEntries() {
  using namespace app;
  // The type number is not a position in the list. Ten keys come first and the numbers have gaps,
  // so filter 11, sharpen, sits at index 20. A new effect needs a line with the item class that
  // really carries that number, since a mismatch makes the constructor return null.
  static const std::vector<EffectPanelEntry> entries = {
      key<YuvBlurKeyWidget, YuvBlurKeyItem>(0),
      key<AutoColorDifferenceKeyWidget, AutoColorDifferenceKeyItem>(1),
      key<SpillSuppressionKeyWidget, SpillSuppressionKeyItem>(2),
      key<CropKeyWidget, CropKeyItem>(3),
      key<LightSpillKeyWidget, LightSpillKeyItem>(4),
      key<AlphaSuperContrastKeyWidget, AlphaSuperContrastKeyItem>(6),
      key<AlphaBlurKeyWidget, AlphaBlurKeyItem>(7),
      key<ErodeKeyWidget, ErodeKeyItem>(8),
      key<AutoChromaKeyWidget, AutoChromaKeyItem>(9),
      key<RedEyeKeyWidget, RedEyeKeyItem>(10),
      filter<BrightnessFilterWidget, BrightnessFilterItem>(0),
      filter<ContrastFilterWidget, ContrastFilterItem>(1),
      filter<SaturationFilterWidget, SaturationFilterItem>(2),
      filter<SuperContrastFilterWidget, SuperContrastFilterItem>(3),
      filter<ColorTemperatureFilterWidget, ColorTemperatureFilterItem>(4),
      filter<ColorBalanceFilterWidget, ColorBalanceFilterItem>(5),
      filter<HueColorizeFilterWidget, HueColorizeFilterItem>(6),
      filter<HueShiftFilterWidget, HueShiftFilterItem>(7),
      filter<TransparencyFilterWidget, TransparencyFilterItem>(8),
      filter<BlurFilterWidget, BlurFilterItem>(9),
      filter<SharpenFilterWidget, SharpenFilterItem>(11),
      filter<SilhouetteFilterWidget, SilhouetteFilterItem>(12),
      filter<ShadowCastFilterWidget, ShadowCastFilterItem>(13),
      filter<BackgroundDepthOfFieldFilterWidget, BackgroundDepthOfFieldFilterItem>(14),
      filter<DefocusFilterWidget, DefocusFilterItem>(15),
      filter<DiffuseFilterWidget, DiffuseFilterItem>(16),
      filter<BilateralBlurFilterWidget, BilateralBlurFilterItem>(17),
      filter<WhiteBalanceFilterWidget, WhiteBalanceFilterItem>(18),
      filter<AutoColorFilterWidget, AutoColorFilterItem>(19),
      filter<AutoContrastFilterWidget, AutoContrastFilterItem>(20),
      filter<AutoLevelsFilterWidget, AutoLevelsFilterItem>(21),
      filter<VibranceFilterWidget, VibranceFilterItem>(22),
      filter<LeaveColorFilterWidget, LeaveColorFilterItem>(23),
      filter<HalfToneFilterWidget, HalfToneFilterItem>(24),
      filter<HalfToneColorFilterWidget, HalfToneColorFilterItem>(25),
      composite<TintCompositeWidget, TintCompositeItem>(0),
      composite<VignetteCompositeWidget, VignetteCompositeItem>(1),
      composite<DepthOfFieldCompositeWidget, DepthOfFieldCompositeItem>(2),
      composite<SoftFocusCompositeWidget, SoftFocusCompositeItem>(3),
      composite<ThreeStripColorCompositeWidget, ThreeStripColorCompositeItem>(4),
      composite<BleachBypassCompositeWidget, BleachBypassCompositeItem>(5),
  };
  return entries;
}

}  // namespace mtr::ui::common
