#pragma once

#include <QString>

#include <functional>
#include <memory>

#include "ui/panels/effects/abstractfilterbase.h"

namespace mtr::ui::common {

// Which parameter panel a stack makes for a render item: one constructor per
// family and item type. The stacks ask only here, so the parameter panels
// come in by replacing entries, never by touching the stacks. An item type
// without an entry gets no panel and no row.
class EffectPanelRegistry {
public:
  using Constructor = std::function<AbstractFilterBase*(const std::shared_ptr<MattoraModel>& model,
                                                        std::shared_ptr<app::AbstractRenderItem> item,
                                                        int layerType, QWidget* parent)>;

  // Replaces (or, with an empty constructor, removes) one entry.
  static void setConstructor(EffectFamily family, int itemType, Constructor constructor);
  // The panel for the item, a child of parent; null for an item without an
  // entry.
  static AbstractFilterBase* create(EffectFamily family, const std::shared_ptr<MattoraModel>& model,
                                    std::shared_ptr<app::AbstractRenderItem> item, int layerType, QWidget* parent);
  // The caption of a family's item type; empty for a type without a panel.
  static QString title(EffectFamily family, int itemType);
};

}  // namespace mtr::ui::common
