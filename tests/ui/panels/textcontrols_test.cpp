// The Text toolset: the list of the current photo's texts and the selected
// text's properties, and the look a new text takes from the settings.

#include <QSettings>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextEdit>

#include <gtest/gtest.h>

#include "app/items/textitem.h"
#include "app/items/textlist.h"
#include "app/project/documentresources.h"
#include "app/project/foregroundimagelayersettings.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "ui/base/resourcebundles.h"
#include "ui/base/settings.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"
#include "ui/model/projectmetatypes.h"
#include "ui/panels/mtrdashboard.h"
#include "ui/panels/textcontrols.h"
#include "ui/panels/textpropertieswidget.h"
#include "ui/widgets/choicecontrols.h"
#include "ui/widgets/colorpicker.h"
#include "ui/widgets/container.h"
#include "ui/widgets/doublespindial.h"
#include "ui/widgets/spinslider.h"
#include "ui/widgets/textentry.h"
#include "ui/widgets/toolbutton.h"
#include "../model/modeltestsupport.h"
#include "../scriptedprompter.h"

using namespace mtr;
using namespace mtr::ui::common;

namespace {

// The settings group that holds the look for new texts. The tests read and write its keys
// directly, so it has to match the group the panel uses.
const QString kGroup = QStringLiteral("TextItem");

// Runs the real panel on a fresh project, with settings kept in a temporary directory. Tests call
// the panel's slots or emit control signals, then compare the table, the project's text list, the
// properties and the heard records, which must all agree.
class TextPanel : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(settingsDir.isValid());
    // Points INI settings of the user scope at the temporary directory. QSettings objects that
    // already exist keep their path, so this comes before the panel is built.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    app::initDocumentResources();
    registerResourceBundles();
    int result = -1;
    document->setProject(std::make_shared<app::Project>(&result));
    ASSERT_EQ(result, 0);
    project = document->project();
    project->setCurrentToolset(app::ToolsetText);
    model = dashboard.model();
    panel = dynamic_cast<TextControls*>(dashboard.controls(app::ToolsetText, &section));
    ASSERT_TRUE(panel);
    properties = panel->properties();
    heard.setModel(model, {DataTypeTextItem, DataTypeDocument});
    // Has the panel fill itself from the project. What this posts is dropped on the next line, so
    // each test starts with empty records and an empty log.
    model->notify(Notification(DataTypeApplication, document->id(), DataFieldProjectOpened));
    clearHeard();
  }

  // Goes through the layer manager on each call, so it gives the list of whichever foreground is
  // current.
  app::TextList& texts() { return project->layerManager()->currentForegroundSettings()->textList(); }
  // The lookup fills in the pointer, which starts as null, and its own result is ignored. A caller
  // that uses the text at once needs an id that is in the list.
  std::shared_ptr<app::TextItem> text(const QUuid& id) {
    app::TextItemPtr found;
    texts().textItem(id, found);
    return found;
  }
  std::shared_ptr<app::TextItem> selected() { return text(texts().currentSelectedTextIndex()); }
  // Column 1 holds the name, between the check box in column 0 and the up and down arrows in
  // columns 2 and 3. The row must exist, as the cell is used without a test for null.
  QString rowName(int row) { return panel->table()->item(row, 1)->text(); }
  QStringList rowNames() {
    QStringList names;
    for (int row = 0; row < panel->table()->rowCount(); ++row) names << rowName(row);
    return names;
  }
  // Goes through the panel's slot, so the limit on the number of texts and its message apply here
  // too.
  void addTexts(int n) {
    for (int i = 0; i < n; ++i) panel->SlotAddNewTextItem();
  }
  // Both have to be emptied: some events, such as a removal, show up in the log without a matching
  // entry in the records.
  void clearHeard() {
    heard.records.clear();
    log.clear();
  }
  QList<int> heardFields() const {
    QList<int> fields;
    for (const Notification& n : heard.records) fields << int(n.field);
    return fields;
  }

  // Declared first and so destroyed last; its destructor deletes the directory with the stored
  // settings.
  QTemporaryDir settingsDir;
  // Answers message boxes and menus from the lists a test fills in beforehand, so no dialog waits
  // for a user.
  test::ScopedPrompter prompter;
  std::shared_ptr<MtrDocument> document = std::make_shared<MtrDocument>();
  MtrDashboard dashboard{document};
  std::shared_ptr<app::Project> project;
  std::shared_ptr<MattoraModel> model;
  QWidget section;
  TextControls* panel = nullptr;
  TextPropertiesWidget* properties = nullptr;
  // Declared before the recorder, which is given its address, so the log outlives it.
  QStringList log;
  test::Recorder<> heard{QStringLiteral("heard"), &log};
};

TEST_F(TextPanel, AddsFiveTextsAtMostNamedFromTheSuffixNewestOnTop) {
  // With no text selected there is nothing to edit, so the properties stay hidden.
  EXPECT_TRUE(properties->isHidden());
  panel->SlotAddNewTextItem();
  const QUuid first = texts().currentSelectedTextIndex();
  // The canvas hears of the text first, then of its look.
  EXPECT_EQ(log.first(), QStringLiteral("heard:aboutToInsert"));
  EXPECT_EQ(heardFields(), (QList<int>{DataFieldTextFont, DataFieldTextAlignment, DataFieldTextColor,
                                       DataFieldTextOpacity}));
  for (const Notification& n : heard.records) EXPECT_EQ(n.id, first);
  EXPECT_FALSE(properties->isHidden());
  EXPECT_EQ(properties->textId(), first);

  // One answer is enough: one text exists, four of the five calls bring the count to 5, and the
  // last is refused with the message.
  prompter->buttons.push_back(QMessageBox::Ok);
  addTexts(5);
  EXPECT_EQ(texts().count(), TextControls::maxTextItems);
  EXPECT_EQ(prompter->log.count(
                QStringLiteral("message:You have already added the maximum number of text items to this project.")),
            1);
  EXPECT_EQ(rowNames(), (QStringList{"Text #5", "Text #4", "Text #3", "Text #2", "Text #1"}));
  EXPECT_EQ(panel->currentRow(), 0);
  EXPECT_EQ(selected()->textItemName(), QStringLiteral("Text #5"));

  // The top row removed: the new top row is selected.
  clearHeard();
  panel->SlotRemoveTextItem();
  EXPECT_EQ(panel->currentRow(), 0);
  EXPECT_EQ(selected()->textItemName(), QStringLiteral("Text #4"));
  // The removal itself is seen in the log; the single record is the selection of the new top row.
  ASSERT_EQ(heard.records.size(), 1u);
  EXPECT_EQ(int(heard.records[0].field), int(DataFieldTextSelection));
  EXPECT_TRUE(heard.records[0].value.toBool());
  EXPECT_TRUE(log.contains(QStringLiteral("heard:removed")));

  // Numbers come from the suffix, not the row count.
  panel->SlotAddNewTextItem();
  // Four rows are left once #5 is gone, yet the new text is #6: a removed number is not handed out
  // again while other texts remain.
  EXPECT_EQ(rowName(0), QStringLiteral("Text #6"));

  // Any other row removed: the row above is selected.
  panel->SlotTextTableCellClicked(2, 1);
  // The rows now read #6, #4, #3, #2, #1, so row 2 is #3. Removing it moves the selection up to
  // row 1, which is #4.
  EXPECT_EQ(selected()->textItemName(), QStringLiteral("Text #3"));
  panel->SlotRemoveTextItem();
  EXPECT_EQ(panel->currentRow(), 1);
  EXPECT_EQ(selected()->textItemName(), QStringLiteral("Text #4"));
  EXPECT_EQ(properties->textId(), texts().currentSelectedTextIndex());

  // Remove All asks first; afterwards the numbers start again at 1.
  prompter->buttons.push_back(QMessageBox::Cancel);
  panel->SlotResetTextItems();
  // Cancel leaves #6, #4, #2 and #1 in place.
  EXPECT_EQ(texts().count(), 4);
  prompter->buttons.push_back(QMessageBox::Yes);
  clearHeard();
  panel->SlotResetTextItems();
  EXPECT_EQ(texts().count(), 0);
  EXPECT_EQ(panel->table()->rowCount(), 0);
  EXPECT_EQ(panel->currentRow(), -1);
  EXPECT_TRUE(texts().currentSelectedTextIndex().isNull());
  EXPECT_TRUE(properties->isHidden());
  // Clearing posts one record for the whole list, not one for each text.
  EXPECT_EQ(heardFields(), (QList<int>{DataFieldTextItemsCleared}));
  panel->SlotAddNewTextItem();
  EXPECT_EQ(rowName(0), QStringLiteral("Text #1"));
}

TEST_F(TextPanel, ChecksAndArrowsEnableAndRestackWithoutMovingTheSelection) {
  // The rows read #3, #2, #1 from the top, with the newest one selected.
  addTexts(3);
  panel->SlotTextTableCellClicked(1, 1);  // "Text #2"
  const QUuid chosen = texts().currentSelectedTextIndex();
  // Unchecking a row that is not selected posts only its state.
  clearHeard();
  // Puts the check box in the state a mouse click would leave it in. Whatever this posts is
  // dropped, so the records below come from the slot alone.
  panel->table()->item(0, 0)->setCheckState(Qt::Unchecked);
  clearHeard();
  panel->SlotTextTableCellClicked(0, 0);
  EXPECT_EQ(heardFields(), (QList<int>{DataFieldTextEnabled}));
  EXPECT_FALSE(text(heard.records[0].id)->isEnabled());
  // The properties belong to the selected #2, which is still enabled, so switching off #3 must not
  // grey them out.
  EXPECT_TRUE(properties->isEnabled());
  EXPECT_EQ(texts().currentSelectedTextIndex(), chosen);

  // The selected text moved up stays selected; the top row's up arrow does nothing.
  clearHeard();
  // Column 2 is the up arrow, which takes #2 from row 1 to row 0.
  panel->SlotTextTableCellClicked(1, 2);
  EXPECT_EQ(panel->currentRow(), 0);
  EXPECT_EQ(rowName(0), QStringLiteral("Text #2"));
  EXPECT_EQ(texts().currentSelectedTextIndex(), chosen);
  EXPECT_EQ((*(texts().end() - 1))->id(), chosen);  // drawn last, above the others
  EXPECT_EQ(heardFields(), (QList<int>{DataFieldTextOrder}));
  clearHeard();
  panel->SlotTextTableCellClicked(0, 2);
  // Column 3 is the down arrow and row 2 is the last of three, so this moves nothing either.
  panel->SlotTextTableCellClicked(2, 3);
  EXPECT_TRUE(heard.records.empty());

  // "Disable All" from the table's menu.
  clearHeard();
  prompter->menuChoices.push_back(1);
  panel->SlotDisplayContextMenu(QPoint(5, 5));
  // One record for each text, including #3, which was already off.
  EXPECT_EQ(heardFields(), (QList<int>{DataFieldTextEnabled, DataFieldTextEnabled, DataFieldTextEnabled}));
  for (const auto& t : texts()) EXPECT_FALSE(t->isEnabled());
  for (int row = 0; row < 3; ++row) EXPECT_EQ(panel->table()->item(row, 0)->checkState(), Qt::Unchecked);
  // The selected text is now disabled as well, so its properties are too.
  EXPECT_FALSE(properties->isEnabled());

  // A name cleared after a double click gets its old name back.
  properties->resize(400, properties->height());
  // Comes before the name is changed, so that the old name can be put back when the new one is
  // empty.
  panel->SlotTextItemDoubleClicked(panel->table()->item(0, 1));
  panel->table()->item(0, 1)->setText(QString());
  EXPECT_EQ(rowName(0), QStringLiteral("Text #2"));
  // A name that is not empty is kept: it reaches the text itself and the title of the properties.
  panel->table()->item(0, 1)->setText(QStringLiteral("Caption"));
  EXPECT_EQ(text(chosen)->textItemName(), QStringLiteral("Caption"));
  EXPECT_TRUE(properties->title().startsWith(QStringLiteral("Caption")));
}

TEST_F(TextPanel, ASelectionThatNamesNoTextLeavesNothingSelected) {
  addTexts(2);
  // A fresh id that none of the two texts has, as if the selected text were gone.
  texts().setCurrentSelectedTextIndex(QUuid::createUuid());
  model->notify(Notification(DataTypeApplication, document->id(), DataFieldProjectOpened));
  EXPECT_EQ(panel->table()->rowCount(), 2);
  EXPECT_EQ(panel->currentRow(), -1);
  // The panel also clears the stale id in the project's list and does not merely show no row as
  // selected.
  EXPECT_TRUE(texts().currentSelectedTextIndex().isNull());
  EXPECT_TRUE(properties->isHidden());
  // Removing with nothing selected removes nothing.
  panel->SlotRemoveTextItem();
  EXPECT_EQ(texts().count(), 2);

  // A refresh with a real selection shows it.
  const QUuid last = (*(texts().end() - 1))->id();
  texts().setCurrentSelectedTextIndex(last);
  model->notify(Notification(DataTypeApplication, document->id(), DataFieldProjectOpened));
  // The list runs from bottom to top compared with the table, so its last text is row 0.
  EXPECT_EQ(panel->currentRow(), 0);
  EXPECT_FALSE(properties->isHidden());
  EXPECT_EQ(properties->textId(), last);
}

// A photo made current while the user types (one arriving in the hot
// folder) refreshes the panel: the text being typed keeps its cursor and
// selection, and a text changed meanwhile is shown as it now is.
TEST_F(TextPanel, ARefreshWhileTypingKeepsTheCursorAndSelectionOfTheSameText) {
  // A lone text, then the bottom and the middle row of three, so keeping the cursor is not tested
  // on the top row alone.
  const struct {
    int texts;
    int row;
  } cases[] = {{1, 0}, {3, 2}, {3, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.texts << " texts, row " << c.row);
    while (texts().count() > 0) texts().remove((*texts().begin())->id());
    // The loop above empties the list directly and not through the panel's slots. This notice has
    // the panel refresh from the empty list before new texts are added.
    model->notify(Notification(DataTypeApplication, document->id(), DataFieldProjectOpened));
    addTexts(c.texts);
    panel->SlotTextTableCellClicked(c.row, 1);
    QTextEdit* editor = properties->textEdit();
    editor->setPlainText(QStringLiteral("alpha"));
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(1);
    // The anchor stays at 1 and the cursor goes to 3, which selects "lp" in "alpha". The anchor is
    // checked too, as the cursor position alone would not show a lost selection.
    cursor.setPosition(3, QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
    const QUuid typed = properties->textId();
    // The text is stored as Base64 of its UTF-8 bytes, so it is decoded before comparing. This
    // also proves that the typed text reached the item before the refresh.
    ASSERT_EQ(QString::fromUtf8(QByteArray::fromBase64(selected()->textString())), QStringLiteral("alpha"));

    model->notify(Notification(DataTypeForegroundLayer, project->layerManager()->currentForegroundId(),
                               DataFieldCurrentLayer));
    EXPECT_EQ(properties->textId(), typed);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("alpha"));
    EXPECT_EQ(editor->textCursor().anchor(), 1);
    EXPECT_EQ(editor->textCursor().position(), 3);
    EXPECT_EQ(editor->textCursor().selectedText(), QStringLiteral("lp"));

    // Changes the text behind the editor's back. The next refresh must show "beta" and not hold on
    // to "alpha" for the sake of the cursor.
    selected()->setTextString(QStringLiteral("beta").toUtf8().toBase64());
    model->notify(Notification(DataTypeForegroundLayer, project->layerManager()->currentForegroundId(),
                               DataFieldCurrentLayer));
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("beta"));
  }
}

TEST_F(TextPanel, TextIsCutAtAThousandCharactersWithTheCursorAtTheEnd) {
  panel->SlotAddNewTextItem();
  clearHeard();
  properties->textEdit()->insertPlainText(QString(1500, QLatin1Char('x')));
  EXPECT_EQ(properties->textEdit()->toPlainText().size(), 1000);
  // The item has to receive the cut text as well, not the 1500 characters that were inserted.
  EXPECT_EQ(QString::fromUtf8(QByteArray::fromBase64(selected()->textString())), QString(1000, QLatin1Char('x')));
  EXPECT_EQ(properties->textEdit()->textCursor().position(), 1000);
  ASSERT_FALSE(heard.records.empty());
  EXPECT_EQ(int(heard.records.back().field), int(DataFieldTextString));
  EXPECT_EQ(heard.records.back().value.toByteArray(), selected()->textString());

  // The file name shown instead leaves the own text as it was.
  properties->useOptionCombo()->setCurrentIndex(1);
  EXPECT_EQ(selected()->useOption(), app::TextItem::kUseFileName);
  EXPECT_TRUE(heard.records.back().value.toByteArray().isEmpty());  // no photo
  // Going back to the own text posts all 1000 characters again, one byte each in UTF-8, so nothing
  // was lost in between.
  properties->useOptionCombo()->setCurrentIndex(0);
  EXPECT_EQ(QByteArray::fromBase64(heard.records.back().value.toByteArray()).size(), 1000);
}

TEST_F(TextPanel, TheLookIsStoredAfterEachFinalChangeAndANewTextTakesItClamped) {
  panel->SlotAddNewTextItem();
  properties->boldButton()->click();
  // A click on a button counts as a final change, so it is stored at once.
  EXPECT_TRUE(Settings::variantValue(kGroup, QStringLiteral("IsBold")).toBool());
  emit properties->colorPicker()->SignalColorChosen(QColor(10, 200, 30));
  // An interim value reaches the text, which becomes 90, but not the settings, which still hold
  // 72. The final 96 below is stored.
  emit properties->sizeSlider()->SignalSliderUpdate(90, CacheTypeInterim);
  EXPECT_EQ(selected()->fontSize(), 90);
  EXPECT_EQ(Settings::variantValue(kGroup, QStringLiteral("FontSize")).toInt(), 72);
  emit properties->sizeSlider()->SignalSliderUpdate(96, CacheTypeFinal);
  EXPECT_EQ(Settings::variantValue(kGroup, QStringLiteral("FontSize")).toInt(), 96);
  // The angle here and the position below are moved off their defaults, to show that a new text
  // does not take them over.
  emit properties->angleDial()->SignalDialUpdate(45.0, CacheTypeFinal);
  selected()->setPosition(QPointF(0.5, 0.5));

  // A new text takes the stored look but starts centred, upright, custom.
  panel->SlotAddNewTextItem();
  EXPECT_TRUE(selected()->isBold());
  EXPECT_EQ(selected()->color(), QColor(10, 200, 30));
  EXPECT_EQ(selected()->fontSize(), 96);
  EXPECT_EQ(selected()->position(), QPointF(0, 0));
  EXPECT_DOUBLE_EQ(selected()->angle(), 0.0);
  EXPECT_EQ(selected()->useOption(), app::TextItem::kUseOwnText);
  EXPECT_EQ(properties->sizeSlider()->value(), 96);

  // Values written by hand are brought into the controls' ranges.
  struct Case {
    const char* key;
    QVariant stored;
  };
  // Each stored value is outside what its control can show, or is not of the right kind at all.
  for (const Case& c : {Case{"FontSize", 5000}, Case{"FontColor", QStringLiteral("not a colour")},
                        Case{"TextAlignment", 7}, Case{"Opacity", 3.5}})
    Settings::setVariantValue(kGroup, QLatin1String(c.key), c.stored);
  panel->SlotAddNewTextItem();
  // 5000 is brought down to 2000, 7 to the right alignment and 3.5 to an opacity of 1.0.
  EXPECT_EQ(selected()->fontSize(), 2000);
  // A colour that cannot be read has no nearest valid value, so opaque white is used.
  EXPECT_EQ(selected()->color(), QColor(255, 255, 255, 255));
  EXPECT_EQ(selected()->alignment(), app::TextItem::kAlignRight);
  EXPECT_DOUBLE_EQ(selected()->opacity(), 1.0);
  EXPECT_EQ(properties->sizeSlider()->value(), 2000);
  EXPECT_TRUE(properties->alignmentButton(app::TextItem::kAlignRight)->isChecked());
}

TEST_F(TextPanel, ResetRestoresTheDefaultLookButKeepsTheUseOptionAndTheStoredLook) {
  panel->SlotAddNewTextItem();
  properties->textEdit()->setPlainText(QStringLiteral("Hello"));
  properties->italicButton()->click();
  emit properties->sizeSlider()->SignalSliderUpdate(150, CacheTypeFinal);
  // Transparency runs against opacity: after the reset the slider shows 0 while the opacity is
  // 1.0.
  emit properties->transparencySlider()->SignalSliderUpdate(40, CacheTypeFinal);
  properties->useOptionCombo()->setCurrentIndex(1);
  // Held directly, so the checks below look at this same item whatever the reset does to the
  // selection.
  auto current = selected();
  current->setPosition(QPointF(0.3, -0.2));
  current->setAngle(90);
  clearHeard();

  emit properties->box()->SignalReset();
  // The choice of text source survives, although the own text is emptied.
  EXPECT_EQ(current->useOption(), app::TextItem::kUseFileName);
  EXPECT_TRUE(current->textString().isEmpty());
  EXPECT_FALSE(current->isItalic());
  EXPECT_EQ(current->fontSize(), 72);
  EXPECT_DOUBLE_EQ(current->opacity(), 1.0);
  EXPECT_EQ(current->position(), QPointF(0, 0));
  EXPECT_DOUBLE_EQ(current->angle(), 0.0);
  EXPECT_EQ(properties->sizeSlider()->value(), 72);
  EXPECT_EQ(properties->transparencySlider()->value(), 0);
  EXPECT_EQ(heardFields().last(), int(DataFieldTextAngle));
  // The stored look is the one before the reset.
  EXPECT_TRUE(Settings::variantValue(kGroup, QStringLiteral("IsItalic")).toBool());
  // The reset does not write to the settings, so a new text would still start from the 150 chosen
  // before it.
  EXPECT_EQ(Settings::variantValue(kGroup, QStringLiteral("FontSize")).toInt(), 150);

  // A canvas drag reaches the size and angle controls.
  current->setFontSize(333);
  current->setAngle(12.5);
  // Plays the part of the canvas: the item already has its new values, and this notice makes the
  // controls read them again.
  model->notify(Notification(DataTypeDocument, current->id(), DataFieldTextTransform, QVariant(), 1));
  EXPECT_EQ(properties->sizeSlider()->value(), 333);
  EXPECT_DOUBLE_EQ(properties->angleDial()->value(), 12.5);
}

}  // namespace
