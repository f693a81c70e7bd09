#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "ui/panels/effects/abstractfilterbase.h"

namespace mtr::ui::common {

// One parameter panel constructor: the panel for an item of the family and
// type, a child of parent; null when the item is not of the panel's class.
struct EffectPanelEntry {
  using Constructor = std::function<AbstractFilterBase*(const std::shared_ptr<MattoraModel>& model,
                                                        std::shared_ptr<app::AbstractRenderItem> item,
                                                        int layerType, QWidget* parent)>;
  EffectFamily family;
  int itemType;
  Constructor constructor;
};

// Every parameter panel by family and item type; the mirror filter and key
// type 5 have none.
const std::vector<EffectPanelEntry>& effectPanelEntries();

}  // namespace mtr::ui::common
