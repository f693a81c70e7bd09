#pragma once

#include "app/items/bleachbypasscompositeitem.h"
#include "app/items/softfocuscompositeitem.h"
#include "app/items/threestripcolorcompositeitem.h"
#include "app/items/tintcompositeitem.h"
#include "ui/panels/effects/tablepanel.h"

namespace mtr::ui::common {

// The composite looks without presets: one panel class over each item's
// table.
MATTORA_TABLE_PANEL(TintCompositeWidget, AbstractCompositeWidget, TintCompositeItem)
MATTORA_TABLE_PANEL(BleachBypassCompositeWidget, AbstractCompositeWidget, BleachBypassCompositeItem)
MATTORA_TABLE_PANEL(SoftFocusCompositeWidget, AbstractCompositeWidget, SoftFocusCompositeItem)
MATTORA_TABLE_PANEL(ThreeStripColorCompositeWidget, AbstractCompositeWidget, ThreeStripColorCompositeItem)

}  // namespace mtr::ui::common
