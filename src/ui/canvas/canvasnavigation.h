#pragma once

#include <QUuid>

#include "ui/canvas/canvastoolbarwidget.h"
#include "ui/model/canvastypes.h"

class QAction;

namespace mtr::ui::common {

class CheckBox;
class ToolButton;

// The photo navigation bar under the canvas: the current foreground's unique
// and batched toggles, the foreground and background switches, and steps to
// the previous and next foreground and background in the import list's order.
class CanvasNavigation : public CanvasToolbarWidget {
  Q_OBJECT
public:
  CanvasNavigation(const std::weak_ptr<MattoraModel>& model, QWidget* parent);
  ~CanvasNavigation() override;

  // Shows the document's state again.
  void refresh();
  void setNavigationData(int dataType, const CanvasNavigationData& data);
  void setShortcutsEnabled(bool enabled);

  ToolButton* uniqueButton() const { return m_unique; }
  ToolButton* batchedButton() const { return m_batched; }
  CheckBox* foregroundCheck() const { return m_foregroundCheck; }
  CheckBox* backgroundCheck() const { return m_backgroundCheck; }
  // 0 previous foreground, 1 next foreground, 2 previous background, 3 next background.
  ToolButton* stepButton(int which) const { return m_steps[which]; }

private slots:
  void SlotUniqueButtonClicked();
  void SlotBatchedButtonClicked();
  void SlotToggleUniqueButton();
  void SlotToggleBatchedButton();
  void SlotForegroundEnabledStateChanged(int state);
  void SlotBackgroundEnabledStateChanged(int state);
  void SlotSelectPreviousForeground();
  void SlotSelectNextForeground();
  void SlotSelectPreviousBackground();
  void SlotSelectNextBackground();

private:
  void writeToggle(bool unique);
  void selectForeground(const QUuid& id);
  void selectBackground(const QUuid& id);

  ToolButton* m_unique = nullptr;
  ToolButton* m_batched = nullptr;
  CheckBox* m_foregroundCheck = nullptr;
  CheckBox* m_backgroundCheck = nullptr;
  ToolButton* m_steps[4] = {};
  QUuid m_ids[4];
  QList<QAction*> m_actions;
};

}  // namespace mtr::ui::common
