#pragma once

#include "ui/panels/effectstackwidget.h"

namespace mtr::app {
class FilterList;
}

namespace mtr::ui::common {

// One page of the filter stack: the filters of the current foreground
// (layer type 1) or of the current background (0).
class FiltersWidget : public EffectStackWidget {
  Q_OBJECT
public:
  FiltersWidget(const std::shared_ptr<MattoraModel>& model, int layerType, QWidget* parent);
  ~FiltersWidget() override;

public slots:
  void SlotResetFilters();
  void SlotMove(QUuid filterId, mtr::ui::common::MoveDirection direction);

protected:
  std::vector<std::shared_ptr<app::AbstractRenderItem>> items() const override;
  void moveListItem(const QUuid& id, MoveDirection direction) override;
  void postMoved() override;
  void postResetAll() override;

private:
  app::FilterList* filterList() const;
};

}  // namespace mtr::ui::common
