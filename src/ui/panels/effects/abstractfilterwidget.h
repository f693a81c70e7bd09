#pragma once

#include "app/items/abstractfilteritem.h"
#include "ui/panels/effects/abstractfilter.h"

namespace mtr::ui::common {

// A panel of a filter list: the current foreground's (layer kind 1) or the
// current background's (any other kind). Re-renders from the filter stage,
// or from the transform stage when the filter changes the layer's structure.
class AbstractFilterWidget : public AbstractFilter<app::FilterItemPtr> {
  Q_OBJECT
public:
  AbstractFilterWidget(const QString& title, const std::weak_ptr<MattoraModel>& model,
                       const std::weak_ptr<app::AbstractFilterItem>& item, int layerKind, QWidget* parent);
  ~AbstractFilterWidget() override;

  int index() const override;
  void restoreDefaults() override;
  void notifyChanged(const RenderLayerData& data) override;
  int layerKind() const override;
  int frameStage() const override;

  void setStructureFlag(bool set);
  bool structureFlag() const;

public slots:
  void SlotReset(bool update);
  void SlotReset();
  void SlotMove(mtr::ui::common::MoveDirection direction);
  void SlotInvalidateCache(mtr::ui::common::CacheType cacheType);
  void SlotSetExpanded(bool expanded);
  void SlotSetEnabled(bool enabled);

private:
  struct AbstractFilterWidgetImpl;
  AbstractFilterWidgetImpl* d;
};

}  // namespace mtr::ui::common
