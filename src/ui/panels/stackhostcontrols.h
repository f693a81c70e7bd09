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
// switched. A host out of sight only drops its stack then, and makes the new
// one when it is shown or asked for it: a stack is a hundred widgets, and a
// photo opened on the Import toolset need not wait for the ones it hides.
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
  Stack* stack() const {
    if (m_stale) const_cast<StackHostControls*>(this)->rebuild();
    return m_stack.get();
  }

  void notified(const Notification& n) override {
    if (n.type == DataTypeApplication && n.field == DataFieldProjectOpened) {
      renew();
    } else if (n.type == DataTypeForegroundLayer && n.field == DataFieldCurrentLayer) {
      renew();
    } else if (n.type == DataTypeForegroundLayer && n.field == DataFieldUniqueSettings) {
      const auto m = panelModel();
      const auto project = m ? m->project() : nullptr;
      if (project && n.id == project->layerManager()->currentForegroundId()) renew();
    }
  }

protected:
  void showEvent(QShowEvent* event) override {
    if (m_stale) rebuild();
    AbstractControls::showEvent(event);
  }

private:
  void renew() {
    if (isVisible()) {
      rebuild();
      return;
    }
    // The panels go now, as a rebuild would take them: none lives on over
    // items it no longer shows.
    if (m_stack) m_layout->removeWidget(m_stack.get());
    m_stack.reset();
    m_stale = true;
  }

  void rebuild() {
    m_stale = false;
    if (m_stack) m_layout->removeWidget(m_stack.get());
    m_stack = std::make_shared<Stack>(panelModel(), this);
    m_layout->addWidget(m_stack.get(), 0);
  }

  QUuid m_id;
  QVBoxLayout* m_layout;
  std::shared_ptr<Stack> m_stack;
  bool m_stale = false;
};

}  // namespace mtr::ui::common
