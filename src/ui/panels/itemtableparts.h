#pragma once

#include <QString>

#include <initializer_list>

class QAction;
class QPoint;
class QVBoxLayout;
class QWidget;

namespace mtr::ui::common {

class Button;
class Container;
class TableWidget;

// What the list panels (layers, masks, texts) have in common: a titled box
// with Add and Remove over a table of named rows whose id column is hidden,
// the table's Enable All / Disable All / Remove All actions, and below the
// box the item's properties and the panel's Reset button. Each panel wires
// the parts to its own slots.
struct ItemTableParts {
  Container* box = nullptr;
  Button* addButton = nullptr;
  Button* removeButton = nullptr;
  TableWidget* table = nullptr;
  QAction* enableAllAction = nullptr;
  QAction* disableAllAction = nullptr;
  QAction* removeAllAction = nullptr;
  Button* resetButton = nullptr;
  // The box's body: the buttons, then the table; a panel may add rows below.
  QVBoxLayout* body = nullptr;

  // Makes the parts as children of `owner`. Rows are never selected by a
  // click (the panel marks the row of the selected item itself); the name
  // column stretches and is edited in place.
  void build(QWidget* owner, const QString& title, const QString& addText, const QString& removeText, int columns,
             int nameColumn, std::initializer_list<int> hiddenColumns);

  // The owner's column: the box, the properties (hidden until an item is
  // chosen), Reset at the right, and the space left below.
  void layOut(QWidget* owner, QWidget* properties, int margin, int spacing) const;

  // The table's menu at `pos` (the table's request, in its viewport's
  // coordinates), through the prompter; nothing over an empty table.
  void showContextMenu(const QPoint& pos, bool withRemoveAll = true) const;
};

}  // namespace mtr::ui::common
