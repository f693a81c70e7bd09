#pragma once

#include "app/items/leavecolorfilteritem.h"
#include "ui/panels/effects/tablepanel.h"

namespace mtr::ui::common {

class ColorPickerWidget;

template <>
const PanelTable<app::LeaveColorFilterItem>& panelTable<app::LeaveColorFilterItem>();

// Keeps the layer's colours near one colour and reduces the others. While
// the pipette is held the filter is left out of rendering, so the canvas
// shows the unfiltered colours to pick from.
class LeaveColorFilterWidget : public TablePanel<AbstractFilterWidget, app::LeaveColorFilterItem> {
  Q_OBJECT
public:
  LeaveColorFilterWidget(const std::weak_ptr<MattoraModel>& model,
                         const std::shared_ptr<app::LeaveColorFilterItem>& item, int layerKind, QWidget* parent);

  ColorPickerWidget* colorPicker() const;
  bool isPicking() const { return m_picking; }

public slots:
  void SlotColorPickerMousePressed();
  void SlotColorPickCancelled();

protected:
  bool isRenderable() const override { return !m_picking; }
  void rowWritten(std::size_t row) override;

private:
  bool m_picking = false;
};

}  // namespace mtr::ui::common
