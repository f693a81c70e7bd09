/*
 * Connects the title bar of a composite effect's panel to its render item. The container's expand,
 * enable, reset and move signals arrive at slots here: enabling writes the item and asks for a new
 * composite, while a move is only passed on with the panel's id, leaving the reordering to the
 * receiver.
 */
#include "ui/panels/effects/abstractcompositewidget.h"

namespace mtr::ui::common {

namespace {
constexpr int kCompositeTitleFlags =
    Container::ExpandToggle | Container::MoveButtons | Container::EnableCheckBox | Container::ResetButton;
}  // namespace

struct AbstractCompositeWidget::AbstractCompositeWidgetImpl {
  int layerKind = LayerTypeForeground;
};

AbstractCompositeWidget::AbstractCompositeWidget(const QString& title, const std::weak_ptr<MattoraModel>& model,
                                                 const std::weak_ptr<app::AbstractCompositeItem>& item,
                                                 QWidget* parent)
    : AbstractFilter(model, item, parent), d(new AbstractCompositeWidgetImpl) {
  // Has to run before the connects, which all use container().
  makeContainer(title, kCompositeTitleFlags);
  connect(container(), &Container::SignalExpandBody, this, &AbstractCompositeWidget::SlotSetExpanded);
  connect(container(), &Container::SignalEnableBody, this, &AbstractCompositeWidget::SlotSetEnabled);
  // SlotReset is overloaded, so qOverload<> picks the form without arguments, which calls
  // reset(true).
  connect(container(), &Container::SignalReset, this, qOverload<>(&AbstractCompositeWidget::SlotReset));
  connect(container(), &Container::SignalMove, this, &AbstractCompositeWidget::SlotMove);
}

// The unnamed int is ignored: whatever is passed, layerKind keeps LayerTypeForeground.
AbstractCompositeWidget::AbstractCompositeWidget(const QString& title, const std::weak_ptr<MattoraModel>& model,
                                                 const std::weak_ptr<app::AbstractCompositeItem>& item, int,
                                                 QWidget* parent)
    : AbstractCompositeWidget(title, model, item, parent) {}

AbstractCompositeWidget::~AbstractCompositeWidget() { delete d; }

int AbstractCompositeWidget::index() const {
  return effectListIndex(model, EffectFamily::Composite, d->layerKind, item);
}

void AbstractCompositeWidget::restoreDefaults() {
  if (item) {
    // Written straight to the item, not through SlotSetEnabled, so this step announces nothing;
    // reset(false) runs even without an item.
    item->setEnabled(false);
    item->setCollapsed(false);
  }
  reset(false);
}

void AbstractCompositeWidget::notifyChanged(const RenderLayerData& data) {
  postRender(DataFieldCompositeRenderChanged, data);
}

// Composite effects leave every layer's render alone: no stale cache, only
// the re-composite.
void AbstractCompositeWidget::announce(int stage) {
  notifyChanged(RenderLayerData(d->layerKind, stage, CacheTypeFinal));
}

void AbstractCompositeWidget::SlotReset(bool update) { reset(update); }
void AbstractCompositeWidget::SlotReset() { reset(true); }
void AbstractCompositeWidget::SlotMove(MoveDirection direction) { emit SignalMove(id(), direction); }

void AbstractCompositeWidget::SlotSetExpanded(bool expanded) {
  if (item) item->setCollapsed(expanded);
}

void AbstractCompositeWidget::SlotSetEnabled(bool enabled) {
  // The item changes before the announcement, so a listener reading it sees the new state.
  if (item) item->setEnabled(enabled);
  announce(frameStage());
}

}  // namespace mtr::ui::common
