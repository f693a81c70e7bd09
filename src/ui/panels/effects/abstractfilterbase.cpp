/*
 * Finds where an effect item stands in the project's lists, and holds the panel base's constructor
 * and destructor. The lookup goes from model to project to layer manager, picks the settings of
 * the current background or foreground, then scans the list of the item's family. A missing link
 * on the way gives 0.
 */
#include "ui/panels/effects/abstractfilterbase.h"

#include "app/items/compositelist.h"
#include "app/items/filterlist.h"
#include "app/items/keylist.h"
#include "app/project/foregroundimagelayersettings.h"
#include "app/project/imagelayer.h"
#include "app/project/imagelayersettings.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "ui/panels/effects/abstractfilter.h"

namespace mtr::ui::common {

AbstractFilterBase::AbstractFilterBase(QWidget* parent) : QWidget(parent) {}

AbstractFilterBase::~AbstractFilterBase() = default;

namespace {

template <class List>
int positionIn(const List& list, const std::shared_ptr<app::AbstractRenderItem>& item) {
  // Compares pointers, not parameters, so two items with equal settings stay distinct. The third
  // entry gives 2; a result of 0 means either the first entry or no match.
  int i = 0;
  for (const auto& entry : list) {
    if (entry == item) return i;
    ++i;
  }
  return 0;
}

}  // namespace

int effectListIndex(const std::shared_ptr<MattoraModel>& model, EffectFamily family, int layerKind,
                    const std::shared_ptr<app::AbstractRenderItem>& item) {
  const auto project = model ? model->project() : nullptr;
  const auto layers = project ? project->layerManager() : nullptr;
  if (!layers || !item) return 0;
  // Only filters can belong to a background; key and composite lookups ignore layerKind.
  if (family == EffectFamily::Filter && layerKind != LayerTypeForeground) {
    const auto background = layers->currentBackgroundLayer();
    const auto settings = background ? layers->layerSettings(background->id()) : nullptr;
    return settings ? positionIn(settings->filterList(), item) : 0;
  }
  const auto settings = layers->currentForegroundSettings();
  if (!settings) return 0;
  switch (family) {
  case EffectFamily::Key: return positionIn(settings->keyList(), item);
  case EffectFamily::Filter: return positionIn(settings->filterList(), item);
  case EffectFamily::Composite: return positionIn(settings->compositeList(), item);
  }
  return 0;
}

}  // namespace mtr::ui::common
