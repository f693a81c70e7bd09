/*
 * Keeps three things in step: the text list in the current foreground's settings, the table rows
 * and the properties below. Rows run opposite to the list, and each carries its text's id, by
 * which the slots find the text again. User actions change the list first and then notify the
 * model, so observers see the new state. Project and foreground notifications come back through
 * notified(), which rebuilds the table from the list. Code that fills or alters cells blocks the
 * table's signals, since cellChanged is also raised by changes made in code.
 */
#include "ui/panels/textcontrols.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include "app/items/textitem.h"
#include "app/items/textlist.h"
#include "app/project/foregroundimagelayersettings.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "ui/base/fileidentity.h"
#include "ui/base/prompter.h"
#include "ui/base/theme.h"
#include "ui/model/mtrdocument.h"
#include "ui/model/notificationvocabulary.h"
#include "ui/panels/itemtableparts.h"
#include "ui/panels/textpropertieswidget.h"
#include "ui/widgets/button.h"
#include "ui/widgets/choicecontrols.h"
#include "ui/widgets/container.h"
#include "ui/widgets/menu.h"
#include "ui/widgets/signalblocker.h"
#include "ui/widgets/textentry.h"

namespace mtr::ui::common {

namespace {

enum Column { ColumnEnabled = 0, ColumnName = 1, ColumnUp = 2, ColumnDown = 3, ColumnId = 4, ColumnCount = 5 };

// The pointer leads into the current foreground's settings, so it is fetched anew for each
// operation and not stored: another photo means another list. Null without a model, a project or
// settings.
app::TextList* textListOf(const std::shared_ptr<MattoraModel>& model) {
  const auto project = model ? model->project() : nullptr;
  if (!project) return nullptr;
  const auto settings = project->layerManager()->currentForegroundSettings();
  return settings ? &settings->textList() : nullptr;
}

// Null for a missing list, a null id or an id the list does not know; a result other than 0 from
// textItem() counts as not found.
app::TextItemPtr findText(app::TextList* list, const QUuid& id) {
  app::TextItemPtr text;
  if (!list || id.isNull() || list->textItem(id, text) != 0) return nullptr;
  return text;
}

}  // namespace

struct TextControls::TextControlsImpl {
  QUuid id = QUuid::createUuid();
  // Row of the selected text, -1 for none. It is kept apart from the table's own current cell,
  // which a click on a check box or an arrow moves as well.
  int currentRow = -1;
  // The cell's text at the last double click, put back if the user leaves the name empty.
  QString nameBeforeEdit;
  ItemTableParts list;
  TextPropertiesWidget* properties = nullptr;
};

TextControls::TextControls(const std::shared_ptr<MattoraModel>& model, QWidget* parent)
    : AbstractControls(model, parent), d(new TextControlsImpl) {
  // build() comes first: the table, buttons and actions connected below are taken from the list
  // parts.
  d->list.build(this, tr("Text"), tr("Add Text"), tr("Remove Text"), ColumnCount, ColumnName, {ColumnId});
  d->list.table->setFixedHeight(160);
  d->list.box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  d->properties = new TextPropertiesWidget(model, this);
  d->properties->setEnabled(true);
  d->list.layOut(this, d->properties, 0, 10);

  connect(d->list.addButton, &QToolButton::clicked, this, &TextControls::SlotAddNewTextItem);
  connect(d->list.removeButton, &QToolButton::clicked, this, &TextControls::SlotRemoveTextItem);
  connect(d->list.table, &QTableWidget::cellClicked, this, &TextControls::SlotTextTableCellClicked);
  connect(d->list.removeAllAction, &QAction::triggered, this, &TextControls::SlotResetTextItems);
  connect(d->list.resetButton, &QToolButton::clicked, this, &TextControls::SlotResetTextItems);
  connect(d->list.table, &QTableWidget::cellChanged, this, &TextControls::SlotTextItemChanged);
  connect(d->list.table, &QTableWidget::itemDoubleClicked, this, &TextControls::SlotTextItemDoubleClicked);
  connect(d->list.table, &QWidget::customContextMenuRequested, this, &TextControls::SlotDisplayContextMenu);
  connect(d->list.enableAllAction, &QAction::triggered, this, &TextControls::SlotEnableAllTextItems);
  connect(d->list.disableAllAction, &QAction::triggered, this, &TextControls::SlotDisableAllTextItems);
}

TextControls::~TextControls() { delete d; }

const QUuid& TextControls::id() const { return d->id; }
void TextControls::activate() { activateForeground(); }
int TextControls::currentRow() const { return d->currentRow; }
TableWidget* TextControls::table() const { return d->list.table; }
Button* TextControls::addButton() const { return d->list.addButton; }
Button* TextControls::removeButton() const { return d->list.removeButton; }
Button* TextControls::resetButton() const { return d->list.resetButton; }
TextPropertiesWidget* TextControls::properties() const { return d->properties; }

// A row without an id cell gives a null id, which findText() turns into no text.
QUuid TextControls::rowId(int row) const {
  const QTableWidgetItem* item = d->list.table->item(row, ColumnId);
  return item ? QUuid(item->data(Qt::UserRole).toString()) : QUuid();
}

// Replaces the selection with the whole row. This raises no cellClicked, so neither d->currentRow
// nor the list's selected text changes here; callers set those themselves.
void TextControls::selectRow(int row) {
  d->list.table->setCurrentCell(row, ColumnName,
                           QItemSelectionModel::Clear | QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void TextControls::post(const QUuid& id, int field, const QVariant& value) {
  if (const auto m = panelModel())
    m->notify(Notification(DataTypeTextItem, id, DataField(field), value, NotificationModel::kFinal));
}

// No text selected: the properties have nothing to show.
void TextControls::clearSelection() {
  d->properties->hide();
  d->properties->setEnabled(true);
  if (app::TextList* list = textListOf(panelModel())) {
    // Numbering starts over only once the list is empty, so the next text added is "Text #1"
    // again.
    if (list->count() == 0) list->setNameSuffix(1);
    list->setCurrentSelectedTextIndex(QUuid());
  }
  d->currentRow = -1;
}

// Inserting at row 0 pushes the existing rows down by one, and d->currentRow is not adjusted here:
// refresh() and SlotAddNewTextItem() set it after their rows are in.
void TextControls::SlotAddTextItemToTable(const std::shared_ptr<app::TextItem>& textItem, bool viewProperties,
                                          bool initFromRegistry, bool selectRowAfter) {
  if (!textItem) return;
  // Without this, setting the name cell would raise cellChanged and run SlotTextItemChanged on a
  // row that has no id cell yet.
  SignalBlocker blocker(d->list.table);
  d->list.table->insertRow(0);
  auto* enabled = new QTableWidgetItem;
  enabled->setToolTip(tr("Enable/Disable"));
  enabled->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
  enabled->setCheckState(textItem->isEnabled() ? Qt::Checked : Qt::Unchecked);
  d->list.table->setItem(0, ColumnEnabled, enabled);
  auto* name = new QTableWidgetItem(textItem->textItemName());
  name->setTextAlignment(Qt::AlignVCenter);
  d->list.table->setItem(0, ColumnName, name);
  if (selectRowAfter) selectRow(0);
  auto* up = new QTableWidgetItem(iconFromFile(QStringLiteral(":/Icons/FilterUp.png")), QString());
  up->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  d->list.table->setItem(0, ColumnUp, up);
  auto* down = new QTableWidgetItem(iconFromFile(QStringLiteral(":/Icons/FilterDown.png")), QString());
  down->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  d->list.table->setItem(0, ColumnDown, down);
  auto* id = new QTableWidgetItem(textItem->id().toString());
  // rowId() reads the id from this role, not from the cell's text.
  id->setData(Qt::UserRole, textItem->id().toString());
  d->list.table->setItem(0, ColumnId, id);
  for (int column : {ColumnEnabled, ColumnUp, ColumnDown}) d->list.table->resizeColumnToContents(column);
  d->properties->setEnabled(true);
  // The properties move to the added text even when its row is not selected; the postAppearance()
  // that callers issue next relies on it.
  d->properties->setTextItem(textItem->id(), viewProperties, initFromRegistry);
}

void TextControls::clearTable() {
  SignalBlocker blocker(d->list.table);
  // clear() empties the cells but keeps the rows, so the row count is set to 0 separately.
  d->list.table->clear();
  d->list.table->setRowCount(0);
}

void TextControls::refresh() {
  // A refresh comes whenever a photo is made current (one arriving in the
  // hot folder too), also while the user is typing a text: the text being
  // typed, still selected and still the same, keeps its cursor and
  // selection rather than jumping to its end under the next key.
  QTextEdit* const editor = d->properties->textEdit();
  // Taken before the table is rebuilt, because each row added below points the properties, and
  // with them the editor, at another text.
  const QUuid editedId = d->properties->textId();
  const QString editedText = editor->toPlainText();
  const int editedAnchor = editor->textCursor().anchor();
  const int editedPosition = editor->textCursor().position();
  clearTable();
  app::TextList* list = textListOf(panelModel());
  if (!list || list->count() == 0) {
    clearSelection();
    return;
  }
  const QUuid saved = list->currentSelectedTextIndex();
  bool selectedEnabled = true;
  int savedPosition = -1;
  int position = 0;
  // Cannot be null here: a list was found, and textListOf() finds one only through a model.
  const std::shared_ptr<MattoraModel> hub = panelModel();
  // Goes from the first text to the last, each inserted at row 0, so the last one ends on top.
  // Each text is announced as inserted before its appearance is posted, while the properties still
  // point at it.
  for (const auto& text : *list) {
    if (!text) {
      ++position;
      continue;
    }
    SlotAddTextItemToTable(text);
    if (text->id() == saved) {
      selectedEnabled = text->isEnabled();
      savedPosition = position;
    }
    hub->notifyInserted(Notification(DataTypeTextItem, text->id(), DataFieldObject, QVariant(),
                                     NotificationModel::kFinal));
    d->properties->postAppearance();
    ++position;
  }
  // A selection that names no text of the list (a damaged project) selects
  // nothing rather than leaving the properties on a text that is not there.
  if (savedPosition < 0) {
    clearSelection();
    return;
  }
  // Turns a list position into a row. With three texts, position 0 is row 3 - 1 - 0 = 2, the
  // bottom one, and position 2 is row 0.
  d->currentRow = d->list.table->rowCount() - 1 - savedPosition;
  selectRow(d->currentRow);
  // The loop left the properties on the last text added, so they are brought back to the selected
  // one.
  d->properties->setTextItem(saved, true, false);
  d->properties->setEnabled(selectedEnabled);
  // The old positions fit only if the same text is selected and its characters are unchanged;
  // otherwise they could lie beyond the end.
  if (!editedId.isNull() && saved == editedId && editor->toPlainText() == editedText) {
    SignalBlocker blocker(editor);
    QTextCursor cursor = editor->textCursor();
    // Anchor first, then the position with the anchor kept, which restores the direction too:
    // anchor 5 and position 2 is again a selection made backwards.
    cursor.setPosition(editedAnchor);
    cursor.setPosition(editedPosition, QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
  }
}

void TextControls::SlotAddNewTextItem() {
  app::TextList* list = textListOf(panelModel());
  if (!list) return;
  // Tested before anything is created: with five texts in the list, the sixth is refused and the
  // list, table and suffix stay as they were.
  if (list->count() >= maxTextItems) {
    prompter().warning(this, tr("You have already added the maximum number of text items to this project."));
    return;
  }
  auto text = std::make_shared<app::TextItem>();
  text->setTextItemName(tr("Text #%1").arg(list->nameSuffix()));
  list->add(text);
  // Selects the new row, which is why the table's current row can be read straight afterwards.
  SlotAddTextItemToTable(text, true, true, true);
  d->currentRow = d->list.table->currentRow();
  list->setCurrentSelectedTextIndex(text->id());
  if (const auto hub = panelModel())
    hub->notifyInserted(Notification(DataTypeTextItem, text->id(), DataFieldObject, QVariant(),
                                     NotificationModel::kFinal));
  d->properties->postAppearance();
  // Counts up per text added and is not lowered by a removal: after adding #1 and #2 and removing
  // #1, the next is "Text #3".
  list->incrementNameSuffix();
}

void TextControls::SlotRemoveTextItem() {
  int row = d->currentRow;
  if (row < 0 || row >= d->list.table->rowCount()) return;
  app::TextList* list = textListOf(panelModel());
  // Read before the row goes; afterwards the same row number belongs to another text or to none.
  const QUuid removed = rowId(row);
  {
    SignalBlocker blocker(d->list.table);
    d->list.table->removeRow(row);
  }
  if (list) list->remove(removed);
  if (const auto hub = panelModel())
    hub->notifyRemoved(Notification(DataTypeTextItem, removed, DataFieldObject, QVariant(), NotificationModel::kFinal));
  if (d->list.table->rowCount() == 0) {
    clearSelection();
    return;
  }
  // The row above takes over the selection: removing row 2 selects row 1, and removing row 0
  // selects the row that moved up into its place.
  row = std::max(row - 1, 0);
  d->currentRow = row;
  selectRow(row);
  const QUuid id = rowId(row);
  d->properties->setTextItem(id, true, false);
  d->properties->setEnabled(d->list.table->item(row, ColumnEnabled)->checkState() == Qt::Checked);
  if (list) list->setCurrentSelectedTextIndex(id);
  post(id, DataFieldTextSelection, true);
}

void TextControls::SlotResetTextItems() {
  if (d->list.table->rowCount() == 0) return;
  const auto answer = prompter().warning(this, tr("Are you sure you wish to remove all the text items?"),
                                         QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Yes);
  if (answer != QMessageBox::Yes) return;
  app::TextList* list = textListOf(panelModel());
  {
    SignalBlocker blocker(d->list.table);
    // Row 0 is taken each time because the rest move up. The text leaves the list before its row
    // does, as the row holds the id.
    while (d->list.table->rowCount() > 0) {
      if (list) list->remove(rowId(0));
      d->list.table->removeRow(0);
    }
  }
  clearSelection();
  // One notification under the document's id stands for the whole clearing, in place of one
  // removal per text.
  if (const auto hub = panelModel()) post(hub->document()->id(), DataFieldTextItemsCleared, QVariant());
}

void TextControls::SlotTextTableCellClicked(int row, int column) {
  if (row < 0 || row >= d->list.table->rowCount()) return;
  app::TextList* list = textListOf(panelModel());
  const QUuid id = rowId(row);
  const auto text = findText(list, id);
  if (!text) return;
  const std::shared_ptr<MattoraModel> hub = panelModel();
  switch (column) {
  case ColumnEnabled: {
    const bool on = d->list.table->item(row, ColumnEnabled)->checkState() == Qt::Checked;
    // A click in this cell beside the check box leaves its state equal to the text's, and then
    // nothing is posted.
    if (on != text->isEnabled()) {
      setOrChangeOverrideCursorShape(Qt::WaitCursor);
      text->setEnabled(on);
      post(id, DataFieldTextEnabled, on);
      if (row == d->currentRow) {
        d->properties->setEnabled(on);
        post(id, DataFieldTextSelection, text->isEnabled());
      }
      QApplication::restoreOverrideCursor();
    }
    // The click moved the table's selection to this row; it goes back to the selected text, so
    // ticking a box does not change which text is being edited.
    if (d->currentRow >= 0) selectRow(d->currentRow);
    break;
  }
  case ColumnName:
    selectRow(row);
    d->currentRow = d->list.table->currentRow();
    list->setCurrentSelectedTextIndex(id);
    post(id, DataFieldTextSelection, text->isEnabled());
    d->properties->setTextItem(id, true, false);
    d->properties->setEnabled(d->list.table->item(row, ColumnEnabled)->checkState() == Qt::Checked);
    break;
  case ColumnUp:
  case ColumnDown: {
    const bool up = column == ColumnUp;
    const int neighbour = up ? row - 1 : row + 1;
    // The top row has nowhere to go up and the bottom row nowhere to go down; table and list are
    // both left alone.
    if (neighbour < 0 || neighbour >= d->list.table->rowCount()) return;
    moveTableRow(d->list.table, row, up);
    // The top row is the last text: up the table is later in the list.
    if (up)
      list->moveDown(id);
    else
      list->moveUp(id);
    // The selection stays with its text when that is one of the two rows involved. With row 1
    // selected, moving row 1 up selects row 0, while moving row 2 up pushes the selected text
    // down, so row 2 is selected.
    if (row == d->currentRow)
      selectRow(neighbour);
    else if (neighbour == d->currentRow)
      selectRow(row);
    d->currentRow = d->list.table->currentRow();
    post(hub->document()->id(), DataFieldTextOrder, QVariant());
    break;
  }
  default: break;
  }
}

// Posts one notification for each text found, including those already in the wanted state. The
// check boxes are set here, since no click sets them.
void TextControls::setAllTextItemsEnabled(bool on) {
  app::TextList* list = textListOf(panelModel());
  SignalBlocker blocker(d->list.table);
  for (int row = 0; row < d->list.table->rowCount(); ++row) {
    const QUuid id = rowId(row);
    if (const auto text = findText(list, id)) {
      text->setEnabled(on);
      post(id, DataFieldTextEnabled, on);
    }
    d->list.table->item(row, ColumnEnabled)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
  }
  d->properties->setEnabled(on);
}

void TextControls::SlotEnableAllTextItems() { setAllTextItemsEnabled(true); }
void TextControls::SlotDisableAllTextItems() { setAllTextItemsEnabled(false); }

void TextControls::SlotDisplayContextMenu(const QPoint& pos) {
  d->list.showContextMenu(pos);
}

void TextControls::SlotTextItemDoubleClicked(QTableWidgetItem* item) {
  if (item) d->nameBeforeEdit = item->text();
}

void TextControls::SlotTextItemChanged(int row, int column) {
  // cellChanged also comes for the check box column, which SlotTextTableCellClicked handles.
  if (column != ColumnName) return;
  QTableWidgetItem* cell = d->list.table->item(row, column);
  if (!cell) return;
  if (cell->text().isEmpty() && !d->nameBeforeEdit.isEmpty()) {
    // Putting the old name back would otherwise raise cellChanged and enter this slot again.
    SignalBlocker blocker(d->list.table);
    cell->setText(d->nameBeforeEdit);
    d->nameBeforeEdit.clear();
  }
  if (const auto text = findText(textListOf(panelModel()), rowId(row))) text->setTextItemName(cell->text());
  d->properties->setItemName(cell->text());
}

void TextControls::notified(const Notification& n) {
  const auto m = panelModel();
  const auto project = m ? m->project() : nullptr;
  if (!project) return;
  if (n.type == DataTypeApplication && n.field == DataFieldProjectOpened) {
    refresh();
  } else if (n.type == DataTypeForegroundLayer) {
    // Unique settings count only for the current foreground, as the table shows that one's list; a
    // switch on another photo leaves it as it is.
    if (n.field == DataFieldCurrentLayer ||
        (n.field == DataFieldUniqueSettings && n.id == project->layerManager()->currentForegroundId()))
      refresh();
  } else if (n.type == DataTypeDocument && n.field == DataFieldTextTransform) {
    // A transform changes neither the rows nor the selection, so only size and angle are read
    // again and the table is not rebuilt.
    d->properties->refreshSizeAndAngle(n.id);
  }
}

}  // namespace mtr::ui::common
