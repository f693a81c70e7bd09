/*
 * Supplies the effect stack with the keys of the current foreground and tells the model when their
 * rendering is out of date. items reads the list afresh from the project at each call, so no key
 * is held here.
 */
#include "ui/panels/keywidget.h"

#include "app/items/abstractrenderitem.h"
#include "app/items/keylist.h"
#include "app/project/foregroundimagelayersettings.h"
#include "app/project/imagelayer.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "ui/model/mattoramodel.h"

namespace mtr::ui::common {

KeyWidget::KeyWidget(const std::shared_ptr<MattoraModel>& model, QWidget* parent)
    : EffectStackWidget(model, EffectFamily::Key, app::kForegroundLayer, false, parent) {
  // Called in this body because virtual calls reach KeyWidget's overrides from here, which they
  // would not from the base constructor.
  build();
}

KeyWidget::~KeyWidget() = default;

std::vector<std::shared_ptr<app::AbstractRenderItem>> KeyWidget::items() const {
  std::vector<std::shared_ptr<app::AbstractRenderItem>> result;
  const auto m = model();
  const auto project = m ? m->project() : nullptr;
  const auto settings = project ? project->layerManager()->currentForegroundSettings() : nullptr;
  // No model, project or foreground settings gives an empty stack.
  if (!settings) return result;
  for (const auto& item : settings->keyList()) result.push_back(item);
  return result;
}

void KeyWidget::SlotResetKeys() { resetAll(); }

void KeyWidget::SlotInvalidateCache(CacheType cacheType) {
  if (const auto m = model()) m->notifyLayerRenderChanged(RenderLayerData(LayerTypeForeground, 1, cacheType));
}

void KeyWidget::postResetAll() {
  const auto m = model();
  if (!m) return;
  // The composite is declared invalid first, then the layer changed at the interim stage, then
  // updated at the final one.
  m->notifyCompositeInvalid();
  m->notifyLayerRenderChanged(RenderLayerData(LayerTypeForeground, 1, CacheTypeInterim));
  m->notifyLayerRenderUpdated(RenderLayerData(LayerTypeForeground, 1, CacheTypeFinal));
}

}  // namespace mtr::ui::common
