#include "ui/panels/effectstackwidget.h"

#include <QFrame>
#include <QGridLayout>
#include <QHash>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/items/abstractrenderitem.h"
#include "ui/base/theme.h"
#include "ui/model/mattoramodel.h"
#include "ui/panels/effectpanelregistry.h"
#include "ui/widgets/button.h"
#include "ui/widgets/filemenu.h"

namespace mtr::ui::common {

namespace {

constexpr int kStackPlacardBottomBorder = 8;
constexpr int kStackPlacardHeight = 10;

int listIndexOf(const std::vector<std::shared_ptr<app::AbstractRenderItem>>& items, const QUuid& id) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i] && items[i]->id() == id) return int(i);
  }
  return -1;
}

}  // namespace

struct EffectStackWidget::EffectStackWidgetImpl {
  std::weak_ptr<MattoraModel> model;
  EffectFamily family;
  int layerType;
  Button* resetAll = nullptr;
  QGridLayout* grid = nullptr;
  QHash<QUuid, AbstractFilterBase*> panels;
};

EffectStackWidget::EffectStackWidget(const std::shared_ptr<MattoraModel>& model, EffectFamily family, int layerType,
                                     bool scrolled, QWidget* parent)
    : QWidget(parent), d(new EffectStackWidgetImpl{model, family, layerType, nullptr, nullptr, {}}) {
  d->resetAll = new Button(tr("Reset All"), pictureFromFile(QStringLiteral(":/Icons/Reset.png")), 0, this);
  if (scrolled) {
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("ToolboxFrame"));
    auto* scroll = new QScrollArea(this);
    // No Tab stop of its own: it scrolls to the control that has the focus.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setWidget(frame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The stack keeps the toolbox's width: its panels fit the narrowest
    // toolbox, and a sideways scroll would hide their enable boxes.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFrameShadow(QFrame::Plain);
    d->grid = new QGridLayout(frame);
    auto* placard = new Placard(kStackPlacardBottomBorder, this);
    placard->setBorderColor(QColor(77, 77, 77));
    placard->setFillColors(QColor(48, 48, 48), QColor(48, 48, 48));
    placard->setFixedHeight(kStackPlacardHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(placard, 0);
    layout->addWidget(scroll, 0);
  } else {
    d->grid = new QGridLayout(this);
  }
  d->grid->setContentsMargins(5, 5, 5, 5);
  d->grid->setVerticalSpacing(5);
  connect(d->resetAll, &QAbstractButton::clicked, this, &EffectStackWidget::resetAll);
}

EffectStackWidget::~EffectStackWidget() { delete d; }

std::shared_ptr<MattoraModel> EffectStackWidget::model() const { return d->model.lock(); }
Button* EffectStackWidget::resetAllButton() const { return d->resetAll; }
int EffectStackWidget::layerType() const { return d->layerType; }

void EffectStackWidget::build() {
  int row = 0;
  const auto m = model();
  for (const auto& item : items()) {
    AbstractFilterBase* panel = EffectPanelRegistry::create(d->family, m, item, d->layerType, this);
    if (!panel) continue;
    // Keys keep the order their chain needs: their move request goes nowhere.
    if (d->family != EffectFamily::Key) connect(panel, &AbstractFilterBase::SignalMove, this, &EffectStackWidget::movePanel);
    d->grid->addWidget(panel, row, 0);
    d->panels.insert(panel->id(), panel);
    ++row;
  }
  d->grid->addWidget(d->resetAll, row, 0, Qt::AlignRight);
  d->grid->setRowStretch(row + 1, 1);
  orderTabStops();
}

void EffectStackWidget::orderTabStops() {
  // The Tab key goes down the stack as it shows: panel after panel in their
  // rows, "Reset All" below them last (it is made before the panels, and a
  // moved panel keeps its place in the chain until it is told otherwise).
  QList<QWidget*> stops;
  for (AbstractFilterBase* panel : panels()) {
    for (QWidget* w = panel->nextInFocusChain(); w && w != panel; w = w->nextInFocusChain()) {
      if (panel->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy()) stops << w;
    }
  }
  stops << d->resetAll;
  for (int i = 1; i < stops.size(); ++i) QWidget::setTabOrder(stops[i - 1], stops[i]);
}

QList<AbstractFilterBase*> EffectStackWidget::panels() const {
  QList<AbstractFilterBase*> ordered;
  for (int row = 0; row < d->grid->rowCount(); ++row) {
    QLayoutItem* cell = d->grid->itemAtPosition(row, 0);
    if (auto* panel = cell ? qobject_cast<AbstractFilterBase*>(cell->widget()) : nullptr) ordered.append(panel);
  }
  return ordered;
}

void EffectStackWidget::movePanel(const QUuid& id, MoveDirection direction) {
  AbstractFilterBase* panel = d->panels.value(id);
  if (!panel) return;
  // Grid rows, not list indexes: a list may hold items without a panel
  // (a mirror filter), which take no row.
  int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
  d->grid->getItemPosition(d->grid->indexOf(panel), &row, &column, &rowSpan, &columnSpan);
  const int other = direction == MoveDown ? row + 1 : row - 1;
  QLayoutItem* cell = other >= 0 ? d->grid->itemAtPosition(other, 0) : nullptr;
  auto* neighbour = cell ? qobject_cast<AbstractFilterBase*>(cell->widget()) : nullptr;
  if (!neighbour) return;
  d->grid->addWidget(neighbour, row, 0);
  d->grid->addWidget(panel, other, 0);
  // Step through the list until the item has passed its neighbour's item.
  const QUuid neighbourId = neighbour->id();
  for (std::size_t guard = items().size(); guard > 0; --guard) {
    const auto list = items();
    const int a = listIndexOf(list, id);
    const int b = listIndexOf(list, neighbourId);
    if (a < 0 || b < 0 || (direction == MoveDown ? a > b : a < b)) break;
    moveListItem(id, direction);
  }
  orderTabStops();
  postMoved();
}

void EffectStackWidget::moveListItem(const QUuid&, MoveDirection) {}

void EffectStackWidget::postMoved() {}

void EffectStackWidget::resetAll() {
  setOrChangeOverrideCursorShape(Qt::BusyCursor);
  for (AbstractFilterBase* panel : std::as_const(d->panels)) panel->restoreDefaults();
  postResetAll();
  restoreOverrideCursor();
}

}  // namespace mtr::ui::common
