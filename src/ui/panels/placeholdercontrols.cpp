/*
 * Shows a caption, optionally under Foreground and Background tabs, for a toolset identified by
 * its activation mode. The mode is fixed at construction and decides both whether the tabs exist
 * and what activate() does. A tab click writes the layer type to the project, and notified()
 * brings the tabs back in line when the project's type changes or a project is opened.
 */
#include "ui/panels/placeholdercontrols.h"

#include <QVBoxLayout>

#include "app/project/project.h"
#include "ui/panels/tabwidget.h"
#include "ui/widgets/container.h"

namespace mtr::ui::common {

struct PlaceholderControls::PlaceholderControlsImpl {
  QUuid id = QUuid::createUuid();
  Activation activation = ActivateNothing;
  TabWidget* tabs = nullptr;
};

PlaceholderControls::PlaceholderControls(const std::shared_ptr<MattoraModel>& model, const QString& title,
                                         Activation activation, QWidget* parent)
    : AbstractControls(model, parent), d(new PlaceholderControlsImpl) {
  d->activation = activation;
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  if (activation == ActivateTabs) {
    d->tabs = new TabWidget(this);
    d->tabs->addPage(tr("Foreground"), new QWidget(d->tabs), app::kForegroundLayer, false);
    d->tabs->addPage(tr("Background"), new QWidget(d->tabs), app::kBackgroundLayer, false);
    // The type is stored in the project before it is announced, because a listener such as
    // notified() reads it back from the project. Without a project a click changes nothing there.
    connect(d->tabs, &TabWidget::SignalTabClicked, this, [this](int, app::LayerType type) {
      const auto m = panelModel();
      if (const auto project = m ? m->project() : nullptr) {
        project->setCurrentLayerType(type);
        postCurrentLayerType();
      }
    });
    layout->addWidget(d->tabs, 0);
  }
  auto* caption = new ToolboxLabel(title, this);
  caption->setContentsMargins(5, 5, 5, 5);
  layout->addWidget(caption, 0);
  layout->addStretch(1);
}

PlaceholderControls::~PlaceholderControls() { delete d; }

const QUuid& PlaceholderControls::id() const { return d->id; }
TabWidget* PlaceholderControls::tabs() const { return d->tabs; }

void PlaceholderControls::activate() {
  switch (d->activation) {
  case ActivateForeground: activateForeground(); break;
  // The tabs are safe to use without a check, as the constructor makes them for exactly this mode.
  // activateTabbed() supplies the type to select.
  case ActivateTabs: d->tabs->setCurrentTab(app::LayerType(activateTabbed())); break;
  case ActivateLayers: activateLayers(); break;
  case ActivateNothing: break;
  }
}

void PlaceholderControls::notified(const Notification& n) {
  // Panels made in another mode have no tabs to update and leave here.
  if (!d->tabs || n.type != DataTypeApplication) return;
  if (n.field != DataFieldCurrentLayerType && n.field != DataFieldProjectOpened) return;
  const auto m = panelModel();
  if (const auto project = m ? m->project() : nullptr) d->tabs->setCurrentTab(app::LayerType(project->currentLayerType()));
}

}  // namespace mtr::ui::common
