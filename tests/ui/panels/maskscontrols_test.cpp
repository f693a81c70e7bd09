// The Masks toolset: the table of the current photo's masks and the
// properties of the selected one, with what each edit tells the canvas and
// the render.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

#include "app/items/mask.h"
#include "app/items/maskhandle.h"
#include "app/items/masklist.h"
#include "app/project/documentresources.h"
#include "app/project/foregroundimagelayersettings.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "ui/base/resourcebundles.h"
#include "ui/model/canvastypes.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"
#include "ui/model/projectmetatypes.h"
#include "ui/model/signalslotcontroller.h"
#include "ui/panels/maskpropertieswidget.h"
#include "ui/panels/maskscontrols.h"
#include "ui/panels/mtrdashboard.h"
#include "ui/widgets/button.h"
#include "ui/widgets/choicecontrols.h"
#include "ui/widgets/spinslider.h"
#include "ui/widgets/toolbutton.h"
#include "../model/modeltestsupport.h"
#include "../scriptedprompter.h"

using namespace mtr;
using namespace mtr::ui::common;

namespace {

// Hears announcements too: a record of field 1000 in `records` is a mask
// made the selected one through notifyInserted.
class MasksHeard : public test::Recorder<> {
public:
  // The recorder is built with a name and no model. SetUp attaches it later with setModel, naming
  // the mask and document types it is to hear.
  MasksHeard() : Recorder(QStringLiteral("heard"), nullptr) {}
  // Announcements are appended to the same list as ordinary notifications, so a test can compare
  // the order of both kinds in one sequence.
  void inserted(const Notification& n) override { records.push_back(n); }
};

// The order counts as well as the content, because the tests compare whole field lists. An edit
// that renders twice would show this run twice.
const QList<int> kRenderSet = {DataFieldCompositeInvalid, DataFieldLayerRenderChanged, DataFieldLayerRenderUpdated};
// The properties panel also drops the edited mask's cached matte first.
const QList<int> kMaskRenderSet = QList<int>{DataFieldAlphaMasksInvalid} + kRenderSet;

class MasksPanel : public ::testing::Test {
protected:
  // The project must be in the document before the dashboard builds the panel. The recorder is
  // attached after that, so nothing posted while the panel is being built reaches the records. A
  // failed assertion here keeps the test body from running, which is why the bodies use the
  // pointers without checking them.
  void SetUp() override {
    app::initDocumentResources();
    registerResourceBundles();
    int result = -1;
    document->setProject(std::make_shared<app::Project>(&result));
    ASSERT_EQ(result, 0);
    project = document->project();
    model = dashboard.model();
    panel = dynamic_cast<MasksControls*>(dashboard.controls(app::ToolsetMasks, &section));
    ASSERT_TRUE(panel);
    table = panel->table();
    properties = panel->properties();
    heard.setModel(model, {DataTypeMask, DataTypeDocument});
    panel->resize(300, 900);
    section.show();
  }

  // The list is looked up from the current foreground settings on each call instead of being kept,
  // so a test reads the list that belongs to the photo current at that moment.
  app::MaskList& list() { return project->layerManager()->currentForegroundSettings()->maskList(); }

  // Masks are added through the panel's own slot, then the records are dropped so that a test sees
  // just what its next step posts. With a count of 0 it does nothing but clear the records.
  void addMasks(int count) {
    for (int i = 0; i < count; ++i) panel->SlotAddNewMask();
    heard.records.clear();
  }

  // Names are read from the top row down. The list holds the same masks in the opposite order, so
  // listNames() gives the reverse of this whenever table and list agree.
  QStringList tableNames() const {
    QStringList names;
    for (int row = 0; row < table->rowCount(); ++row) names << table->item(row, MasksControls::ColumnName)->text();
    return names;
  }
  QStringList listNames() {
    QStringList names;
    for (const app::MaskPtr& mask : list()) names << mask->maskName();
    return names;
  }
  // The row is matched to its mask by the id kept in the id column's user data, not by position,
  // so the result holds after rows have moved. The pointer starts out null and is filled by the
  // lookup.
  app::MaskPtr maskOfRow(int row) {
    app::MaskPtr mask;
    list().mask(QUuid(table->item(row, MasksControls::ColumnId)->data(Qt::UserRole).toString()), mask);
    return mask;
  }
  // Reduces the records to their field numbers in order of arrival. Tests that need a record's id,
  // value or state index heard.records at the same position.
  QList<int> fields() const {
    QList<int> out;
    for (const Notification& n : heard.records) out << int(n.field);
    return out;
  }
  // A real click, so that the box has toggled by the time the panel hears
  // of the click, as the view orders it.
  void clickCell(int row, int column) {
    // visualItemRect() answers in viewport coordinates, so the click has to go to the viewport and
    // not to the table. The cell must be laid out for this, which is why SetUp resizes the panel
    // and shows the section.
    const QRect cell = table->visualItemRect(table->item(row, column));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
  }
  // Posts a change of current photo with a null id, which is what makes the panel read its rows,
  // selection and mode from the list again.
  void rebuildOnForegroundChange() {
    model->notify(Notification(DataTypeForegroundLayer, QUuid(), DataFieldCurrentLayer));
  }

  // The document comes first because the dashboard is initialised from it. Members are destroyed
  // in reverse order, so the section that parents the panel goes before the dashboard and the
  // document.
  std::shared_ptr<MtrDocument> document = std::make_shared<MtrDocument>();
  MtrDashboard dashboard{document};
  std::shared_ptr<app::Project> project;
  std::shared_ptr<MattoraModel> model;
  QWidget section;
  // These three pointers are borrowed: SetUp fills them from the dashboard and the panel, and the
  // fixture never deletes them.
  MasksControls* panel = nullptr;
  QTableWidget* table = nullptr;
  MaskPropertiesWidget* properties = nullptr;
  MasksHeard heard;
  test::ScopedPrompter prompts;
};

// The table shows the list upside down, so moving a row up moves its mask towards the end of the
// list. Each step checks both orders, as well as the selection.
TEST_F(MasksPanel, NewestMaskIsOnTopAndArrowsMoveTheListTheOtherWay) {
  panel->SlotAddNewMask();
  // The canvas makes the new mask's outline and follows the Create mode.
  ASSERT_EQ(fields(), (QList<int>{DataFieldObject, DataFieldMaskMode}));
  EXPECT_EQ(heard.records[0].id, list().currentSelectedMaskIndex());
  EXPECT_EQ(heard.records[1].value.value<app::MaskMode>(), app::MaskModeCreate);
  addMasks(2);
  EXPECT_EQ(tableNames(), (QStringList{"Mask #3", "Mask #2", "Mask #1"}));
  EXPECT_EQ(panel->currentRow(), 0);
  const QUuid selected = list().currentSelectedMaskIndex();

  // The list is #1, #2, #3 and row 1 shows Mask #2. Up swaps it with the row above, giving the
  // rows #2, #3, #1 and the list #1, #3, #2. The clicked mask was not the selected one, which
  // slides from row 0 to row 1.
  emit table->cellClicked(1, MasksControls::ColumnUp);
  EXPECT_EQ(tableNames(), (QStringList{"Mask #2", "Mask #3", "Mask #1"}));
  EXPECT_EQ(listNames(), (QStringList{"Mask #1", "Mask #3", "Mask #2"}));
  EXPECT_EQ(fields(), kRenderSet);
  // The selection follows its mask, not the row.
  EXPECT_EQ(panel->currentRow(), 1);
  EXPECT_EQ(maskOfRow(panel->currentRow())->id(), selected);
  EXPECT_EQ(list().currentSelectedMaskIndex(), selected);

  // Row 1 now holds the selected Mask #3. Down swaps it with Mask #1, so it ends in row 2 at the
  // bottom of the table, which is the front of the list.
  emit table->cellClicked(1, MasksControls::ColumnDown);
  EXPECT_EQ(tableNames(), (QStringList{"Mask #2", "Mask #1", "Mask #3"}));
  EXPECT_EQ(listNames(), (QStringList{"Mask #3", "Mask #1", "Mask #2"}));
  EXPECT_EQ(panel->currentRow(), 2);

  // Up on the first row and down on the last have nowhere to go. They must leave the order alone
  // and also post nothing, since a record here would mean a needless render.
  heard.records.clear();
  emit table->cellClicked(0, MasksControls::ColumnUp);
  emit table->cellClicked(2, MasksControls::ColumnDown);
  EXPECT_EQ(tableNames(), (QStringList{"Mask #2", "Mask #1", "Mask #3"}));
  EXPECT_TRUE(heard.records.empty());
}

// Covers both ends of the count: the refused mask past the maximum, and the numbering after the
// list has been emptied by a reset or by removing its last mask.
TEST_F(MasksPanel, TenMasksAtMostAndNumberingStartsAgainOnAnEmptyList) {
  addMasks(MasksControls::kMaximumMasks);
  // The scripted prompter answers from this queue and logs what was asked. The refusal is one
  // message, after which the count is unchanged and nothing has been posted.
  prompts->buttons = {QMessageBox::Ok};
  panel->SlotAddNewMask();
  EXPECT_EQ(prompts->log, QStringList{"message:You have already added the maximum number of masks to this project."});
  EXPECT_EQ(list().count(), MasksControls::kMaximumMasks);
  EXPECT_TRUE(heard.records.empty());

  // Answering Cancel must leave the masks in place, so the same reset is run twice with different
  // answers.
  prompts->buttons = {QMessageBox::Cancel};
  panel->SlotResetMasks();
  EXPECT_EQ(list().count(), MasksControls::kMaximumMasks);

  prompts->buttons = {QMessageBox::Yes};
  panel->SlotResetMasks();
  EXPECT_EQ(list().count(), 0);
  EXPECT_EQ(table->rowCount(), 0);
  EXPECT_EQ(panel->currentRow(), -1);
  EXPECT_FALSE(properties->isVisibleTo(panel));
  // A reset posts one removal for each mask, then a single cleared record and a single render set.
  // Skipping the first kMaximumMasks entries leaves exactly that tail, so a render after each
  // removal would fail the comparison.
  const QList<int> all = fields();
  EXPECT_EQ(all.count(DataFieldMaskRemoved), MasksControls::kMaximumMasks);
  EXPECT_EQ(all.mid(MasksControls::kMaximumMasks), QList<int>{DataFieldMasksCleared} + kRenderSet);

  panel->SlotAddNewMask();
  EXPECT_EQ(tableNames(), QStringList{"Mask #1"});
  // An empty table asks nothing.
  addMasks(0);
  // This removal takes the one mask left, so the reset that follows meets an empty table. The next
  // mask is again number 1, which shows that emptying by removal restarts the numbering as a reset
  // does.
  panel->SlotRemoveMask();
  panel->SlotResetMasks();
  panel->SlotAddNewMask();
  EXPECT_EQ(tableNames(), (QStringList{"Mask #1"}));
}

// After a removal the selection must land on a mask that still exists, and the table, the list and
// the properties must agree on which one it is.
TEST_F(MasksPanel, RemovingTheSelectedMaskSelectsTheRowAboveOrTheNewTop) {
  addMasks(4);
  // The rows are #4, #3, #2, #1, so row 3 is Mask #1. Its id cannot be used after the removal, so
  // the id of row 2, Mask #2, is taken beforehand as the expected new selection.
  emit table->cellClicked(3, MasksControls::ColumnName);
  const QUuid above = maskOfRow(2)->id();
  heard.records.clear();
  panel->SlotRemoveMask();
  EXPECT_EQ(tableNames(), (QStringList{"Mask #4", "Mask #3", "Mask #2"}));
  EXPECT_EQ(panel->currentRow(), 2);
  EXPECT_EQ(list().currentSelectedMaskIndex(), above);
  EXPECT_EQ(properties->maskId(), above);
  // The removal is posted before the new selection is announced, and the render set comes last,
  // when the list is already in its final state.
  EXPECT_EQ(fields(), QList<int>({DataFieldMaskRemoved, DataFieldObject}) + kRenderSet);
  EXPECT_EQ(heard.records[1].id, above);

  // Row 0 has no row above it, so removing Mask #4 selects the mask that moves up into row 0, Mask
  // #3.
  emit table->cellClicked(0, MasksControls::ColumnName);
  panel->SlotRemoveMask();
  EXPECT_EQ(tableNames(), (QStringList{"Mask #3", "Mask #2"}));
  EXPECT_EQ(panel->currentRow(), 0);
  EXPECT_EQ(list().currentSelectedMaskIndex(), maskOfRow(0)->id());

  panel->SlotRemoveMask();
  // One mask is left at this point. Removing it announces no new selection: a cleared record takes
  // the place of the object record, the selected id becomes null and the name suffix returns to 1.
  heard.records.clear();
  panel->SlotRemoveMask();
  EXPECT_EQ(fields(), QList<int>({DataFieldMaskRemoved, DataFieldMasksCleared}) + kRenderSet);
  EXPECT_TRUE(list().currentSelectedMaskIndex().isNull());
  EXPECT_EQ(list().nameSuffix(), 1);
}

// A check box changes its mask whichever row is selected, but the properties and the enabled
// record concern the selected mask alone.
TEST_F(MasksPanel, CheckBoxesAndNameClicks) {
  addMasks(2);  // row 0 selected
  clickCell(1, MasksControls::ColumnEnabled);
  EXPECT_FALSE(maskOfRow(1)->isEnabled());
  EXPECT_EQ(fields(), kRenderSet) << "a mask that is not the selected one only renders";
  EXPECT_TRUE(properties->isEnabled());

  heard.records.clear();
  // For the selected mask the same click posts an enabled record carrying false ahead of the
  // render set, and greys out the properties.
  clickCell(0, MasksControls::ColumnEnabled);
  EXPECT_EQ(fields(), QList<int>{DataFieldMaskEnabled} + kRenderSet);
  EXPECT_EQ(heard.records[0].value, QVariant(false));
  EXPECT_FALSE(properties->isEnabled());

  // Clicking the selected mask's name announces it again and renders nothing.
  heard.records.clear();
  clickCell(0, MasksControls::ColumnName);
  ASSERT_EQ(fields(), QList<int>{DataFieldObject});
  EXPECT_EQ(heard.records[0].id, maskOfRow(0)->id());
  EXPECT_FALSE(properties->isEnabled()) << "the unchecked row's properties stay disabled";

  // The context menu's Enable All.
  heard.records.clear();
  // Choice 0 picks the menu's first entry. Both masks get enabled, yet there is one enabled
  // record, for the selected mask, and one render set for the two changes together.
  prompts->menuChoices = {0};
  panel->SlotDisplayContextMenu(QPoint(5, 5));
  EXPECT_TRUE(maskOfRow(0)->isEnabled() && maskOfRow(1)->isEnabled());
  EXPECT_EQ(table->item(1, MasksControls::ColumnEnabled)->checkState(), Qt::Checked);
  EXPECT_EQ(fields(), QList<int>{DataFieldMaskEnabled} + kRenderSet);
  EXPECT_TRUE(properties->isEnabled());
}

// Tries an empty name by two routes, the cell's editor and a direct change of the item's text.
// Both must restore the old name in the cell and in the mask.
TEST_F(MasksPanel, RenamingToNothingKeepsTheOldName) {
  addMasks(1);
  QTableWidgetItem* name = table->item(0, MasksControls::ColumnName);
  // The double click is emitted before the text changes, in the order a user's edit would bring
  // them.
  emit table->itemDoubleClicked(name);
  name->setText(QStringLiteral("Hair"));
  EXPECT_EQ(list().begin()->get()->maskName(), "Hair");
  EXPECT_EQ(properties->title(), "Hair Properties");

  // Cleared in the cell's editor and confirmed.
  emit table->itemDoubleClicked(name);
  // editItem() opens a line edit as a child of the viewport, which is where it is looked up.
  // Return commits the cleared text, so the empty name really passes through the editor.
  table->editItem(name);
  auto* editor = table->viewport()->findChild<QLineEdit*>();
  ASSERT_TRUE(editor);
  editor->clear();
  QTest::keyClick(editor, Qt::Key_Return);
  EXPECT_EQ(name->text(), "Hair");
  EXPECT_EQ(list().begin()->get()->maskName(), "Hair");
  // However the edit began, the mask keeps a name.
  name->setText(QString());
  EXPECT_EQ(name->text(), "Hair");
  EXPECT_EQ(list().begin()->get()->maskName(), "Hair");
  EXPECT_EQ(properties->title(), "Hair Properties");
  // Nothing was posted by the accepted rename or the refused ones, as a name changes neither the
  // canvas nor the render.
  EXPECT_TRUE(heard.records.empty());
}

// Rows are rebuilt on a change of photo or when the views are cleared, and not on ordinary mask
// records, which the panel would otherwise answer by rebuilding during a drag.
TEST_F(MasksPanel, RebuildsOnlyWhenThePhotoOrProjectChanges) {
  addMasks(2);
  auto restored = std::make_shared<app::Mask>(QStringLiteral("Loaded"), false, false, true, false, 30);
  // The mask goes straight into the list, behind the panel's back. The list then holds three masks
  // while the table still shows two, so the row count tells whether a rebuild took place.
  list().addMask(restored);
  model->notify(Notification(DataTypeMask, document->id(), DataFieldMaskFeather, 3));
  EXPECT_EQ(table->rowCount(), 2);

  // Selection and mode are also set in the list alone. After the rebuild the row, the properties
  // and the mode buttons must all have been read from there.
  list().setCurrentSelectedMaskIndex(restored->id());
  list().setCurrentMaskMode(app::MaskModeSelect);
  rebuildOnForegroundChange();
  EXPECT_EQ(tableNames(), (QStringList{"Loaded", "Mask #2", "Mask #1"}));
  EXPECT_EQ(panel->currentRow(), 0);
  EXPECT_EQ(properties->maskId(), restored->id());
  EXPECT_TRUE(properties->isVisibleTo(panel));
  EXPECT_FALSE(properties->isEnabled()) << "the selected mask is disabled";
  EXPECT_EQ(table->item(0, MasksControls::ColumnEnabled)->checkState(), Qt::Unchecked);
  EXPECT_EQ(properties->typeBox()->currentIndex(), 1);
  EXPECT_EQ(properties->featherSlider()->value(), 30);
  EXPECT_TRUE(panel->selectButton()->isChecked());
  EXPECT_FALSE(panel->createButton()->isChecked());

  // The rebuild's own records are dropped first, so that the three buttons account for one record
  // each. The mode is also written back to the list.
  heard.records.clear();
  panel->createButton()->click();
  panel->straightButton()->click();
  panel->curvedButton()->click();
  EXPECT_EQ(fields(), (QList<int>{DataFieldMaskMode, DataFieldHandlesStraight, DataFieldHandlesCurved}));
  EXPECT_EQ(list().currentMaskMode(), app::MaskModeCreate);

  // A list with no selected mask shows no properties to edit unseen.
  list().setCurrentSelectedMaskIndex(QUuid());
  rebuildOnForegroundChange();
  EXPECT_EQ(panel->currentRow(), -1);
  EXPECT_FALSE(properties->isVisibleTo(panel));

  // The list still holds its masks here; clearing the views empties just the table.
  model->notify(Notification(DataTypeApplication, document->id(), DataFieldClearViews));
  EXPECT_EQ(table->rowCount(), 0);
}

// Checks what a fresh, open mask shows. Inversion needs a closed outline and closing needs a
// closable one, so both controls start disabled.
TEST_F(MasksPanel, NewMaskPropertiesAndTheCanvasClosableReport) {
  addMasks(1);
  EXPECT_TRUE(properties->isVisibleTo(panel));
  EXPECT_EQ(properties->typeBox()->currentText().trimmed(), "Remove Alpha");
  EXPECT_EQ(properties->featherSlider()->value(), 0);
  EXPECT_FALSE(properties->invertBox()->isChecked());
  EXPECT_FALSE(properties->invertBox()->isEnabled());
  EXPECT_EQ(properties->closeButton()->text(), "Close Mask");
  EXPECT_FALSE(properties->closeButton()->isEnabled());
  EXPECT_EQ(properties->title(), "Mask #1 Properties");

  // The third point makes the outline closable.
  model->notify(Notification(DataTypeMask, document->id(), DataFieldMaskOutlineEdited, true));
  EXPECT_TRUE(properties->closeButton()->isEnabled());
  // The canvas can report on this by a second route, a signal instead of a model record. Both end
  // at the same button, here switching it off again.
  emit document->signalSlotController()->SignalCanvasMaskEnableClosed(false);
  EXPECT_FALSE(properties->closeButton()->isEnabled());
}

// Interim slider values post the feather record alone, which keeps a drag cheap. The final value
// posts it again, followed by the full render set.
TEST_F(MasksPanel, FeatherDragFollowsOnCanvasAndRendersOnRelease) {
  addMasks(1);
  SpinSlider* feather = properties->featherSlider();
  emit feather->SignalSliderUpdate(5, CacheTypeInterim);
  emit feather->SignalSliderUpdate(9, CacheTypeInterim);
  EXPECT_EQ(fields(), (QList<int>{DataFieldMaskFeather, DataFieldMaskFeather}));
  for (const Notification& n : heard.records) EXPECT_EQ(n.state, 1);
  heard.records.clear();
  emit feather->SignalSliderUpdate(9, CacheTypeFinal);
  EXPECT_EQ(fields(), QList<int>{DataFieldMaskFeather} + kMaskRenderSet);
  EXPECT_EQ(list().begin()->get()->feather(), 9);
  // Record 0 is the feather itself, so record 1 is the one that drops the cached matte. Its value
  // carries the id of the mask concerned.
  EXPECT_EQ(heard.records[1].value.toUuid(), list().currentSelectedMaskIndex());
}

// An open outline cannot stay inverted, so opening has to clear the inversion, whether the panel
// or the canvas opens it.
TEST_F(MasksPanel, OpeningAClosedInvertedMaskClearsTheInversion) {
  addMasks(1);
  const app::MaskPtr mask = *list().begin();
  // Stands in for the canvas reporting a closable outline, as the close button is disabled on a
  // new mask.
  properties->SlotMaskEnableClosed(true);
  properties->closeButton()->click();
  EXPECT_TRUE(mask->isClosed());
  EXPECT_EQ(properties->closeButton()->text(), "Open Mask");
  EXPECT_EQ(fields(), QList<int>{DataFieldMaskOpen} + kMaskRenderSet);
  ASSERT_TRUE(properties->invertBox()->isEnabled());
  properties->invertBox()->click();
  EXPECT_TRUE(mask->isInverted());

  heard.records.clear();
  properties->closeButton()->click();
  EXPECT_FALSE(mask->isClosed());
  EXPECT_FALSE(mask->isInverted());
  EXPECT_FALSE(properties->invertBox()->isChecked());
  EXPECT_FALSE(properties->invertBox()->isEnabled());
  // The inversion is undone first, with a render set of its own, and the opening follows with
  // another: ten records in all, of which the first carries false.
  EXPECT_EQ(fields(), QList<int>{DataFieldMaskInverted} + kMaskRenderSet + QList<int>{DataFieldMaskOpen} +
                          kMaskRenderSet);
  EXPECT_EQ(heard.records[0].value, QVariant(false));

  // Closing the mask again makes inversion available but does not bring the old one back.
  properties->closeButton()->click();
  EXPECT_TRUE(properties->invertBox()->isEnabled());
  EXPECT_FALSE(properties->invertBox()->isChecked());

  // The canvas reopens the outline by deleting points: no record back to it.
  properties->invertBox()->click();
  heard.records.clear();
  emit document->signalSlotController()->SignalCanvasMaskDragDropClosed(false);
  EXPECT_FALSE(mask->isClosed());
  EXPECT_FALSE(mask->isInverted());
  EXPECT_EQ(properties->closeButton()->text(), "Close Mask");
  // Compared with the button's route, the open record is absent while both render sets remain,
  // which makes nine records.
  EXPECT_EQ(fields(), QList<int>{DataFieldMaskInverted} + kMaskRenderSet + kMaskRenderSet);
}

// Loading a mask into the properties changes the type box, and that change is written to a mask.
// It must be the newly selected one.
TEST_F(MasksPanel, SelectingAMaskOfAnotherTypeWritesItsOwnValueBack) {
  addMasks(2);
  // Set directly on the mask, so the panel has not heard of it. Row 0 keeps the other type, and a
  // write to the previously selected mask would show up there as false.
  maskOfRow(1)->setRemove(false);
  emit table->cellClicked(1, MasksControls::ColumnName);
  EXPECT_EQ(properties->typeBox()->currentText().trimmed(), "Retain Alpha");
  EXPECT_FALSE(maskOfRow(1)->isRemove());
  EXPECT_TRUE(maskOfRow(0)->isRemove());
  // The write-back and its render set come before the object record, so the properties are already
  // loaded when the selection is announced.
  EXPECT_EQ(fields(), QList<int>{DataFieldMaskRemoveAlpha} + kMaskRenderSet + QList<int>{DataFieldObject});
  EXPECT_EQ(heard.records[0].value, QVariant(false));
}

// Shortening affects the title alone: the mask keeps all 60 letters, and a wider panel shows more
// of them.
TEST_F(MasksPanel, ALongNameIsCutSoThatPropertiesStaysReadable) {
  addMasks(1);
  const QString longName = QString(60, QLatin1Char('W'));
  table->item(0, MasksControls::ColumnName)->setText(longName);
  panel->resize(200, panel->height());
  // Pending events are processed so that the new width has reached the title before it is read.
  QCoreApplication::processEvents();
  const QString narrow = properties->title();
  EXPECT_TRUE(narrow.endsWith(" Properties"));
  // 0x2026 is the ellipsis character. It has to appear before the word Properties, which stays
  // whole.
  EXPECT_TRUE(narrow.contains(QChar(0x2026)));
  panel->resize(400, panel->height());
  QCoreApplication::processEvents();
  EXPECT_GT(properties->title().size(), narrow.size());
  EXPECT_EQ(list().begin()->get()->maskName(), longName);
}

}  // namespace
