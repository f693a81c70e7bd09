#pragma once

#include "app/items/vignettecompositeitem.h"
#include "ui/panels/effects/tablepanel.h"

class QAbstractButton;

namespace mtr::ui::common {

class Button;

template <>
const PanelTable<app::VignetteCompositeItem>& panelTable<app::VignetteCompositeItem>();

// The vignette: a colour, three presets ("Light", "Normal", "Bold") and the
// five values a preset sets, each adjustable after.
class VignetteCompositeWidget : public TablePanel<AbstractCompositeWidget, app::VignetteCompositeItem> {
  Q_OBJECT
public:
  VignetteCompositeWidget(const std::weak_ptr<MattoraModel>& model,
                          const std::shared_ptr<app::VignetteCompositeItem>& item, QWidget* parent);
  ~VignetteCompositeWidget() override;

  void buildLayout() override;
  Button* presetButton(int type) const;

public slots:
  void SlotPresetButtonClicked(int type);

protected:
  bool isRenderable() const override { return true; }
  void syncExtras(app::VignetteCompositeItem& item) override;
  void resetExtras(app::VignetteCompositeItem& item) override;

private:
  Button* m_presets[3] = {};
};

}  // namespace mtr::ui::common
