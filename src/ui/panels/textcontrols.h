#pragma once

#include <memory>

#include "ui/panels/abstractcontrols.h"

class QPoint;
class QTableWidgetItem;

namespace mtr::app {
class TextItem;
}

namespace mtr::ui::common {

class Button;
class TableWidget;
class TextPropertiesWidget;

// The Text toolset: the current photo's texts in a table (the last text,
// drawn above the others, on top), with adding, removing, renaming,
// enabling and reordering, and the selected text's properties below.
class TextControls : public AbstractControls {
  Q_OBJECT
public:
  static constexpr int maxTextItems = 5;

  TextControls(const std::shared_ptr<MattoraModel>& model, QWidget* parent);
  ~TextControls() override;

  const QUuid& id() const override;
  void activate() override;
  void notified(const Notification& n) override;

  // Puts a row for the text at the top; the properties then show it.
  void SlotAddTextItemToTable(const std::shared_ptr<app::TextItem>& textItem, bool viewProperties = false,
                              bool initFromRegistry = false, bool selectRow = false);

  int currentRow() const;
  TableWidget* table() const;
  Button* addButton() const;
  Button* removeButton() const;
  Button* resetButton() const;
  TextPropertiesWidget* properties() const;

public slots:
  void SlotAddNewTextItem();
  void SlotRemoveTextItem();
  void SlotTextTableCellClicked(int row, int column);
  void SlotResetTextItems();
  void SlotTextItemChanged(int row, int column);
  void SlotTextItemDoubleClicked(QTableWidgetItem* item);
  void SlotDisplayContextMenu(const QPoint& pos);
  void SlotEnableAllTextItems();
  void SlotDisableAllTextItems();

private:
  void refresh();
  void clearTable();
  void setAllTextItemsEnabled(bool on);
  void selectRow(int row);
  void clearSelection();
  QUuid rowId(int row) const;
  void post(const QUuid& id, int field, const QVariant& value);

  struct TextControlsImpl;
  TextControlsImpl* d;
};

}  // namespace mtr::ui::common
