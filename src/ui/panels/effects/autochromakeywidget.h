#pragma once

#include "app/items/autochromakeyitem.h"
#include "ui/panels/effects/tablepanel.h"

namespace mtr::ui::common {

class ColorPickerWidget;

template <>
const PanelTable<app::AutoChromaKeyItem>& panelTable<app::AutoChromaKeyItem>();

// The main keyer: what the canvas shows, the key colour (found
// automatically, adaptive, or picked on the canvas), gain and balance, the
// matte's clipping and the edge colour. Every change rebuilds the
// foreground's keyer chain.
class AutoChromaKeyWidget : public TablePanel<AbstractKeyWidget, app::AutoChromaKeyItem> {
  Q_OBJECT
public:
  AutoChromaKeyWidget(const std::weak_ptr<MattoraModel>& model, const std::shared_ptr<app::AutoChromaKeyItem>& item,
                      QWidget* parent);
  ~AutoChromaKeyWidget() override;

  void buildLayout() override;
  ColorPickerWidget* colorPicker() const;
  bool isPicking() const;

public slots:
  void SlotColorChosen(QColor color);
  void SlotUpdateAutoKeyGenerated();
  void SlotColorPickerMousePressed();
  void SlotColorPickCancelled();

protected:
  void syncExtras(app::AutoChromaKeyItem& item) override;
  void resetExtras(app::AutoChromaKeyItem& item) override;
  void rowWritten(std::size_t row) override;

private:
  void showKeyColor(const app::AutoChromaKeyItem& item);
  void endPick();

  struct AutoChromaKeyWidgetImpl;
  AutoChromaKeyWidgetImpl* d;
};

}  // namespace mtr::ui::common
