#pragma once

#include "app/items/spillsuppressionkeyitem.h"
#include "ui/panels/effects/tablepanel.h"

namespace mtr::ui::common {

template <>
const PanelTable<app::SpillSuppressionKeyItem>& panelTable<app::SpillSuppressionKeyItem>();

// Removes the backdrop's colour cast from the subject by one of four
// methods; only the chosen method's controls are shown.
class SpillSuppressionKeyWidget : public TablePanel<AbstractKeyWidget, app::SpillSuppressionKeyItem> {
  Q_OBJECT
public:
  SpillSuppressionKeyWidget(const std::weak_ptr<MattoraModel>& model,
                            const std::shared_ptr<app::SpillSuppressionKeyItem>& item, QWidget* parent);
  ~SpillSuppressionKeyWidget() override;

  void buildLayout() override;
  // The strength, advanced and simulation groups.
  QWidget* group(int index) const;

protected:
  void syncExtras(app::SpillSuppressionKeyItem& item) override;
  void rowWritten(std::size_t row) override;

private:
  void showGroupOf(int spillType);
  QWidget* m_groups[3] = {};
};

}  // namespace mtr::ui::common
