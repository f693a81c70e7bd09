#pragma once

#include "app/items/alphablurkeyitem.h"
#include "app/items/alphasupercontrastkeyitem.h"
#include "app/items/autocolordifferencekeyitem.h"
#include "app/items/cropkeyitem.h"
#include "app/items/erodekeyitem.h"
#include "app/items/lightspillkeyitem.h"
#include "app/items/yuvblurkeyitem.h"
#include "ui/panels/effects/effecttypes.h"
#include "ui/panels/effects/tablepanel.h"

namespace mtr::ui::common {

// The secondary keyers: one panel class over each item's table.
MATTORA_TABLE_PANEL(AlphaBlurKeyWidget, AbstractKeyWidget, AlphaBlurKeyItem)
MATTORA_TABLE_PANEL(AlphaSuperContrastKeyWidget, AbstractKeyWidget, AlphaSuperContrastKeyItem)
MATTORA_TABLE_PANEL(ErodeKeyWidget, AbstractKeyWidget, ErodeKeyItem)
MATTORA_TABLE_PANEL(YuvBlurKeyWidget, AbstractKeyWidget, YuvBlurKeyItem)
MATTORA_TABLE_PANEL(CropKeyWidget, AbstractKeyWidget, CropKeyItem)
MATTORA_TABLE_PANEL(LightSpillKeyWidget, AbstractKeyWidget, LightSpillKeyItem)
MATTORA_TABLE_PANEL(AutoColorDifferenceKeyWidget, AbstractKeyWidget, AutoColorDifferenceKeyItem)

}  // namespace mtr::ui::common
