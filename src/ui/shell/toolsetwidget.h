#pragma once

#include <QFrame>
#include <QToolButton>

#include <memory>

#include "ui/model/modelobserveradaptor.h"
#include "ui/model/windowsystemmodel.h"
#include "ui/shell/windowowner.h"

class QAction;

namespace mtr::ui {

// One toolset's button: icon and upper text, blue when chosen.
class ToolsetButton : public QToolButton {
  Q_OBJECT
public:
  ToolsetButton(const QIcon& icon, const QString& text, QWidget* parent = nullptr);
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;
};

// The column of the eleven toolset buttons over the viewer. Choosing a
// toolset stores it in the project and announces it once; the checked button
// follows that announcement, so the selector keeps no copy of its own.
class ToolsetWidget : public QFrame, public common::ModelObserverAdaptor<WindowSystemModel> {
  Q_OBJECT
public:
  ToolsetWidget(const WindowOwner& owner, QWidget* parent = nullptr);
  ~ToolsetWidget() override;

  void notified(const common::Notification& n) override;
  ToolsetButton* button(int toolset) const;

private slots:
  void SlotCycleToolsetDown();
  void SlotCycleToolsetUp();
  void SlotToolsetActionTriggered(QAction* action);
  void SlotButtonChecked();

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void selectToolset(int toolset);
  void cycle(int step);

  struct ToolsetWidgetImpl;
  std::unique_ptr<ToolsetWidgetImpl> d;
};

}  // namespace mtr::ui
