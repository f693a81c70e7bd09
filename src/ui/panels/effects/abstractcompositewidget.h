/*
 * Declares the common base of composite effect panels. It fixes the layer kind to the foreground
 * and the render stage to 5, while the item and model held by AbstractFilter supply what is edited
 * and where changes are posted. The slots take reset, move, expand and enable requests.
 */
#pragma once

#include "app/items/abstractcompositeitem.h"
#include "ui/panels/effects/abstractfilter.h"

namespace mtr::ui::common {

// A panel of the current foreground's composite effects: every change only
// re-composites (1309), the layers' own renders stay.
class AbstractCompositeWidget : public AbstractFilter<app::CompositeItemPtr> {
  Q_OBJECT
public:
  AbstractCompositeWidget(const QString& title, const std::weak_ptr<MattoraModel>& model,
                          const std::weak_ptr<app::AbstractCompositeItem>& item, QWidget* parent);
  // This class's layerKind() answers the foreground, whatever is passed as layerKind here.
  AbstractCompositeWidget(const QString& title, const std::weak_ptr<MattoraModel>& model,
                          const std::weak_ptr<app::AbstractCompositeItem>& item, int layerKind, QWidget* parent);
  ~AbstractCompositeWidget() override;

  int index() const override;
  void restoreDefaults() override;
  void notifyChanged(const RenderLayerData& data) override;
  void announce(int stage) override;
  int layerKind() const override { return LayerTypeForeground; }
  int frameStage() const override { return 5; }

public slots:
  void SlotReset(bool update);
  void SlotReset();
  void SlotMove(mtr::ui::common::MoveDirection direction);
  void SlotSetExpanded(bool expanded);
  void SlotSetEnabled(bool enabled);

private:
  struct AbstractCompositeWidgetImpl;
  AbstractCompositeWidgetImpl* d;
};

}  // namespace mtr::ui::common
