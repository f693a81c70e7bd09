/*
 * Keeps a table of masks in step with the current foreground's mask list, shown back to front so
 * that the last mask in the list is row 0. User actions enter through slots that change table and
 * list together, then notify the canvas and request a render where the picture is affected. Each
 * row stores its mask's id, and that id, not the row number, leads back to the mask. The panel
 * keeps its own record of the selected row, which has to be corrected after an insertion, a
 * removal or a move. Code that fills or empties the table blocks its signals, because a changed
 * name cell is taken for a rename.
 */
#include "ui/panels/maskscontrols.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/items/masklist.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "ui/base/fileidentity.h"
#include "ui/base/prompter.h"
#include "ui/base/theme.h"
#include "ui/model/canvastypes.h"
#include "ui/model/mtrdocument.h"
#include "ui/model/notificationvocabulary.h"
#include "ui/panels/itemtableparts.h"
#include "ui/panels/maskpropertieswidget.h"
#include "ui/widgets/button.h"
#include "ui/widgets/choicecontrols.h"
#include "ui/widgets/container.h"
#include "ui/widgets/menu.h"
#include "ui/widgets/signalblocker.h"
#include "ui/widgets/textentry.h"
#include "ui/widgets/toolbutton.h"

namespace mtr::ui::common {

namespace {

constexpr int kColumnCount = 5;
constexpr int kTableMinimumHeight = 320;

}  // namespace

struct MasksControls::MasksControlsImpl {
  QUuid id = QUuid::createUuid();
  // The row whose mask is selected, or -1 for none. It can differ from the table's own current
  // row: a click on a check box or an arrow moves the table's current cell without selecting that
  // mask. Removal goes by this value.
  int currentRow = -1;
  // The text of the last double-clicked cell, kept so that a name edited to nothing can be put
  // back.
  QString editName;
  ItemTableParts list;
  Button* createButton = nullptr;
  Button* selectButton = nullptr;
  ToolButton* straightButton = nullptr;
  ToolButton* curvedButton = nullptr;
  MaskPropertiesWidget* properties = nullptr;
};

MasksControls::MasksControls(const std::shared_ptr<MattoraModel>& model, QWidget* parent)
    : AbstractControls(model, parent), d(std::make_unique<MasksControlsImpl>()) {
  // Built first, because the buttons below take the list's box as their parent and the column
  // setup needs its table.
  d->list.build(this, tr("Masks"), tr("Add Mask"), tr("Remove Mask"), kColumnCount, ColumnName, {ColumnId});
  d->list.table->setMinimumHeight(kTableMinimumHeight);
  for (int column : {int(ColumnEnabled), int(ColumnUp), int(ColumnDown)})
    d->list.table->horizontalHeader()->setSectionResizeMode(column, QHeaderView::ResizeToContents);

  d->createButton =
      new Button(tr("Create"), pictureFromFile(QStringLiteral(":/Icons/Create.png")), Button::Stretching, d->list.box);
  d->selectButton =
      new Button(tr("Select"), pictureFromFile(QStringLiteral(":/Icons/Select.png")), Button::Stretching, d->list.box);
  // Auto-exclusive buttons under one parent act as a group, so checking one unchecks the other and
  // the mode can be read from createButton alone.
  for (Button* mode : {d->createButton, d->selectButton}) {
    mode->setCheckable(true);
    mode->setAutoExclusive(true);
  }
  d->createButton->setChecked(true);
  d->straightButton = new ToolButton(iconFromFile(QStringLiteral(":/Icons/StraightPoint.png")), 0, d->list.box);
  d->straightButton->setToolTip(tr("Make all selected handles straight"));
  d->curvedButton = new ToolButton(iconFromFile(QStringLiteral(":/Icons/CurvedPoint.png")), 0, d->list.box);
  d->curvedButton->setToolTip(tr("Make all selected handles curved"));

  d->properties = new MaskPropertiesWidget(model, this);

  auto* modeRow = new QHBoxLayout;
  modeRow->setContentsMargins(0, 0, 0, 0);
  modeRow->setSpacing(10);
  modeRow->addWidget(d->createButton);
  modeRow->addWidget(d->selectButton);
  modeRow->addWidget(d->straightButton);
  modeRow->addWidget(d->curvedButton);
  d->list.body->addLayout(modeRow);
  d->list.layOut(this, d->properties, 0, 5);

  connect(d->list.addButton, &QAbstractButton::clicked, this, &MasksControls::SlotAddNewMask);
  connect(d->list.removeButton, &QAbstractButton::clicked, this, &MasksControls::SlotRemoveMask);
  connect(d->list.table, &QWidget::customContextMenuRequested, this, &MasksControls::SlotDisplayContextMenu);
  connect(d->list.table, &QTableWidget::cellClicked, this, &MasksControls::SlotMaskTableCellClicked);
  connect(d->list.table, &QTableWidget::cellChanged, this, &MasksControls::SlotMaskItemChanged);
  connect(d->list.table, &QTableWidget::itemDoubleClicked, this, &MasksControls::SlotMaskItemDoubleClicked);
  connect(d->list.enableAllAction, &QAction::triggered, this, &MasksControls::SlotEnableAllMasks);
  connect(d->list.disableAllAction, &QAction::triggered, this, &MasksControls::SlotDisableAllMasks);
  connect(d->list.removeAllAction, &QAction::triggered, this, &MasksControls::SlotResetMasks);
  // clicked follows a user's click but not setChecked, so code that checks a mode button has to
  // call SlotMaskModeChange itself when the list and the canvas are to follow.
  connect(d->createButton, &QAbstractButton::clicked, this, &MasksControls::SlotMaskModeChange);
  connect(d->selectButton, &QAbstractButton::clicked, this, &MasksControls::SlotMaskModeChange);
  connect(d->straightButton, &QAbstractButton::clicked, this, &MasksControls::SlotSetSelectedHandlesLinear);
  connect(d->curvedButton, &QAbstractButton::clicked, this, &MasksControls::SlotSetSelectedHandlesCurved);
  connect(d->list.resetButton, &QAbstractButton::clicked, this, &MasksControls::SlotResetMasks);
}

MasksControls::~MasksControls() = default;

const QUuid& MasksControls::id() const { return d->id; }
void MasksControls::activate() { activateForeground(); }

QTableWidget* MasksControls::table() const { return d->list.table; }
MaskPropertiesWidget* MasksControls::properties() const { return d->properties; }
int MasksControls::currentRow() const { return d->currentRow; }
Button* MasksControls::addButton() const { return d->list.addButton; }
Button* MasksControls::removeButton() const { return d->list.removeButton; }
Button* MasksControls::createButton() const { return d->createButton; }
Button* MasksControls::selectButton() const { return d->selectButton; }
ToolButton* MasksControls::straightButton() const { return d->straightButton; }
ToolButton* MasksControls::curvedButton() const { return d->curvedButton; }
Button* MasksControls::resetButton() const { return d->list.resetButton; }

// Only notices that put a different mask list on show lead to a rebuild. Of the mask notices just
// the outline edit is handled, so the ones this panel posts itself do not come back as table
// changes.
void MasksControls::notified(const Notification& n) {
  switch (n.type) {
  case DataTypeApplication:
    if (n.field == DataFieldClearViews)
      clearTable();
    else if (n.field == DataFieldProjectOpened)
      rebuildTable();
    break;
  case DataTypeForegroundLayer:
    if (n.field == DataFieldCurrentLayer) {
      rebuildTable();
    } else if (n.field == DataFieldUniqueSettings) {
      const auto m = panelModel();
      const auto project = m ? m->project() : nullptr;
      // A switch between unique and shared settings changes the list on show only if it concerns
      // the current photo; for another photo the table stays as it is.
      if (project && n.id == project->layerManager()->currentForegroundId()) rebuildTable();
    }
    break;
  case DataTypeMask:
    if (n.field == DataFieldMaskOutlineEdited) d->properties->SlotMaskEnableClosed(n.value.toBool());
    break;
  default:
    break;
  }
}

// Gives a null id for a row that does not exist or has no id cell yet.
QUuid MasksControls::rowId(int row) const {
  const QTableWidgetItem* item = d->list.table->item(row, ColumnId);
  return item ? QUuid(item->data(Qt::UserRole).toString()) : QUuid();
}

bool MasksControls::rowChecked(int row) const {
  const QTableWidgetItem* item = d->list.table->item(row, ColumnEnabled);
  return item && item->checkState() != Qt::Unchecked;
}

// Reads the row back from the table, so the record holds what the table really made current.
// Setting the cell from code does not emit cellClicked, so this does not re-enter the click slot.
void MasksControls::selectRow(int row) {
  d->list.table->setCurrentCell(row, ColumnName, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  d->currentRow = d->list.table->currentRow();
}

// The id is the mask's own for a removal, and the document's for messages about the selected mask,
// the tool mode or the whole list.
void MasksControls::postMask(const QUuid& id, int field, const QVariant& value) {
  if (const auto m = panelModel()) m->notify(Notification(DataTypeMask, id, DataField(field), value));
}

void MasksControls::announceRow(int row) {
  const auto m = panelModel();
  app::MaskList* list = currentMaskList(m);
  if (!list) return;
  const QUuid id = rowId(row);
  selectRow(row);
  d->properties->setMask(id, true);
  // Follows setMask, so a disabled mask still shows its values but they cannot be edited.
  d->properties->setEnabled(rowChecked(row));
  m->notifyInserted(Notification(DataTypeMask, id, DataFieldObject));
  list->setCurrentSelectedMaskIndex(id);
}

void MasksControls::clearTable() {
  {
    SignalBlocker blocker(d->list.table);
    d->list.table->clearContents();
    d->list.table->setRowCount(0);
  }
  d->currentRow = -1;
  d->properties->hide();
  // Hidden and enabled is the neutral state: the next mask bound here must not inherit the
  // disabled look of the last one.
  d->properties->setEnabled(true);
  d->properties->clear();
}

void MasksControls::rebuildTable() {
  // The properties are shown again below only for the list's selected mask:
  // a panel bound to a mask the canvas does not show would edit it unseen.
  clearTable();
  app::MaskList* list = currentMaskList(panelModel());
  if (!list) return;
  // An empty list starts its numbering over, so the next mask added is "Mask #1".
  if (list->count() == 0) {
    list->setNameSuffix(1);
    list->setCurrentSelectedMaskIndex(QUuid());
  }
  // Each call inserts at row 0, so a list of A, B, C ends up on screen as C, B, A. Each call also
  // binds the hidden properties to its mask, leaving them on the last one until the code below
  // settles the binding.
  for (const app::MaskPtr& mask : *list) SlotAddMaskToTable(mask, false);
  const QUuid selected = list->currentSelectedMaskIndex();
  bool found = false;
  for (int row = 0; row < d->list.table->rowCount(); ++row) {
    if (selected.isNull() || rowId(row) != selected) continue;
    selectRow(row);
    d->properties->setMask(selected, true);
    d->properties->setEnabled(rowChecked(row));
    found = true;
  }
  if (!found) {
    // Undoes what filling the table left behind: row 0 as the current row and the properties bound
    // to its mask. The recorded row is still -1 from clearTable.
    d->list.table->setCurrentCell(-1, -1);
    d->properties->clear();
  }
  // The mode is read from the list and only shown here. Checking a button from code does not emit
  // clicked, so nothing is written back or posted. The test relies on Create being the mode with
  // value 0.
  if (list->currentMaskMode() != 0)
    d->selectButton->setChecked(true);
  else
    d->createButton->setChecked(true);
}

// Adds the row and binds the properties, but leaves the list and the recorded row alone. Existing
// rows move down by one, so the caller must set the recorded row afterwards.
void MasksControls::SlotAddMaskToTable(app::MaskPtr mask, bool viewProperties) {
  if (!mask) return;
  {
    // Without the block, placing the name cell would run SlotMaskItemChanged as if the user had
    // renamed the mask, before the row has its id cell.
    SignalBlocker blocker(d->list.table);
    d->list.table->insertRow(0);
    auto* enabled = new QTableWidgetItem;
    enabled->setToolTip(tr("Enable/Disable"));
    enabled->setCheckState(mask->isEnabled() ? Qt::Checked : Qt::Unchecked);
    // These flags leave out editing, as do those of the arrow cells; the name cell keeps the
    // default flags and can be edited.
    enabled->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    d->list.table->setItem(0, ColumnEnabled, enabled);
    auto* name = new QTableWidgetItem(mask->maskName());
    name->setTextAlignment(Qt::AlignVCenter);
    d->list.table->setItem(0, ColumnName, name);
    d->list.table->setCurrentCell(0, ColumnName, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    auto* up = new QTableWidgetItem(iconFromFile(QStringLiteral(":/Icons/FilterUp.png")), QString());
    up->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    d->list.table->setItem(0, ColumnUp, up);
    auto* down = new QTableWidgetItem(iconFromFile(QStringLiteral(":/Icons/FilterDown.png")), QString());
    down->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    d->list.table->setItem(0, ColumnDown, down);
    auto* id = new QTableWidgetItem;
    id->setData(Qt::UserRole, mask->id().toString());
    d->list.table->setItem(0, ColumnId, id);
  }
  // Enabled without regard to the mask's own state; rebuildTable corrects this from the check box
  // of the row it selects.
  d->properties->setEnabled(true);
  d->properties->setMask(mask->id(), viewProperties);
}

void MasksControls::SlotAddNewMask() {
  const auto m = panelModel();
  app::MaskList* list = currentMaskList(m);
  if (!list) return;
  if (d->list.table->rowCount() >= kMaximumMasks) {
    prompter().warning(this, tr("You have already added the maximum number of masks to this project."));
    return;
  }
  // The suffix is a running number, not a count. With #1 and #2 added and #1 removed, the next
  // mask is #3; the numbering returns to 1 only when the list is empty.
  const QString name = tr("Mask #%1").arg(list->nameSuffix());
  auto mask = std::make_shared<app::Mask>(name, true, false, false, true, 0);
  // The mask must be in the list before the row is added, because binding the properties looks it
  // up there by id.
  list->addMask(mask);
  SlotAddMaskToTable(mask, true);
  d->currentRow = d->list.table->currentRow();
  list->setCurrentSelectedMaskIndex(mask->id());
  // The canvas makes the new mask's outline, empty until points are added.
  m->notifyInserted(Notification(DataTypeMask, mask->id(), DataFieldObject));
  list->incrementNameSuffix();
  // A new mask needs points, so the tool goes back to Create. setChecked does not emit clicked,
  // hence the direct call to the slot.
  d->createButton->setChecked(true);
  SlotMaskModeChange();
}

void MasksControls::SlotRemoveMask() {
  const auto m = panelModel();
  app::MaskList* list = currentMaskList(m);
  const int row = d->currentRow;
  if (!list || row < 0 || row >= d->list.table->rowCount()) return;
  // Read before the row goes, since the id is stored in the row itself.
  const QUuid id = rowId(row);
  {
    SignalBlocker blocker(d->list.table);
    d->list.table->removeRow(row);
  }
  // Posted while the mask is still in the list, before the next line drops it.
  postMask(id, DataFieldMaskRemoved);
  list->remove(id);
  if (d->list.table->rowCount() == 0) {
    d->properties->hide();
    d->properties->setEnabled(true);
    list->setNameSuffix(1);
    list->setCurrentSelectedMaskIndex(QUuid());
    d->currentRow = -1;
    postMask(m->document()->id(), DataFieldMasksCleared);
  } else {
    // Selects the row above the removed one: removing row 2 selects row 1. Removing row 0 selects
    // the new row 0, which is the mask that was below it.
    announceRow(std::max(row - 1, 0));
  }
  postMaskRender(m);
}

void MasksControls::SlotResetMasks() {
  const auto m = panelModel();
  app::MaskList* list = currentMaskList(m);
  if (!list || d->list.table->rowCount() == 0) return;
  const auto answer = prompter().warning(this, tr("Are you sure you wish to remove all the masks?"),
                                         QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Yes);
  if (answer != QMessageBox::Yes) return;
  {
    // Takes the rows from the top, and for each one posts the removal, drops the mask and then the
    // row. The block covers the whole loop; the selection and numbering are reset once after it.
    SignalBlocker blocker(d->list.table);
    while (d->list.table->rowCount() > 0) {
      const QUuid id = rowId(0);
      postMask(id, DataFieldMaskRemoved);
      list->remove(id);
      d->list.table->removeRow(0);
    }
  }
  d->properties->hide();
  d->properties->setEnabled(true);
  list->setNameSuffix(1);
  list->setCurrentSelectedMaskIndex(QUuid());
  d->currentRow = -1;
  postMask(m->document()->id(), DataFieldMasksCleared);
  postMaskRender(m);
}

void MasksControls::SlotMaskTableCellClicked(int row, int column) {
  const auto m = panelModel();
  app::MaskList* list = currentMaskList(m);
  if (!list || row < 0 || row >= d->list.table->rowCount()) return;
  const QUuid id = rowId(row);
  app::MaskPtr mask;
  if (list->mask(id, mask) != 0 || !mask) return;
  switch (column) {
  case ColumnEnabled: {
    const bool enabled = rowChecked(row);
    // The view toggles the check box before it reports the click, so a click beside the box finds
    // both states equal and ends here without a render.
    if (enabled == mask->isEnabled()) return;
    setOrChangeOverrideCursorShape(Qt::WaitCursor);
    mask->setEnabled(enabled);
    // The properties and the canvas deal with the selected mask, so only its row changes them. The
    // picture is rendered in either case, as other masks count in it too.
    if (row == d->currentRow) {
      d->properties->setEnabled(enabled);
      postMask(m->document()->id(), DataFieldMaskEnabled, enabled);
    }
    postMaskRender(m);
    restoreOverrideCursor();
    break;
  }
  case ColumnName:
    announceRow(row);
    break;
  case ColumnUp:
    if (row < 1) return;
    moveTableRow(d->list.table, row, true);
    // The table shows the list back to front: up on screen is later in it.
    list->moveDown(id);
    // The selection stays with its mask, not with its row. With row 2 moved up, a selected row 2
    // becomes row 1, while a selected row 1 was pushed down and becomes row 2.
    if (row == d->currentRow)
      selectRow(row - 1);
    else if (row == d->currentRow + 1)
      selectRow(row);
    postMaskRender(m);
    break;
  case ColumnDown:
    if (row >= d->list.table->rowCount() - 1) return;
    moveTableRow(d->list.table, row, false);
    list->moveUp(id);
    // The mirror case: with row 1 moved down, a selected row 1 becomes row 2, and a selected row 2
    // was pushed up and becomes row 1.
    if (row == d->currentRow)
      selectRow(row + 1);
    else if (d->currentRow == row + 1)
      selectRow(row);
    postMaskRender(m);
    break;
  default:
    break;
  }
}

void MasksControls::SlotMaskItemDoubleClicked(QTableWidgetItem* item) {
  // The double click is reported before the editor opens, so this is still the old text. An arrow
  // or check box cell gives an empty string, which the rename slot treats as nothing saved.
  if (item) d->editName = item->text();
}

void MasksControls::SlotMaskItemChanged(int row, int column) {
  // The signal also comes for changes in other cells, such as a toggled check box, which the click
  // slot handles.
  if (column != ColumnName) return;
  QTableWidgetItem* item = d->list.table->item(row, column);
  app::MaskList* list = currentMaskList(panelModel());
  app::MaskPtr mask;
  if (!item || !list || list->mask(rowId(row), mask) != 0 || !mask) return;
  if (item->text().isEmpty()) {
    // A mask always keeps a name: the one it had before this edit, however
    // the editor was opened.
    const QString previous = d->editName.isEmpty() ? mask->maskName() : d->editName;
    // Blocked so that putting the old name back does not run this slot a second time.
    SignalBlocker blocker(d->list.table);
    item->setText(previous);
  }
  d->editName.clear();
  mask->setMaskName(item->text());
  d->properties->setMaskName(item->text());
}

void MasksControls::SlotMaskModeChange() {
  const auto m = panelModel();
  app::MaskList* list = currentMaskList(m);
  if (!list) return;
  // The mode is stored in the list, so each list brings its own mode back when rebuildTable shows
  // it.
  const app::MaskMode mode = d->createButton->isChecked() ? app::MaskModeCreate : app::MaskModeSelect;
  list->setCurrentMaskMode(mode);
  postMask(m->document()->id(), DataFieldMaskMode, QVariant::fromValue(mode));
}

// Goes to the canvas as a notice under the document's id, which works on its selected points;
// neither the table nor the list changes here.
void MasksControls::SlotSetSelectedHandlesLinear() {
  if (const auto m = panelModel()) postMask(m->document()->id(), DataFieldHandlesStraight);
}

void MasksControls::SlotSetSelectedHandlesCurved() {
  if (const auto m = panelModel()) postMask(m->document()->id(), DataFieldHandlesCurved);
}

// Changes all rows first and then posts one notice and one render, instead of a render for each
// mask. An empty table posts nothing.
void MasksControls::setAllMasksEnabled(bool enabled) {
  const auto m = panelModel();
  app::MaskList* list = currentMaskList(m);
  if (!list || d->list.table->rowCount() == 0) return;
  {
    SignalBlocker blocker(d->list.table);
    for (int row = 0; row < d->list.table->rowCount(); ++row) {
      app::MaskPtr mask;
      if (list->mask(rowId(row), mask) == 0 && mask) mask->setEnabled(enabled);
      if (QTableWidgetItem* item = d->list.table->item(row, ColumnEnabled))
        item->setCheckState(enabled ? Qt::Checked : Qt::Unchecked);
    }
  }
  d->properties->setEnabled(enabled);
  postMask(m->document()->id(), DataFieldMaskEnabled, enabled);
  postMaskRender(m);
}

void MasksControls::SlotEnableAllMasks() { setAllMasksEnabled(true); }
void MasksControls::SlotDisableAllMasks() { setAllMasksEnabled(false); }

void MasksControls::SlotDisplayContextMenu(const QPoint& pos) {
  d->list.showContextMenu(pos);
}

}  // namespace mtr::ui::common
