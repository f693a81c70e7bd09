/*
 * Binds the shared effect stack to the composite list in the current foreground's settings. The
 * base class builds a panel for each entry of items() that has one, and its move and reset code
 * calls back into the overrides here. The settings are looked up afresh on each call, so no layer
 * is held between calls.
 */
#include "ui/panels/effectswidget.h"

#include "app/items/abstractrenderitem.h"
#include "app/items/compositelist.h"
#include "app/project/foregroundimagelayersettings.h"
#include "app/project/imagelayer.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "ui/model/mattoramodel.h"

namespace mtr::ui::common {

EffectsWidget::EffectsWidget(const std::shared_ptr<MattoraModel>& model, QWidget* parent)
    : EffectStackWidget(model, EffectFamily::Composite, app::kForegroundLayer, false, parent) {
  // Has to run here and not in the base constructor: it calls the virtual items(), which is still
  // pure while the base is under construction.
  build();
}

EffectsWidget::~EffectsWidget() = default;

std::vector<std::shared_ptr<app::AbstractRenderItem>> EffectsWidget::items() const {
  std::vector<std::shared_ptr<app::AbstractRenderItem>> result;
  const auto m = model();
  const auto project = m ? m->project() : nullptr;
  const auto settings = project ? project->layerManager()->currentForegroundSettings() : nullptr;
  if (!settings) return result;
  for (const auto& item : settings->compositeList()) result.push_back(item);
  return result;
}

void EffectsWidget::SlotResetEffects() { resetAll(); }

void EffectsWidget::SlotMove(QUuid filterId, MoveDirection direction) { movePanel(filterId, direction); }

void EffectsWidget::moveListItem(const QUuid& id, MoveDirection direction) {
  const auto m = model();
  const auto project = m ? m->project() : nullptr;
  const auto settings = project ? project->layerManager()->currentForegroundSettings() : nullptr;
  if (!settings) return;
  if (direction == MoveDown) settings->compositeList().moveDown(id);
  else settings->compositeList().moveUp(id);
}

void EffectsWidget::postMoved() {
  // The order of effects touches only the composite, so no layer render is requested, unlike a
  // move in the filter stack.
  if (const auto m = model()) m->notifyCompositeRenderChanged(CacheTypeFinal);
}

void EffectsWidget::postResetAll() {
  if (const auto m = model()) m->notifyCompositeRenderChanged(CacheTypeFinal);
}

}  // namespace mtr::ui::common
