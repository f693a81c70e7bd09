#pragma once

#include "app/items/autocolorfilteritem.h"
#include "app/items/autocontrastfilteritem.h"
#include "app/items/autolevelsfilteritem.h"
#include "app/items/brightnessfilteritem.h"
#include "app/items/colorbalancefilteritem.h"
#include "app/items/colortemperaturefilteritem.h"
#include "app/items/contrastfilteritem.h"
#include "app/items/huecolorizefilteritem.h"
#include "app/items/hueshiftfilteritem.h"
#include "app/items/saturationfilteritem.h"
#include "app/items/silhouettefilteritem.h"
#include "app/items/supercontrastfilteritem.h"
#include "app/items/transparencyfilteritem.h"
#include "app/items/vibrancefilteritem.h"
#include "app/items/whitebalancefilteritem.h"
#include "ui/panels/effects/tablepanel.h"

namespace mtr::ui::common {

// The tone and colour filters: one panel class over each item's table.

MATTORA_TABLE_PANEL(BrightnessFilterWidget, AbstractFilterWidget, BrightnessFilterItem)
MATTORA_TABLE_PANEL(TransparencyFilterWidget, AbstractFilterWidget, TransparencyFilterItem)
MATTORA_TABLE_PANEL(ContrastFilterWidget, AbstractFilterWidget, ContrastFilterItem)
MATTORA_TABLE_PANEL(SaturationFilterWidget, AbstractFilterWidget, SaturationFilterItem)
MATTORA_TABLE_PANEL(ColorTemperatureFilterWidget, AbstractFilterWidget, ColorTemperatureFilterItem)
MATTORA_TABLE_PANEL(SuperContrastFilterWidget, AbstractFilterWidget, SuperContrastFilterItem)
MATTORA_TABLE_PANEL(ColorBalanceFilterWidget, AbstractFilterWidget, ColorBalanceFilterItem)
MATTORA_TABLE_PANEL(HueShiftFilterWidget, AbstractFilterWidget, HueShiftFilterItem)
MATTORA_TABLE_PANEL(HueColorizeFilterWidget, AbstractFilterWidget, HueColorizeFilterItem)
MATTORA_TABLE_PANEL(VibranceFilterWidget, AbstractFilterWidget, VibranceFilterItem)
MATTORA_TABLE_PANEL(WhiteBalanceFilterWidget, AbstractFilterWidget, WhiteBalanceFilterItem)
MATTORA_TABLE_PANEL(SilhouetteFilterWidget, AbstractFilterWidget, SilhouetteFilterItem)
MATTORA_TABLE_PANEL(AutoColorFilterWidget, AbstractFilterWidget, AutoColorFilterItem)
MATTORA_TABLE_PANEL(AutoContrastFilterWidget, AbstractFilterWidget, AutoContrastFilterItem)
MATTORA_TABLE_PANEL(AutoLevelsFilterWidget, AbstractFilterWidget, AutoLevelsFilterItem)

}  // namespace mtr::ui::common
