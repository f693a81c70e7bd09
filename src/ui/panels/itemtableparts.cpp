/*
 * Builds the widgets and actions that the list panels share, and opens the table's context menu.
 * build must run first, because layOut and showContextMenu use the pointers it fills in. layOut
 * then stacks the parts in the owner's column, and the panel calls showContextMenu when the table
 * asks for a menu.
 */
#include "ui/panels/itemtableparts.h"

#include <QAction>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPixmap>
#include <QVBoxLayout>

#include "ui/base/theme.h"
#include "ui/widgets/button.h"
#include "ui/widgets/choicecontrols.h"
#include "ui/base/prompter.h"
#include "ui/widgets/container.h"
#include "ui/widgets/menu.h"
#include "ui/widgets/textentry.h"

namespace mtr::ui::common {

namespace {

// The struct is not a QObject and has no tr of its own, so its texts are looked up under one fixed
// context.
QString trParts(const char* text) { return QCoreApplication::translate("ItemTableParts", text); }

}  // namespace

void ItemTableParts::build(QWidget* owner, const QString& title, const QString& addText, const QString& removeText,
                           int columns, int nameColumn, std::initializer_list<int> hiddenColumns) {
  box = new Container(title, 0, owner);
  addButton =
      new Button(addText, pictureFromFile(QStringLiteral(":/Icons/Plus.png")), Button::Large | Button::Stretching, box);
  removeButton = new Button(removeText, pictureFromFile(QStringLiteral(":/Icons/Minus.png")), Button::Large, box);
  table = new TableWidget(0, columns, box);
  for (int column : hiddenColumns) table->setColumnHidden(column, true);
  // With this policy the table emits customContextMenuRequested instead of handling the click
  // itself; that signal supplies the position for showContextMenu.
  table->setContextMenuPolicy(Qt::CustomContextMenu);
  table->setSelectionMode(QAbstractItemView::NoSelection);
  table->setItemDelegateForColumn(nameColumn, new LineEditDelegate(table));
  table->horizontalHeader()->setSectionResizeMode(nameColumn, QHeaderView::Stretch);
  enableAllAction = new QAction(trParts("Enable All"), owner);
  disableAllAction = new QAction(trParts("Disable All"), owner);
  removeAllAction = new QAction(trParts("Remove All"), owner);
  resetButton = new Button(trParts("Reset"), pictureFromFile(QStringLiteral(":/Icons/Reset.png")), 0, owner);

  // Made without a parent; body adopts it in addLayout below.
  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(10);
  buttons->addWidget(addButton);
  buttons->addWidget(removeButton);
  body = new QVBoxLayout;
  body->setContentsMargins(10, 10, 10, 10);
  body->setSpacing(10);
  body->addLayout(buttons);
  body->addWidget(table);
  box->setBodyLayout(body);
}

void ItemTableParts::layOut(QWidget* owner, QWidget* properties, int margin, int spacing) const {
  properties->hide();
  auto* layout = new QVBoxLayout(owner);
  layout->setContentsMargins(margin, margin, margin, margin);
  layout->setSpacing(spacing);
  layout->addWidget(box);
  layout->addWidget(properties);
  layout->addWidget(resetButton, 0, Qt::AlignRight);
  // The stretch takes the spare height, so the parts stay at the top.
  layout->addStretch(1);
}

void ItemTableParts::showContextMenu(const QPoint& pos, bool withRemoveAll) const {
  if (table->rowCount() == 0) return;
  // The menu lives for this call only. The actions belong to the owner given to build, and adding
  // them here does not transfer them.
  Menu menu(table);
  menu.addAction(enableAllAction);
  menu.addAction(disableAllAction);
  if (withRemoveAll) {
    menu.addSeparator();
    menu.addAction(removeAllAction);
  }
  prompter().popupMenu(&menu, table->viewport()->mapToGlobal(pos));
}

}  // namespace mtr::ui::common
