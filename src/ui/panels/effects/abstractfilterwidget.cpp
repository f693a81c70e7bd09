/*
 * Gives filter panels their title bar, their place in the filter list and the way their edits
 * reach the document. Container signals drive the slots, which write the item's enabled and
 * expanded state; enabling also announces a render. The structure flag in the private state
 * changes the stage rendered from and adds extra document posts, so it has to be set before edits
 * are announced.
 */
#include "ui/panels/effects/abstractfilterwidget.h"

namespace mtr::ui::common {

namespace {
constexpr int kFilterTitleFlags =
    Container::ExpandToggle | Container::MoveButtons | Container::EnableCheckBox | Container::ResetButton;
// A structure-changing filter (the shadow cast) moves what the transform
// stage produced; every other filter redoes only the filter stage.
constexpr int kStageTransform = 2;
constexpr int kStageFilter = 3;
}  // namespace

struct AbstractFilterWidget::AbstractFilterWidgetImpl {
  int layerKind = LayerTypeForeground;
  bool structureFlag = false;
};

AbstractFilterWidget::AbstractFilterWidget(const QString& title, const std::weak_ptr<MattoraModel>& model,
                                           const std::weak_ptr<app::AbstractFilterItem>& item, int layerKind,
                                           QWidget* parent)
    : AbstractFilter(model, item, parent), d(new AbstractFilterWidgetImpl) {
  d->layerKind = layerKind;
  makeContainer(title, kFilterTitleFlags);
  connect(container(), &Container::SignalExpandBody, this, &AbstractFilterWidget::SlotSetExpanded);
  connect(container(), &Container::SignalEnableBody, this, &AbstractFilterWidget::SlotSetEnabled);
  // The button binds to the overload without arguments, which resets with update on and so asks
  // for a re-render; restoreDefaults passes false.
  connect(container(), &Container::SignalReset, this, qOverload<>(&AbstractFilterWidget::SlotReset));
  connect(container(), &Container::SignalMove, this, &AbstractFilterWidget::SlotMove);
}

AbstractFilterWidget::~AbstractFilterWidget() { delete d; }

int AbstractFilterWidget::index() const { return effectListIndex(model, EffectFamily::Filter, d->layerKind, item); }

void AbstractFilterWidget::restoreDefaults() {
  if (item) {
    item->setEnabled(false);
    item->setCollapsed(false);
  }
  if (d->structureFlag) post(DataFieldFilterSwitched, QVariant(false), true);
  reset(false);
}

void AbstractFilterWidget::notifyChanged(const RenderLayerData& data) {
  // Goes out before the render record, so a listener learns that the composite is invalid before
  // it is told of the render.
  if (d->structureFlag) post(DataFieldCompositeInvalid, QVariant(), true);
  postRender(DataFieldLayerRenderUpdated, data);
}

int AbstractFilterWidget::layerKind() const { return d->layerKind; }
int AbstractFilterWidget::frameStage() const { return d->structureFlag ? kStageTransform : kStageFilter; }

void AbstractFilterWidget::setStructureFlag(bool set) { d->structureFlag = set; }
bool AbstractFilterWidget::structureFlag() const { return d->structureFlag; }

void AbstractFilterWidget::SlotReset(bool update) { reset(update); }
void AbstractFilterWidget::SlotReset() { reset(true); }

void AbstractFilterWidget::SlotMove(MoveDirection direction) { emit SignalMove(id(), direction); }

void AbstractFilterWidget::SlotInvalidateCache(CacheType cacheType) {
  invalidateLayerCache(RenderLayerData(d->layerKind, frameStage(), cacheType));
}

void AbstractFilterWidget::SlotSetExpanded(bool expanded) {
  // The flag takes the expanded value as it is, and showItemState passes it on the same way, so
  // neither side may be negated alone.
  if (item) item->setCollapsed(expanded);
}

void AbstractFilterWidget::SlotSetEnabled(bool enabled) {
  // The item is written before announce, so the new state is in place when the stale-cache and
  // render records go out.
  if (item) item->setEnabled(enabled);
  if (d->structureFlag) post(DataFieldFilterSwitched, QVariant(enabled), true);
  announce(frameStage());
}

}  // namespace mtr::ui::common
