/*
 * Plugs one document list into the hooks of the base stack: the base reads items() to build and to
 * move, calls moveListItem() for each step of a move and postMoved() once at its end.
 */
#pragma once

#include "ui/panels/effectstackwidget.h"
#include "ui/widgets/cachetype.h"

namespace mtr::ui::common {

// The composite-effect stack of the current foreground.
class EffectsWidget : public EffectStackWidget {
  Q_OBJECT
public:
  EffectsWidget(const std::shared_ptr<MattoraModel>& model, QWidget* parent);
  ~EffectsWidget() override;

public slots:
  void SlotResetEffects();
  void SlotMove(QUuid filterId, mtr::ui::common::MoveDirection direction);

protected:
  std::vector<std::shared_ptr<app::AbstractRenderItem>> items() const override;
  void postResetAll() override;
  void moveListItem(const QUuid& id, MoveDirection direction) override;
  void postMoved() override;
};

}  // namespace mtr::ui::common
