#include "ui/panels/effects/abstractfilterbase.h"

#include "app/items/abstractrenderitem.h"
#include "app/items/compositelist.h"
#include "app/items/filterlist.h"
#include "app/items/keylist.h"
#include "app/project/foregroundimagelayersettings.h"
#include "app/project/imagelayer.h"
#include "app/project/imagelayersettings.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "ui/model/mattoramodel.h"

namespace mtr::ui::common {

namespace {

template <class List>
int indexIn(const List& list, const QUuid& id) {
  int i = 0;
  for (const auto& entry : list) {
    if (entry && entry->id() == id) return i;
    ++i;
  }
  return 0;
}

}  // namespace

struct AbstractFilterBase::AbstractFilterBaseImpl {
  std::weak_ptr<MattoraModel> model;
  EffectFamily family;
  std::shared_ptr<app::AbstractRenderItem> item;
  int layerType;
};

AbstractFilterBase::AbstractFilterBase(const std::shared_ptr<MattoraModel>& model, EffectFamily family,
                                       std::shared_ptr<app::AbstractRenderItem> item, int layerType,
                                       const QString& title, int flags, QWidget* parent)
    : Container(title, flags, parent), d(new AbstractFilterBaseImpl{model, family, std::move(item), layerType}) {
  connect(this, &Container::SignalMove, this, [this](MoveDirection direction) { emit SignalMove(id(), direction); });
}

AbstractFilterBase::~AbstractFilterBase() { delete d; }

const QUuid& AbstractFilterBase::id() const {
  static const QUuid none;
  return d->item ? d->item->id() : none;
}

EffectFamily AbstractFilterBase::family() const { return d->family; }
int AbstractFilterBase::layerType() const { return d->layerType; }
std::shared_ptr<MattoraModel> AbstractFilterBase::model() const { return d->model.lock(); }
const std::shared_ptr<app::AbstractRenderItem>& AbstractFilterBase::item() const { return d->item; }

int AbstractFilterBase::index() const {
  const auto m = model();
  const auto project = m ? m->project() : nullptr;
  if (!project) return 0;
  const auto layers = project->layerManager();
  const auto foreground = layers->currentForegroundSettings();
  switch (d->family) {
  case EffectFamily::Key: return foreground ? indexIn(foreground->keyList(), id()) : 0;
  case EffectFamily::Composite: return foreground ? indexIn(foreground->compositeList(), id()) : 0;
  case EffectFamily::Filter:
    if (d->layerType == app::kBackgroundLayer) {
      const auto background = layers->currentBackgroundLayer();
      const auto settings = background ? layers->layerSettings(background->id()) : nullptr;
      return settings ? indexIn(settings->filterList(), id()) : 0;
    }
    return foreground ? indexIn(foreground->filterList(), id()) : 0;
  }
  return 0;
}

void AbstractFilterBase::restoreDefaults() {
  if (!d->item) return;
  if (d->family != EffectFamily::Key) {
    d->item->setEnabled(false);
    d->item->setCollapsed(false);
  }
  setEnabledExpanded(d->item->isEnabled(), !d->item->isCollapsed());
}

void AbstractFilterBase::postRenderChange(int cacheType) {
  const auto m = model();
  if (!m) return;
  switch (d->family) {
  case EffectFamily::Key:
    m->notifyLayerRenderChanged(RenderLayerData(LayerTypeForeground, 1, cacheType));
    m->notifyLayerRenderUpdated(RenderLayerData(LayerTypeForeground, 1, cacheType));
    break;
  case EffectFamily::Filter:
    m->notifyLayerRenderChanged(RenderLayerData(d->layerType, 3, cacheType));
    m->notifyCompositeRenderChanged(cacheType);
    break;
  case EffectFamily::Composite:
    m->notifyCompositeRenderChanged(cacheType);
    break;
  }
}

}  // namespace mtr::ui::common
