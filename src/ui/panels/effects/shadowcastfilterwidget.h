#pragma once

#include "app/items/shadowcastfilteritem.h"
#include "ui/panels/effects/effecttypes.h"
#include "ui/panels/effects/tablepanel.h"

namespace mtr::ui::common {

template <>
const PanelTable<app::ShadowCastFilterItem>& panelTable<app::ShadowCastFilterItem>();

// The shadow cast: its shape preset, blur, transparency, colour and blend
// mode. The shadow's outline is edited on the canvas, which the panel drives
// through records: a new shape lays the outline out afresh, and switching
// the filter shows or hides the canvas's shadow handles.
class ShadowCastFilterWidget : public TablePanel<AbstractFilterWidget, app::ShadowCastFilterItem> {
public:
  ShadowCastFilterWidget(const std::weak_ptr<MattoraModel>& model,
                         const std::shared_ptr<app::ShadowCastFilterItem>& item, int layerKind, QWidget* parent);

protected:
  void afterReset() override;
};

}  // namespace mtr::ui::common
