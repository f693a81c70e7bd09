/*
 * Feeds the shared effect stack with the filter list of one layer, foreground or background as
 * chosen at construction. filterList() finds the list of the layer that is current at the time of
 * the call, and both items() and moveListItem() go through it. A move or a reset ends in render
 * requests, for the layer first and then for the composite.
 */
#include "ui/panels/filterswidget.h"

#include "app/items/abstractrenderitem.h"
#include "app/items/filterlist.h"
#include "app/project/foregroundimagelayersettings.h"
#include "app/project/imagelayer.h"
#include "app/project/imagelayersettings.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "ui/model/mattoramodel.h"

namespace mtr::ui::common {

FiltersWidget::FiltersWidget(const std::shared_ptr<MattoraModel>& model, int layerType, QWidget* parent)
    : EffectStackWidget(model, EffectFamily::Filter, layerType, true, parent) {
  // Calls items(), which reaches this class's override only now that the base is constructed.
  build();
}

FiltersWidget::~FiltersWidget() = default;

// Null when the model, the project, the background layer or the settings are missing; items() then
// gives an empty list and moveListItem() does nothing. The pointer is borrowed from the settings,
// so callers use it at once and do not store it.
app::FilterList* FiltersWidget::filterList() const {
  const auto m = model();
  const auto project = m ? m->project() : nullptr;
  if (!project) return nullptr;
  const auto layers = project->layerManager();
  if (layerType() == app::kBackgroundLayer) {
    const auto background = layers->currentBackgroundLayer();
    const auto settings = background ? layers->layerSettings(background->id()) : nullptr;
    return settings ? &settings->filterList() : nullptr;
  }
  const auto settings = layers->currentForegroundSettings();
  return settings ? &settings->filterList() : nullptr;
}

std::vector<std::shared_ptr<app::AbstractRenderItem>> FiltersWidget::items() const {
  std::vector<std::shared_ptr<app::AbstractRenderItem>> result;
  if (const app::FilterList* list = filterList()) {
    for (const auto& item : *list) result.push_back(item);
  }
  return result;
}

void FiltersWidget::SlotResetFilters() { resetAll(); }

void FiltersWidget::SlotMove(QUuid filterId, MoveDirection direction) { movePanel(filterId, direction); }

void FiltersWidget::moveListItem(const QUuid& id, MoveDirection direction) {
  app::FilterList* list = filterList();
  if (!list) return;
  if (direction == MoveDown) list->moveDown(id);
  else list->moveUp(id);
}

void FiltersWidget::postMoved() {
  const auto m = model();
  if (!m) return;
  m->notifyLayerRenderChanged(RenderLayerData(layerType(), 3, CacheTypeInterim));
  m->notifyCompositeRenderChanged(CacheTypeFinal);
}

void FiltersWidget::postResetAll() {
  const auto m = model();
  if (!m) return;
  // Posted only for a reset, ahead of the render requests; a move goes straight to those.
  m->notifyCompositeInvalid();
  m->notifyLayerRenderChanged(RenderLayerData(layerType(), 3, CacheTypeInterim));
  m->notifyCompositeRenderChanged(CacheTypeFinal);
}

}  // namespace mtr::ui::common
