/*
 * Declares the two halftone filter panels, each a macro-made class over the parameter table of its
 * item.
 */
#pragma once

#include "app/items/halftonecolorfilteritem.h"
#include "app/items/halftonefilteritem.h"
#include "ui/panels/effects/tablepanel.h"

namespace mtr::ui::common {

MATTORA_TABLE_PANEL(HalfToneFilterWidget, AbstractFilterWidget, HalfToneFilterItem)
MATTORA_TABLE_PANEL(HalfToneColorFilterWidget, AbstractFilterWidget, HalfToneColorFilterItem)

}  // namespace mtr::ui::common
