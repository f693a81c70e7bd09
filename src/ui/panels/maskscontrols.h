#pragma once

#include <QPoint>

#include <memory>

#include "app/items/mask.h"
#include "ui/panels/abstractcontrols.h"

class QTableWidget;
class QTableWidgetItem;

namespace mtr::ui::common {

class Button;
class MaskPropertiesWidget;
class ToolButton;

// The Masks toolset: the masks of the current foreground photo, newest on
// top, with adding, removing, reordering, renaming and enabling, the canvas
// tool mode (Create or Select), the straight/curved conversion of the
// selected points and the properties of the selected mask. It rebuilds from
// the document only when the project or the current photo changes; between
// those the table and the mask list change together through its own slots.
class MasksControls : public AbstractControls {
  Q_OBJECT
public:
  // A list holds at most this many masks from the panel.
  static constexpr int kMaximumMasks = 10;
  enum Column { ColumnEnabled = 0, ColumnName = 1, ColumnUp = 2, ColumnDown = 3, ColumnId = 4 };

  MasksControls(const std::shared_ptr<MattoraModel>& model, QWidget* parent);
  ~MasksControls() override;

  const QUuid& id() const override;
  void activate() override;
  void notified(const Notification& n) override;

  void setAllMasksEnabled(bool enabled);

  QTableWidget* table() const;
  MaskPropertiesWidget* properties() const;
  int currentRow() const;
  Button* addButton() const;
  Button* removeButton() const;
  Button* createButton() const;
  Button* selectButton() const;
  ToolButton* straightButton() const;
  ToolButton* curvedButton() const;
  Button* resetButton() const;

public slots:
  void SlotAddNewMask();
  void SlotRemoveMask();
  void SlotSetSelectedHandlesLinear();
  void SlotSetSelectedHandlesCurved();
  void SlotMaskModeChange();
  void SlotMaskTableCellClicked(int row, int column);
  void SlotResetMasks();
  void SlotAddMaskToTable(mtr::app::MaskPtr mask, bool viewProperties);
  void SlotMaskItemChanged(int row, int column);
  void SlotMaskItemDoubleClicked(QTableWidgetItem* item);
  void SlotDisplayContextMenu(const QPoint& pos);
  void SlotEnableAllMasks();
  void SlotDisableAllMasks();

private:
  void clearTable();
  void rebuildTable();
  void selectRow(int row);
  // Makes the mask of `row` the selected one: the panel shows its
  // properties and the canvas its outline.
  void announceRow(int row);
  QUuid rowId(int row) const;
  bool rowChecked(int row) const;
  void postMask(const QUuid& id, int field, const QVariant& value = QVariant());

  struct MasksControlsImpl;
  std::unique_ptr<MasksControlsImpl> d;
};

}  // namespace mtr::ui::common
