#pragma once

#include "app/items/abstractkeyitem.h"
#include "ui/panels/effects/abstractfilter.h"

namespace mtr::ui::common {

// A panel of the current foreground's key stack: re-renders from the key
// stage, has no move buttons, and "Reset All" returns it to the enabled and
// open state its keyer starts in.
class AbstractKeyWidget : public AbstractFilter<app::KeyItemPtr> {
  Q_OBJECT
public:
  AbstractKeyWidget(const QString& title, const std::weak_ptr<MattoraModel>& model,
                    const std::weak_ptr<app::AbstractKeyItem>& item, QWidget* parent);
  // The layer kind is always the foreground's; the argument keeps one
  // constructor shape for every family.
  AbstractKeyWidget(const QString& title, const std::weak_ptr<MattoraModel>& model,
                    const std::weak_ptr<app::AbstractKeyItem>& item, int layerKind, QWidget* parent);
  ~AbstractKeyWidget() override;

  int index() const override;
  void restoreDefaults() override;
  void notifyChanged(const RenderLayerData& data) override;
  int layerKind() const override;
  int frameStage() const override { return 1; }

  void setDefaultState(bool enabled, bool expanded);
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
  struct AbstractKeyWidgetImpl;
  AbstractKeyWidgetImpl* d;
};

}  // namespace mtr::ui::common
