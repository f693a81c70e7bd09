#include "ui/shell/sections.h"

#include <QBoxLayout>
#include <QFrame>
#include <QGridLayout>
#include <QPointer>
#include <QScrollArea>

#include "app/project/project.h"
#include "ui/model/mtrdocument.h"
#include "ui/panels/mtrdashboard.h"

namespace mtr::ui {

using namespace common;

namespace {

enum class Body { Plain, Scrolled };

struct SectionLayout {
  Body body;
  bool horizontalScrollBar;
  int frameMargin;
  bool grid;  // the masks panel sits in a grid with vertical spacing
};

// By toolset: how the shell frames its panel. The key and effect stacks,
// like the masks, scroll only up and down: they keep the toolbox's width.
const SectionLayout kLayouts[] = {
    {Body::Scrolled, true, 0, false},   // Canvas
    {Body::Plain, true, 0, false},      // Import
    {Body::Scrolled, false, 0, false},  // Key
    {Body::Scrolled, false, 5, true},   // Masks
    {Body::Plain, true, 0, false},      // Filters
    {Body::Plain, true, 0, false},      // Position
    {Body::Scrolled, true, 0, false},   // Layers
    {Body::Scrolled, false, 0, false},  // Effects
    {Body::Scrolled, true, 0, false},   // Overlay
    {Body::Scrolled, true, 5, false},   // Text
    {Body::Plain, true, 0, false},      // Batch Export
};
constexpr int kToolsetCount = int(std::size(kLayouts));

}  // namespace

struct AbstractSection::AbstractSectionImpl {
  int toolset = 0;
  QPointer<QWidget> panel;
};

AbstractSection::AbstractSection(int toolset, const std::shared_ptr<MtrDashboard>& dashboard, QWidget* parent)
    : QWidget(parent), d(std::make_unique<AbstractSectionImpl>()) {
  d->toolset = toolset;
  d->panel = dashboard ? dashboard->controls(toolset, this) : nullptr;
  const SectionLayout& layout = kLayouts[qBound(0, toolset, kToolsetCount - 1)];
  auto* own = new QVBoxLayout(this);
  own->setContentsMargins(0, 0, 0, 0);
  if (layout.body == Body::Plain) {
    if (d->panel) own->addWidget(d->panel);
    return;
  }
  auto* frame = new QFrame(this);
  frame->setObjectName(QStringLiteral("ToolboxFrame"));
  const int m = layout.frameMargin;
  if (layout.grid) {
    auto* grid = new QGridLayout(frame);
    grid->setContentsMargins(m, m, m, m);
    grid->setVerticalSpacing(5);
    if (d->panel) grid->addWidget(d->panel, 0, 0);
  } else {
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(m, m, m, m);
    column->setSpacing(0);
    if (d->panel) column->addWidget(d->panel);
  }
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("ScrollArea"));
  // The panel scrolls to the control the Tab key brings the focus to; the
  // scroll area itself is no stop.
  scroll->setFocusPolicy(Qt::NoFocus);
  scroll->setWidgetResizable(true);
  scroll->setWidget(frame);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  scroll->setHorizontalScrollBarPolicy(layout.horizontalScrollBar ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setFrameShadow(QFrame::Plain);
  own->addWidget(scroll);
}

AbstractSection::~AbstractSection() = default;

int AbstractSection::sectionType() const { return d->toolset; }

QWidget* AbstractSection::panel() const { return d->panel; }

void AbstractSection::notified(const Notification& n) {
  if (n.type != DataTypeWindowSystem || n.field != DataFieldToolset || !d->panel) return;
  const std::shared_ptr<WindowSystemModel> windowSystem = model();
  if (!windowSystem || !windowSystem->document() || !windowSystem->document()->project()) return;
  if (windowSystem->document()->project()->currentToolset() != d->toolset) return;
  // The panels name their activation "activate"; the export panel has none.
  if (d->panel->metaObject()->indexOfMethod("activate()") >= 0) {
    QMetaObject::invokeMethod(d->panel, "activate", Qt::DirectConnection);
  }
}

AbstractSection* makeSection(int toolset, const std::shared_ptr<MtrDashboard>& dashboard, QWidget* parent) {
  switch (toolset) {
    case 0: return new CanvasSizeSection(dashboard, parent);
    case 1: return new ImportSection(dashboard, parent);
    case 2: return new KeySection(dashboard, parent);
    case 3: return new MasksSection(dashboard, parent);
    case 4: return new FiltersSection(dashboard, parent);
    case 5: return new PositionSection(dashboard, parent);
    case 6: return new LayersSection(dashboard, parent);
    case 7: return new EffectsSection(dashboard, parent);
    case 8: return new OverlaySection(dashboard, parent);
    case 9: return new TextSection(dashboard, parent);
    case 10: return new ExportSection(dashboard, parent);
    default: return nullptr;
  }
}

}  // namespace mtr::ui
