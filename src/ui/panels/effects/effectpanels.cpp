#include "ui/panels/effects/effectpanels.h"

#include "ui/panels/effects/tonefilterwidgets.h"

namespace mtr::ui::common {

namespace {

template <class Panel, class Item>
EffectPanelEntry entry(EffectFamily family, int itemType) {
  return {family, itemType,
          [family](const std::shared_ptr<MattoraModel>& model, std::shared_ptr<app::AbstractRenderItem> item,
                   int layerType, QWidget* parent) -> AbstractFilterBase* {
            const auto typed = std::dynamic_pointer_cast<Item>(item);
            if (!typed) return nullptr;
            if (family == EffectFamily::Filter) return new Panel(model, typed, layerType, parent);
            return new Panel(model, typed, parent);
          }};
}

template <class Panel, class Item>
EffectPanelEntry filter(int itemType) {
  return entry<Panel, Item>(EffectFamily::Filter, itemType);
}

}  // namespace

const std::vector<EffectPanelEntry>& effectPanelEntries() {
  using namespace app;
  static const std::vector<EffectPanelEntry> entries = {
      filter<BrightnessFilterWidget, BrightnessFilterItem>(0),
      filter<ContrastFilterWidget, ContrastFilterItem>(1),
      filter<SaturationFilterWidget, SaturationFilterItem>(2),
      filter<SuperContrastFilterWidget, SuperContrastFilterItem>(3),
      filter<ColorTemperatureFilterWidget, ColorTemperatureFilterItem>(4),
      filter<ColorBalanceFilterWidget, ColorBalanceFilterItem>(5),
      filter<HueColorizeFilterWidget, HueColorizeFilterItem>(6),
      filter<HueShiftFilterWidget, HueShiftFilterItem>(7),
      filter<TransparencyFilterWidget, TransparencyFilterItem>(8),
      filter<SilhouetteFilterWidget, SilhouetteFilterItem>(12),
      filter<WhiteBalanceFilterWidget, WhiteBalanceFilterItem>(18),
      filter<AutoColorFilterWidget, AutoColorFilterItem>(19),
      filter<AutoContrastFilterWidget, AutoContrastFilterItem>(20),
      filter<AutoLevelsFilterWidget, AutoLevelsFilterItem>(21),
      filter<VibranceFilterWidget, VibranceFilterItem>(22),
  };
  return entries;
}

}  // namespace mtr::ui::common
