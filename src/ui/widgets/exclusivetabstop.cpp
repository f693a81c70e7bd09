#include "ui/widgets/exclusivetabstop.h"

#include <QAbstractButton>
#include <QEvent>

#include <algorithm>

namespace mtr::ui::common {

namespace {

// The group as Qt forms it: the auto-exclusive, checkable buttons of one
// parent.
QList<QAbstractButton*> groupOf(const QAbstractButton* button) {
  QList<QAbstractButton*> group;
  if (!button->parentWidget()) return group;
  for (auto* other : button->parentWidget()->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly)) {
    if (other->autoExclusive() && other->isCheckable()) group << other;
  }
  return group;
}

void moveStopToChecked(const QAbstractButton* button) {
  const QList<QAbstractButton*> group = groupOf(button);
  if (std::none_of(group.begin(), group.end(), [](QAbstractButton* b) { return b->isChecked(); })) return;
  for (QAbstractButton* member : group) {
    const Qt::FocusPolicy policy = member->focusPolicy();
    member->setFocusPolicy(member->isChecked() ? Qt::FocusPolicy(policy | Qt::TabFocus)
                                               : Qt::FocusPolicy(policy & ~Qt::TabFocus));
  }
}

// The focus leaving a button: the arrow keys may have left it on one that
// is not chosen, where Qt would keep the stop.
class FocusLeaves : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FocusOut) moveStopToChecked(static_cast<QAbstractButton*>(watched));
    return false;
  }
};

}  // namespace

void keepTabStopAtChecked(QAbstractButton* button) {
  QObject::connect(button, &QAbstractButton::toggled, button, [button](bool checked) {
    if (checked) moveStopToChecked(button);
  });
  button->installEventFilter(new FocusLeaves(button));
}

}  // namespace mtr::ui::common
