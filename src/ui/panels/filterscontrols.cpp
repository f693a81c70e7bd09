/*
 * Shows the filter stacks of the current foreground and background as tabs, and replaces them when
 * a notification says that the layers behind them have changed. While the panel is out of sight a
 * rebuild only drops the page and marks it stale; showEvent() and the accessors make stale pages
 * again. The strip follows the project's current layer type, and a click on a tab writes that type
 * back and announces it.
 */
#include "ui/panels/filterscontrols.h"

#include <QVBoxLayout>

#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "ui/model/projectmetatypes.h"
#include "ui/panels/filterswidget.h"
#include "ui/panels/tabwidget.h"

namespace mtr::ui::common {

struct FiltersControls::FiltersControlsImpl {
  QUuid id = QUuid::createUuid();
  TabWidget* tabs = nullptr;
  // Owned here although each page is also a child widget: reset() deletes the page, which unhooks
  // it from its Qt parent. That has to happen before the parent deletes its children, or the page
  // would be deleted twice.
  std::shared_ptr<FiltersWidget> foreground;
  std::shared_ptr<FiltersWidget> background;
  // Pages dropped while out of sight, made again when shown or asked for.
  bool foregroundStale = false;
  // Both flags start false, so a panel that has not yet heard of a project builds no pages when
  // shown.
  bool backgroundStale = false;
};

FiltersControls::FiltersControls(const std::shared_ptr<MattoraModel>& model, QWidget* parent)
    : AbstractControls(model, parent), d(new FiltersControlsImpl) {
  d->tabs = new TabWidget(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(d->tabs, 0);
  connect(d->tabs, &TabWidget::SignalTabClicked, this, &FiltersControls::SlotTabClicked);
}

FiltersControls::~FiltersControls() {
  // The pages go before the strip that shows them.
  d->foreground.reset();
  d->background.reset();
  delete d;
}

const QUuid& FiltersControls::id() const { return d->id; }
TabWidget* FiltersControls::tabs() const {
  const_cast<FiltersControls*>(this)->buildStalePages();
  return d->tabs;
}
// Makes a stale page first, so a caller can reach it while the toolset is hidden. The pointer
// holds only until the next rebuild and is null before the first one.
FiltersWidget* FiltersControls::foregroundPage() const {
  const_cast<FiltersControls*>(this)->buildStalePages();
  return d->foreground.get();
}
FiltersWidget* FiltersControls::backgroundPage() const {
  const_cast<FiltersControls*>(this)->buildStalePages();
  return d->background.get();
}

void FiltersControls::showEvent(QShowEvent* event) {
  buildStalePages();
  AbstractControls::showEvent(event);
}

void FiltersControls::activate() { d->tabs->setCurrentTab(app::LayerType(activateTabbed())); }

void FiltersControls::SlotTabClicked(int, app::LayerType layerType) {
  const auto m = panelModel();
  const auto project = m ? m->project() : nullptr;
  if (!project) return;
  project->setCurrentLayerType(layerType);
  postCurrentLayerType();
}

// A page out of sight is only dropped (its panels go now, as a rebuild
// would take them) and made when the toolset is shown: two dozen filter
// panels per page need not be built for every photo opened elsewhere.
void FiltersControls::rebuildPage(int layerType) {
  const bool foreground = layerType == app::kForegroundLayer;
  std::shared_ptr<FiltersWidget>& page = foreground ? d->foreground : d->background;
  // Also false when only an ancestor is hidden; showEvent() then makes the page once the panel
  // really appears.
  if (!isVisible()) {
    if (page) d->tabs->removePage(page.get());
    page.reset();
    (foreground ? d->foregroundStale : d->backgroundStale) = true;
    return;
  }
  makePage(layerType);
}

void FiltersControls::makePage(int layerType) {
  const bool foreground = layerType == app::kForegroundLayer;
  std::shared_ptr<FiltersWidget>& page = foreground ? d->foreground : d->background;
  (foreground ? d->foregroundStale : d->backgroundStale) = false;
  if (page) d->tabs->removePage(page.get());
  // The new page is complete before the assignment deletes the old one, which the strip has
  // already let go of.
  page = std::make_shared<FiltersWidget>(panelModel(), layerType, this);
  d->tabs->addPage(foreground ? tr("Foreground") : tr("Background"), page.get(), app::LayerType(layerType), false);
  showCurrentLayerTab();
}

void FiltersControls::buildStalePages() {
  if (!d->foregroundStale && !d->backgroundStale) return;
  if (d->foregroundStale) makePage(app::kForegroundLayer);
  if (d->backgroundStale) makePage(app::kBackgroundLayer);
  // Pages put back into an emptied strip show the first of them: the strip
  // shows the page of the tab it marks.
  const int marked = d->tabs->currentTabType();
  if (marked == app::kForegroundLayer || marked == app::kBackgroundLayer) d->tabs->setCurrentTab(app::LayerType(marked));
}

void FiltersControls::showCurrentLayerTab() {
  const auto m = panelModel();
  const auto project = m ? m->project() : nullptr;
  if (!project) return;
  const int type = project->currentLayerType();
  // Other layer types have no page here, so the strip keeps the tab it shows.
  if (type == app::kBackgroundLayer || type == app::kForegroundLayer) d->tabs->setCurrentTab(app::LayerType(type));
}

void FiltersControls::notified(const Notification& n) {
  const auto m = panelModel();
  const auto project = m ? m->project() : nullptr;
  if (!project) return;
  if (n.type == DataTypeApplication) {
    if (n.field == DataFieldCurrentLayerType) {
      d->tabs->setCurrentTab(app::LayerType(project->currentLayerType()));
    } else if (n.field == DataFieldProjectOpened) {
      rebuildPage(app::kForegroundLayer);
      rebuildPage(app::kBackgroundLayer);
      const int type = project->currentLayerType();
      if (type == app::kBackgroundLayer || type == app::kForegroundLayer) {
        d->tabs->setCurrentTab(app::LayerType(type));
      } else {
        // A project opened on a layer type without a tab falls back to the foreground tab. The
        // project's own type is changed and posted only while Filters is the current toolset;
        // otherwise just the strip moves, and the type stays as another toolset needs it.
        if (project->currentToolset() == app::ToolsetFilters) {
          project->setCurrentLayerType(app::kForegroundLayer);
          postCurrentLayerType();
        }
        d->tabs->setCurrentTab(app::kForegroundLayer);
      }
    }
  } else if (n.type == DataTypeForegroundLayer) {
    // A notice of unique settings counts only for the current foreground, whose filter list is on
    // show; one for another layer leaves both pages alone.
    if (n.field == DataFieldCurrentLayer ||
        (n.field == DataFieldUniqueSettings && n.id == project->layerManager()->currentForegroundId())) {
      rebuildPage(app::kForegroundLayer);
      rebuildPage(app::kBackgroundLayer);
    }
  } else if (n.type == DataTypeBackgroundLayer && n.field == DataFieldCurrentLayer) {
    // The foreground page lists the filters of the current foreground, so a new current background
    // leaves it standing.
    rebuildPage(app::kBackgroundLayer);
  }
}

}  // namespace mtr::ui::common
