/*
 * Holds the model weakly and gives toolbox panels three ways to set the project's current layer
 * type when their section opens. Each one looks the model up afresh through panelModel and changes
 * nothing if the model or its project is gone.
 */
#include "ui/panels/abstractcontrols.h"

#include "app/project/project.h"
#include "ui/model/mtrdocument.h"

namespace mtr::ui::common {

AbstractControls::AbstractControls(const std::shared_ptr<MattoraModel>& model, QWidget* parent)
    : QWidget(parent), m_model(model) {}

AbstractControls::~AbstractControls() = default;

void AbstractControls::activate() {}

std::shared_ptr<MattoraModel> AbstractControls::panelModel() const { return m_model.lock(); }

void AbstractControls::postCurrentLayerType() {
  const auto m = panelModel();
  if (!m || !m->document()) return;
  m->notify(Notification(DataTypeApplication, m->document()->id(), DataFieldCurrentLayerType, QVariant(), 1));
}

void AbstractControls::activateForeground() {
  const auto m = panelModel();
  const auto project = m ? m->project() : nullptr;
  if (!project) return;
  project->setCurrentLayerType(LayerTypeForeground);
  postCurrentLayerType();
}

int AbstractControls::activateTabbed() {
  const auto m = panelModel();
  const auto project = m ? m->project() : nullptr;
  if (!project) return LayerTypeForeground;
  // Foreground and Background both suit a tabbed panel and stay as they are, without a notice;
  // another type, such as the LayerTypeImage set by activateLayers, becomes Foreground and is
  // announced.
  const int type = project->currentLayerType();
  if (type == LayerTypeBackground || type == LayerTypeForeground) return type;
  project->setCurrentLayerType(LayerTypeForeground);
  postCurrentLayerType();
  return LayerTypeForeground;
}

void AbstractControls::activateLayers() {
  const auto m = panelModel();
  if (const auto project = m ? m->project() : nullptr) project->setCurrentLayerType(LayerTypeImage);
}

}  // namespace mtr::ui::common
