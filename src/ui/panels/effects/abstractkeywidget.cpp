/*
 * Gives keyer panels their title bar, their place in the foreground's key list and their path from
 * edit to render. Container signals reach the slots; enabling updates the item and then announces,
 * with the stale-cache record first and the final render record after it through notifyChanged.
 * Restoring the defaults goes back to the state stored by setDefaultState, which is disabled and
 * not expanded until that is called.
 */
#include "ui/panels/effects/abstractkeywidget.h"

namespace mtr::ui::common {

namespace {
// Expand toggle, reset button and enable box: keyers run in a fixed order,
// so a key panel cannot be moved.
constexpr int kKeyTitleFlags = Container::ExpandToggle | Container::EnableCheckBox | Container::ResetButton;
}  // namespace

struct AbstractKeyWidget::AbstractKeyWidgetImpl {
  // Nothing here writes this field again, so index() and the cache records name the foreground.
  int layerKind = LayerTypeForeground;
  bool defaultEnabled = false;
  bool defaultExpanded = false;
  bool structureFlag = false;
};

AbstractKeyWidget::AbstractKeyWidget(const QString& title, const std::weak_ptr<MattoraModel>& model,
                                     const std::weak_ptr<app::AbstractKeyItem>& item, QWidget* parent)
    : AbstractFilter(model, item, parent), d(new AbstractKeyWidgetImpl) {
  makeContainer(title, kKeyTitleFlags);
  connect(container(), &Container::SignalExpandBody, this, &AbstractKeyWidget::SlotSetExpanded);
  connect(container(), &Container::SignalEnableBody, this, &AbstractKeyWidget::SlotSetEnabled);
  connect(container(), &Container::SignalReset, this, qOverload<>(&AbstractKeyWidget::SlotReset));
}

AbstractKeyWidget::AbstractKeyWidget(const QString& title, const std::weak_ptr<MattoraModel>& model,
                                     const std::weak_ptr<app::AbstractKeyItem>& item, int, QWidget* parent)
    : AbstractKeyWidget(title, model, item, parent) {}

AbstractKeyWidget::~AbstractKeyWidget() { delete d; }

int AbstractKeyWidget::index() const { return effectListIndex(model, EffectFamily::Key, d->layerKind, item); }

void AbstractKeyWidget::restoreDefaults() {
  if (item) {
    item->setEnabled(d->defaultEnabled);
    item->setCollapsed(d->defaultExpanded);
  }
  reset(false);
}

void AbstractKeyWidget::notifyChanged(const RenderLayerData& data) {
  // With the flag set, each render record is preceded by one that marks the composite invalid,
  // interim records included.
  if (d->structureFlag) post(DataFieldCompositeInvalid, QVariant(), true);
  postRender(DataFieldLayerRenderUpdated, data);
}

int AbstractKeyWidget::layerKind() const { return d->layerKind; }

// Only stores the values; the item keeps its present state until restoreDefaults applies them.
void AbstractKeyWidget::setDefaultState(bool enabled, bool expanded) {
  d->defaultEnabled = enabled;
  d->defaultExpanded = expanded;
}

void AbstractKeyWidget::setStructureFlag(bool set) { d->structureFlag = set; }
bool AbstractKeyWidget::structureFlag() const { return d->structureFlag; }

void AbstractKeyWidget::SlotReset(bool update) { reset(update); }
void AbstractKeyWidget::SlotReset() { reset(true); }
// Empty because the title has no move buttons and the constructor leaves SignalMove unconnected.
void AbstractKeyWidget::SlotMove(MoveDirection) {}

void AbstractKeyWidget::SlotInvalidateCache(CacheType cacheType) {
  invalidateLayerCache(RenderLayerData(d->layerKind, frameStage(), cacheType));
}

void AbstractKeyWidget::SlotSetExpanded(bool expanded) {
  if (item) item->setCollapsed(expanded);
}

void AbstractKeyWidget::SlotSetEnabled(bool enabled) {
  if (item) item->setEnabled(enabled);
  announce(frameStage());
}

}  // namespace mtr::ui::common
