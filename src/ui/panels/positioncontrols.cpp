/*
 * Keeps two placement widgets, one per layer type, in step with the project through a single
 * notification handler. A tab click writes the project's current layer type and posts it, while a
 * notification of that type moves the tab strip. Settings and layer changes make a widget reload
 * its values and mirror state; a transform change reloads the values alone.
 */
#include "ui/panels/positioncontrols.h"

#include <QVBoxLayout>

#include "app/project/layermanager.h"
#include "app/project/imagelayerlist.h"
#include "app/project/project.h"
#include "ui/model/projectmetatypes.h"
#include "ui/panels/positionwidget.h"
#include "ui/panels/tabwidget.h"

namespace mtr::ui::common {

struct PositionControls::PositionControlsImpl {
  QUuid id = QUuid::createUuid();
  TabWidget* tabs = nullptr;
  PositionWidget* foreground = nullptr;
  PositionWidget* background = nullptr;
};

PositionControls::PositionControls(const std::shared_ptr<MattoraModel>& model, QWidget* parent)
    : AbstractControls(model, parent), d(new PositionControlsImpl) {
  d->tabs = new TabWidget(this);
  d->foreground = new PositionWidget(model, app::kForegroundLayer, this);
  d->background = new PositionWidget(model, app::kBackgroundLayer, this);
  d->tabs->addPage(tr("Foreground"), d->foreground, app::kForegroundLayer, false);
  d->tabs->addPage(tr("Background"), d->background, app::kBackgroundLayer, false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(d->tabs);
  connect(d->tabs, &TabWidget::SignalTabClicked, this, &PositionControls::SlotTabClicked);
}

// Frees only the private struct; the widgets it points to were created with this panel as parent,
// so Qt's object tree deletes them.
PositionControls::~PositionControls() { delete d; }

const QUuid& PositionControls::id() const { return d->id; }
TabWidget* PositionControls::tabs() const { return d->tabs; }
PositionWidget* PositionControls::foregroundWidget() const { return d->foreground; }
PositionWidget* PositionControls::backgroundWidget() const { return d->background; }

void PositionControls::activate() { d->tabs->setCurrentTab(app::LayerType(activateTabbed())); }

void PositionControls::SlotTabClicked(int, app::LayerType layerType) {
  const auto m = panelModel();
  const auto project = m ? m->project() : nullptr;
  if (!project) return;
  project->setCurrentLayerType(layerType);
  postCurrentLayerType();
}

void PositionControls::notified(const Notification& n) {
  const auto m = panelModel();
  const auto project = m ? m->project() : nullptr;
  if (!project) return;
  const auto layers = project->layerManager();
  switch (n.type) {
  case DataTypeApplication:
    if (n.field == DataFieldCurrentLayerType) {
      d->tabs->setCurrentTab(app::LayerType(project->currentLayerType()));
    } else if (n.field == DataFieldProjectOpened) {
      d->foreground->refresh();
      d->background->refresh();
      int type = project->currentLayerType();
      // Any other layer type has no tab here, so the strip falls back to Foreground. The project's
      // own layer type is changed only while the Position toolset is current, so opening a project
      // in another toolset keeps its selection.
      if (type != app::kForegroundLayer && type != app::kBackgroundLayer) {
        if (project->currentToolset() == app::ToolsetPosition) {
          project->setCurrentLayerType(app::kForegroundLayer);
          postCurrentLayerType();
        }
        type = app::kForegroundLayer;
      }
      d->tabs->setCurrentTab(app::LayerType(type));
    }
    break;
  case DataTypeForegroundLayer:
    // A settings change counts only when it names the current foreground, whereas a change of
    // current layer counts whatever id it carries.
    if ((n.field == DataFieldUniqueSettings && n.id == layers->currentForegroundId()) ||
        n.field == DataFieldCurrentLayer) {
      d->foreground->refresh();
      d->background->refresh();
    }
    break;
  case DataTypeBackgroundLayer:
    if (n.field == DataFieldCurrentLayer) d->background->refresh();
    break;
  case DataTypeDocument:
    if (n.field == DataFieldLayerTransform) {
      const auto list = layers->imageLayerList();
      // Every id but the foreground's goes to the background widget, which ignores it unless it
      // names the current background layer.
      if (list && n.id == list->foregroundId())
        d->foreground->refreshFromLayer(n.id);
      else
        d->background->refreshFromLayer(n.id);
    }
    break;
  default:
    break;
  }
}

}  // namespace mtr::ui::common
