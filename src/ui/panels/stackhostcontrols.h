#pragma once

#include <QVBoxLayout>

#include <memory>

#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "ui/panels/abstractcontrols.h"

namespace mtr::ui::common {

// The hosts of one stack of the current foreground's items (keys,
// composite effects): the stack is made afresh for every project and every
// other foreground, and when the current foreground's unique settings are
// switched.
template <class Stack>
class StackHostControls : public AbstractControls {
public:
  StackHostControls(const std::shared_ptr<MattoraModel>& model, QWidget* parent)
      : AbstractControls(model, parent), m_id(QUuid::createUuid()), m_layout(new QVBoxLayout(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
  }

  const QUuid& id() const override { return m_id; }
  void activate() override { activateForeground(); }
  Stack* stack() const { return m_stack.get(); }

  void notified(const Notification& n) override {
    if (n.type == DataTypeApplication && n.field == DataFieldProjectOpened) {
      rebuild();
    } else if (n.type == DataTypeForegroundLayer && n.field == DataFieldCurrentLayer) {
      rebuild();
    } else if (n.type == DataTypeForegroundLayer && n.field == DataFieldUniqueSettings) {
      const auto m = panelModel();
      const auto project = m ? m->project() : nullptr;
      if (project && n.id == project->layerManager()->currentForegroundId()) rebuild();
    }
  }

private:
  void rebuild() {
    if (m_stack) m_layout->removeWidget(m_stack.get());
    m_stack = std::make_shared<Stack>(panelModel(), this);
    m_layout->addWidget(m_stack.get(), 0);
  }

  QUuid m_id;
  QVBoxLayout* m_layout;
  std::shared_ptr<Stack> m_stack;
};

}  // namespace mtr::ui::common
