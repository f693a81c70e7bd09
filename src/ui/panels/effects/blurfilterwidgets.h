#pragma once

#include "app/items/bilateralblurfilteritem.h"
#include "app/items/blurfilteritem.h"
#include "app/items/defocusfilteritem.h"
#include "app/items/diffusefilteritem.h"
#include "app/items/sharpenfilteritem.h"
#include "ui/panels/effects/tablepanel.h"

namespace mtr::ui::common {

// The blur and detail filters: one panel class over each item's table.
MATTORA_TABLE_PANEL(BlurFilterWidget, AbstractFilterWidget, BlurFilterItem)
MATTORA_TABLE_PANEL(SharpenFilterWidget, AbstractFilterWidget, SharpenFilterItem)
MATTORA_TABLE_PANEL(DefocusFilterWidget, AbstractFilterWidget, DefocusFilterItem)
MATTORA_TABLE_PANEL(DiffuseFilterWidget, AbstractFilterWidget, DiffuseFilterItem)
MATTORA_TABLE_PANEL(BilateralBlurFilterWidget, AbstractFilterWidget, BilateralBlurFilterItem)

}  // namespace mtr::ui::common
