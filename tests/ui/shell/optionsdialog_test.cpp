// The options dialog over a temporary settings store: what OK, Reset and
// Cancel store, the number fields' corrections, the attachment name, the
// workspace profile choices, and the keys.

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <lcms2.h>

#include <memory>

#include <gtest/gtest.h>

#include "app/color/colorprofilemanager.h"
#include "ui/base/settings.h"
#include "ui/base/theme.h"
#include "ui/shell/coloroptionspane.h"
#include "ui/shell/emailoptionspane.h"
#include "ui/shell/generaloptionspane.h"
#include "ui/shell/optionsdialog.h"
#include "ui/shell/stacktab.h"
#include "ui/widgets/button.h"
#include "ui/widgets/choicecontrols.h"
#include "ui/widgets/textentry.h"
#include "../scriptedprompter.h"
#include "shelltestsupport.h"

using namespace mtr;
using namespace mtr::ui::common;

namespace {

// An ICC profile made by Little CMS: sRGB as a display profile, or the same
// data declared a CMYK printer profile; optionally under a description of
// its own.
void writeProfile(const QString& path, bool cmykPrinter, const char* description = nullptr) {
  // The handle belongs to this function: the saved file keeps nothing of it, so it is closed at
  // the end.
  cmsHPROFILE profile = cmsCreate_sRGBProfile();
  // Only the header changes here. The tags stay those of sRGB, so the file can be told apart by
  // its declared class and colour space but holds no real CMYK tables.
  if (cmykPrinter) {
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsSetColorSpace(profile, cmsSigCmykData);
  }
  // cmsWriteTag keeps a copy of its own, so the text is freed right after it. Without a
  // description the profile keeps the one Little CMS gave it.
  if (description) {
    cmsMLU* text = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(text, "en", "US", description);
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
    cmsMLUfree(text);
  }
  // A failed ASSERT returns from this helper only, which is why the helper is void. Called from
  // SetUp, the fatal failure still keeps the test body from running.
  ASSERT_TRUE(cmsSaveProfileToFile(profile, QFile::encodeName(path).constData()));
  cmsCloseProfile(profile);
}

// The fixture gives each test an empty settings file, a folder of its own with one installed
// display profile, and a scripted prompter. Tests store values through Settings, open a dialog,
// drive its child widgets by object name, close it, and read Settings again to see what was kept.
class OptionsDialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Settings live in a file that outlasts a test, so what an earlier test stored is removed
    // first. The temporary QSettings only tells the file's name; nothing is set through it.
    QFile::remove(QSettings(QSettings::IniFormat, QSettings::UserScope, organizationName(), settingsApplicationName())
                      .fileName());
    ASSERT_TRUE(m_folder.isValid());
    QDir().mkpath(m_folder.filePath("profiles"));
    m_installed = m_folder.filePath("profiles/display.icc");
    writeProfile(m_installed, false);
    // Made after the profile is written and pointed at the temporary folder alone, so the
    // workspace list does not depend on the profiles of the machine.
    m_catalogue = std::make_shared<app::ColorProfileManager>(QStringList{m_folder.filePath("profiles")});
  }

  // The dialog is shown, not executed, so control comes back at once and result() can be read
  // after a click. The caller owns it: assigning a second dialog to the same pointer destroys the
  // first with its children, and every field has to be looked up again.
  std::unique_ptr<OptionsDialog> makeDialog() {
    auto dialog = std::make_unique<OptionsDialog>(nullptr, m_catalogue);
    dialog->show();
    return dialog;
  }

  // Searches the whole tree below the dialog, hidden pages included. The check is EXPECT because
  // ASSERT cannot be used in a function that returns a value; a missing child is reported by name
  // and null is returned.
  template <class T>
  static T* child(QWidget* dialog, const char* name) {
    T* found = dialog->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }

  // click() runs the button's action without moving the focus, so a field being edited does not
  // get its end of editing from it. On a disabled button it does nothing.
  static void click(QWidget* dialog, const char* name) { child<QToolButton>(dialog, name)->click(); }

  // Types into a field as the user does: clears it, types, and leaves it
  // (Qt reports the end of editing only for acceptable input).
  static void typeAndLeave(LineEdit* field, const QString& text) {
    // The keys go in one at a time, so the field's validator can refuse single characters while
    // the rest still arrive.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
    // The focus does not really move, so the signal is sent by hand, under the same condition Qt
    // sets. What a field does on leaving, such as turning 400 days into 365, hangs on this signal.
    if (field->hasAcceptableInput()) emit field->editingFinished();
  }

  // Declared first and so destroyed last: the folder outlives the catalogue that was built over
  // it.
  QTemporaryDir m_folder;
  QString m_installed;
  std::shared_ptr<app::ColorProfileManager> m_catalogue;
  // Tests queue the answers before the click that asks for them: files for the file choosers,
  // buttons for the message boxes. The log then holds what was asked.
  test::ScopedPrompter m_prompter;
};

// The values differ from what Reset brings back, for example 45 days against 30, port 587 against
// 25 and 1024 pixels against 640, so a page that was reset can be told from one left alone.
void storeNonDefaults() {
  Settings::setToolsetPosition(1);
  Settings::setDaysToKeepThumbnailCacheFiles(45);
  Settings::setEmailUsername("photo@studio.example");
  Settings::setEmailPort(587);
  Settings::setEmailMaxImageSize(1024);
  Settings::setEmailAutoGenerateFilename(false);
  Settings::setEmailCustomFilename("portrait");
  Settings::setColorRenderIntent(2);
  Settings::setColorEnableManagement(false);
}

// Reset changes only what the fields show. The fields are checked before Cancel and the store
// after it, so both halves are seen.
TEST_F(OptionsDialogTest, ResetThenCancelStoresNothing) {
  storeNonDefaults();
  auto dialog = makeDialog();
  click(dialog.get(), "reset");
  EXPECT_EQ(child<ComboBox>(dialog.get(), "toolsetPosition")->currentData().toInt(), 0);
  EXPECT_EQ(child<LineEdit>(dialog.get(), "cacheDays")->text(), "30");
  click(dialog.get(), "cancel");
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
  EXPECT_EQ(Settings::toolsetPosition(), 1);
  EXPECT_EQ(Settings::daysToKeepThumbnailCacheFiles(), 45);
  EXPECT_EQ(Settings::emailPort(), 587);
}

// Reset works on the page in front, while OK stores the pages together. Hence port 587 becomes 25,
// but the 45 days on the General page stay.
TEST_F(OptionsDialogTest, ResetOnEmailThenOkStoresTheEmailDefaultsOnly) {
  storeNonDefaults();
  auto dialog = makeDialog();
  QSignalSpy finished(dialog.get(), &OptionsDialog::SignalFinished);
  click(dialog.get(), "emailTab");
  // Reset depends on the page in front, so the switch is checked before it is pressed.
  EXPECT_EQ(dialog->findChild<QStackedWidget*>()->currentWidget(), dialog->findChild<EmailOptionsPane*>());
  click(dialog.get(), "reset");
  click(dialog.get(), "ok");
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(finished.count(), 1);
  // Email: the defaults.
  EXPECT_EQ(Settings::emailUsername(), "");
  EXPECT_EQ(Settings::emailPort(), 25);
  EXPECT_EQ(Settings::emailMaxImageSize(), 640);
  EXPECT_TRUE(Settings::emailAutoGenerateFilename());
  EXPECT_EQ(Settings::stringValue("Email", "CustomFilename"), "");
  // The pages never shown store what they showed: the stored values.
  EXPECT_EQ(Settings::toolsetPosition(), 1);
  EXPECT_EQ(Settings::daysToKeepThumbnailCacheFiles(), 45);
  EXPECT_EQ(Settings::colorRenderIntent(), 2);
  EXPECT_FALSE(Settings::colorEnableManagement());
}

// A Qt message handler is a plain function without captures, so the messages are gathered in a
// variable at namespace scope.
QStringList optionsDialogMessages;

// The type is ignored: debug output counts as much as a warning.
void keepOptionsDialogMessages(QtMsgType, const QMessageLogContext&, const QString& message) {
  optionsDialogMessages << message;
}

// Opening the e-mail page, clearing its body templates and closing the
// dialog prints nothing, with and without templates stored.
TEST_F(OptionsDialogTest, TheEmailPagePrintsNothing) {
  const QString body = m_folder.filePath("body.txt");
  // The first round stores no templates, the second stores a path. No file is made at that path.
  for (const QString& stored : {QString(), body}) {
    SCOPED_TRACE(stored.toStdString());
    Settings::setEmailPlainTextPath(stored);
    Settings::setEmailHtmlTextPath(stored);
    optionsDialogMessages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepOptionsDialogMessages);
    // Cancel comes first because it leaves the stored paths alone; OK stores the cleared page, so
    // after it the next dialog would no longer open with templates.
    for (const char* close : {"cancel", "ok"}) {
      auto dialog = makeDialog();
      click(dialog.get(), "emailTab");
      // The Clear buttons are found by their shown text, across all pages of the dialog.
      for (auto* button : dialog->findChildren<Button*>()) {
        if (button->text() == QStringLiteral("Clear")) button->click();
      }
      click(dialog.get(), close);
      // Pending events run while the dialog still exists. It is destroyed at the end of this
      // round, with the handler still in place, so messages from closing and destruction are
      // caught too.
      QCoreApplication::processEvents();
    }
    // The former handler is put back before the check, so a failure does not leave later tests
    // with this one.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(optionsDialogMessages.isEmpty()) << optionsDialogMessages.join('\n').toStdString();
  }
}

TEST_F(OptionsDialogTest, NumberFieldsAreCorrectedWhenEditingEnds) {
  // Days are held to 0 to 365 and picture sizes to 320 to 1920: 400 becomes 365, 100 becomes 320,
  // 5000 becomes 1920. An emptied field is not filled in again, and OK then keeps the stored
  // number.
  const struct {
    const char* field;
    const char* typed;
    const char* shown;  // after leaving the field
    bool invalid;       // still marked
    int stored;         // after OK; the stored value before is 45 days, port 587, 1024 pixels
  } cases[] = {
      {"cacheDays", "400", "365", false, 365},
      {"cacheDays", "0", "0", false, 0},
      {"cacheDays", "", "", true, 45},  // emptied: no number, the stored days stay
      {"maxImageSize", "100", "320", false, 320},
      {"maxImageSize", "5000", "1920", false, 1920},
      {"maxImageSize", "800", "800", false, 800},
      {"maxImageSize", "", "", true, 1024},
      {"port", "", "", false, 587},  // port 0 would reach no server
      {"port", "465", "465", false, 465},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " '" + c.typed + "'");
    // Stored anew in every round, because the OK of the round before has overwritten the values.
    storeNonDefaults();
    auto dialog = makeDialog();
    auto* field = child<LineEdit>(dialog.get(), c.field);
    typeAndLeave(field, QString::fromLatin1(c.typed));
    EXPECT_EQ(field->text(), QString::fromLatin1(c.shown));
    // The port is left out: its row tells only what is shown and stored, not how the field is
    // marked.
    if (field->objectName() != "port") { EXPECT_EQ(field->inputState() == LineEdit::InputInvalid, c.invalid); }
    click(dialog.get(), "ok");
    const QString name = field->objectName();
    // Picks the setting that belongs to the field. A new field in the table needs a branch here,
    // or it is compared with the picture size.
    const int stored = name == "cacheDays" ? Settings::daysToKeepThumbnailCacheFiles()
                       : name == "port"    ? Settings::emailPort()
                                           : Settings::emailMaxImageSize();
    EXPECT_EQ(stored, c.stored);
  }
}

TEST_F(OptionsDialogTest, OkStoresTheFieldAsItIsReturnCorrectsItFirst) {
  storeNonDefaults();
  auto dialog = makeDialog();
  auto* days = child<LineEdit>(dialog.get(), "cacheDays");
  // With the old text selected the first digit replaces it. Nothing reports the end of editing
  // here, so 400 stays in the field, marked as over 365.
  days->selectAll();
  QTest::keyClicks(days, "400");
  EXPECT_EQ(days->inputState(), LineEdit::InputInvalid);
  click(dialog.get(), "ok");  // takes no focus: the field is not corrected
  EXPECT_EQ(Settings::daysToKeepThumbnailCacheFiles(), 45);

  dialog = makeDialog();
  days = child<LineEdit>(dialog.get(), "cacheDays");
  days->selectAll();
  QTest::keyClicks(days, "400");
  // One key press does both steps in order: the line edit ends its editing, which corrects 400 to
  // 365, and then the dialog accepts and stores 365.
  QTest::keyClick(days, Qt::Key_Return);
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(Settings::daysToKeepThumbnailCacheFiles(), 365);
}

TEST_F(OptionsDialogTest, KeysAndTabs) {
  // Both Enter keys accept, the main one plain and the keypad's with the modifier Qt gives it.
  // With Shift neither does.
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool accepts;
  } cases[] = {
      {Qt::Key_Return, Qt::NoModifier, true},
      {Qt::Key_Enter, Qt::KeypadModifier, true},
      {Qt::Key_Return, Qt::ShiftModifier, false},
      {Qt::Key_Enter, Qt::ShiftModifier, false},
      {Qt::Key_Escape, Qt::NoModifier, false},
  };
  for (const auto& c : cases) {
    auto dialog = makeDialog();
    QTest::keyClick(dialog.get(), c.key, c.modifiers);
    // result() is Rejected from the start, so false covers a dialog still open after Shift+Return
    // as well as one closed by Escape.
    EXPECT_EQ(dialog->result() == QDialog::Accepted, c.accepts) << c.key << " " << c.modifiers;
  }

  auto dialog = makeDialog();
  auto* general = child<StackTab>(dialog.get(), "generalTab");
  auto* color = child<StackTab>(dialog.get(), "colorTab");
  auto* stack = dialog->findChild<QStackedWidget*>();
  QTest::mouseClick(color, Qt::LeftButton);
  EXPECT_TRUE(color->isChecked());
  EXPECT_FALSE(general->isChecked());
  EXPECT_EQ(stack->currentWidget(), dialog->findChild<ColorOptionsPane*>());
  QTest::mouseClick(color, Qt::LeftButton);  // a checked tab ignores presses
  EXPECT_TRUE(color->isChecked());
  EXPECT_EQ(stack->currentWidget(), dialog->findChild<ColorOptionsPane*>());
  EXPECT_EQ(color->text(), "COLOR");
  EXPECT_EQ(dialog->size(), QSize(600, 550));
}

TEST_F(OptionsDialogTest, AttachmentName) {
  auto dialog = makeDialog();
  auto* automatic = child<CheckBox>(dialog.get(), "autoGenerate");
  auto* name = child<LineEdit>(dialog.get(), "customFilename");
  EXPECT_TRUE(automatic->isChecked());
  EXPECT_FALSE(name->isEnabled());
  EXPECT_EQ(name->text(), "");
  // Unticking enables the empty field and fills in the default name, so the user does not start
  // from nothing.
  automatic->setChecked(false);
  EXPECT_TRUE(name->isEnabled());
  EXPECT_EQ(name->text(), "mattoraImage");  // never translated

  typeAndLeave(name, "studio/shot:1");  // the validator refuses / and :
  EXPECT_EQ(name->text(), "studioshot1");
  // An empty name counts as acceptable here, so leaving the field brings the default back, unlike
  // the number fields, which stay empty.
  typeAndLeave(name, "");
  EXPECT_EQ(name->text(), "mattoraImage");
  typeAndLeave(name, "wedding");
  click(dialog.get(), "ok");
  EXPECT_EQ(Settings::emailCustomFilename(), "wedding");
  EXPECT_FALSE(Settings::emailAutoGenerateFilename());

  dialog = makeDialog();
  // Ticking empties the field, but the name is not lost while the dialog is open: unticking shows
  // "wedding" again. Only OK with the box ticked stores the empty name.
  child<CheckBox>(dialog.get(), "autoGenerate")->setChecked(true);
  EXPECT_EQ(child<LineEdit>(dialog.get(), "customFilename")->text(), "");
  child<CheckBox>(dialog.get(), "autoGenerate")->setChecked(false);
  EXPECT_EQ(child<LineEdit>(dialog.get(), "customFilename")->text(), "wedding");
  child<CheckBox>(dialog.get(), "autoGenerate")->setChecked(true);
  click(dialog.get(), "ok");
  EXPECT_EQ(Settings::stringValue("Email", "CustomFilename"), "");
}

TEST_F(OptionsDialogTest, PasswordRoundTrip) {
  auto dialog = makeDialog();
  auto* password = child<LineEdit>(dialog.get(), "password");
  EXPECT_EQ(password->echoMode(), QLineEdit::Password);
  password->setText("s3cret \"pass\"");
  click(dialog.get(), "ok");
  // The raw stored string must differ from the password, while a new dialog must show it
  // unchanged, space and quotation marks included.
  EXPECT_NE(Settings::stringValue("Email", "Password"), "s3cret \"pass\"");
  dialog = makeDialog();
  EXPECT_EQ(child<LineEdit>(dialog.get(), "password")->text(), "s3cret \"pass\"");
}

// When the password cannot be protected (here the per-user key is damaged),
// OK keeps the password stored before and says why; a page whose password
// field was left alone stores nothing over it either.
TEST_F(OptionsDialogTest, APasswordThatCannotBeProtectedKeepsTheStoredOne) {
  // Stored while the key is whole, so that it can be read again once the key is put back.
  Settings::setEmailPassword("old secret");
  const QString keyPath =
      QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/Orvent/Mattora6Pro.key";
  QFile keyFile(keyPath);
  ASSERT_TRUE(keyFile.open(QIODevice::ReadWrite));
  const QByteArray key = keyFile.readAll();
  // Rewrites the key file in place through the one open handle. The flush matters: without it the
  // bytes could still sit in QFile's buffer when the settings code reads the file.
  const auto setKey = [&keyFile](const QByteArray& bytes) {
    keyFile.resize(0);
    keyFile.seek(0);
    keyFile.write(bytes);
    keyFile.flush();
  };

  setKey("damaged");
  auto dialog = makeDialog();
  child<LineEdit>(dialog.get(), "password")->setText("new secret");
  // Queued before OK, because the message about the password comes up while the dialog is storing.
  m_prompter->buttons.push_back(QMessageBox::Ok);
  click(dialog.get(), "ok");
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  // A fatal check, since first() must not be called on an empty log.
  ASSERT_EQ(m_prompter->log.size(), 1);
  EXPECT_TRUE(m_prompter->log.first().contains("password")) << m_prompter->log.first().toStdString();
  EXPECT_TRUE(m_prompter->log.first().contains(keyPath)) << m_prompter->log.first().toStdString();
  // The whole key has to be back before the password is read, or the stored one could not be
  // opened.
  setKey(key);
  EXPECT_EQ(Settings::emailPassword(), "old secret");

  // The damaged key opens nothing, so the page shows no password; OK with
  // the field untouched asks nothing and keeps the stored one.
  setKey("damaged");
  dialog = makeDialog();
  EXPECT_EQ(child<LineEdit>(dialog.get(), "password")->text(), "");
  click(dialog.get(), "ok");
  // The log is never cleared, so a count still at 1 means that the second OK asked nothing. No
  // answer was queued for it either.
  EXPECT_EQ(m_prompter->log.size(), 1);
  setKey(key);
  EXPECT_EQ(Settings::emailPassword(), "old secret");
}

TEST_F(OptionsDialogTest, WorkspaceProfileChoices) {
  auto dialog = makeDialog();
  auto* list = child<ComboBox>(dialog.get(), "workspaceList");
  auto* path = child<LineEdit>(dialog.get(), "customPath");
  ASSERT_EQ(list->count(), 3);  // sRGB, Custom, the installed display profile
  // Each row carries its profile as item data, so the installed one is recognised by its path and
  // not by its shown name.
  EXPECT_EQ(ProfileData::fromVariant(list->itemData(2, Qt::UserRole)).path, m_installed);
  EXPECT_EQ(list->currentIndex(), 0);

  // A CMYK printer profile is refused and changes nothing.
  const QString cmyk = m_folder.filePath("printer.icc");
  writeProfile(cmyk, true);
  // Two answers are queued: the file for the chooser, then the button for the refusal that
  // follows.
  m_prompter->files.push_back(cmyk);
  m_prompter->buttons.push_back(QMessageBox::Ok);
  click(dialog.get(), "browseProfile");
  EXPECT_EQ(m_prompter->log.last(),
            "message:The file you have chosen in incompatible for use as a workspace color profile.");
  EXPECT_EQ(list->currentIndex(), 0);
  EXPECT_EQ(path->text(), "");
  EXPECT_EQ(Settings::stringValue("RecentFolders", "CustomColorProfilePath"), "");

  // An RGB display profile is taken: "Custom" and its path, remembered at once.
  const QString display = m_folder.filePath("mine.icc");
  writeProfile(display, false);
  m_prompter->files.push_back(display);
  click(dialog.get(), "browseProfile");
  // As the stored values in this test show, type 0 is the built-in sRGB, 1 a custom file and 2 an
  // installed system profile.
  EXPECT_EQ(ProfileData::fromVariant(list->currentData(Qt::UserRole)).type, 1);
  EXPECT_EQ(path->text(), display);
  // Written on browsing, before OK, so the last chosen path is remembered apart from the profile
  // setting itself.
  EXPECT_EQ(Settings::stringValue("RecentFolders", "CustomColorProfilePath"), display);
  click(dialog.get(), "ok");
  EXPECT_EQ(Settings::colorProfileType(), 1);
  EXPECT_EQ(Settings::colorCustomProfilePath(), display);

  // "Custom" without a file stores the built-in profile.
  Settings::setColorCustomProfilePath("");
  dialog = makeDialog();
  child<ComboBox>(dialog.get(), "workspaceList")->setCurrentIndex(1);
  click(dialog.get(), "ok");
  EXPECT_EQ(Settings::colorProfileType(), 0);
  EXPECT_EQ(Settings::colorSystemProfilePath(), "");
  EXPECT_EQ(Settings::colorCustomProfilePath(), "");

  // A stored system profile that is no longer installed: no current row,
  // and OK falls back to sRGB.
  Settings::setColorProfileType(2);
  Settings::setColorSystemProfilePath(m_folder.filePath("profiles/removed.icc"));
  dialog = makeDialog();
  EXPECT_EQ(child<ComboBox>(dialog.get(), "workspaceList")->currentIndex(), -1);
  click(dialog.get(), "ok");
  EXPECT_EQ(Settings::colorProfileType(), 0);
  EXPECT_EQ(Settings::colorSystemProfilePath(), "");
}

TEST_F(OptionsDialogTest, ColourManagementSwitchesItsControls) {
  auto dialog = makeDialog();
  auto* enable = child<CheckBox>(dialog.get(), "enableBox");
  auto* embedded = child<CheckBox>(dialog.get(), "embeddedBox");
  auto* list = child<ComboBox>(dialog.get(), "workspaceList");
  auto* intent = child<ComboBox>(dialog.get(), "intentList");
  // The workspace list needs colour management on and the embedded box unticked; the intent list
  // needs only the first. Ticking the embedded box therefore disables the workspace list alone.
  embedded->setChecked(true);
  EXPECT_FALSE(list->isEnabled());
  EXPECT_TRUE(intent->isEnabled());
  enable->setChecked(false);
  EXPECT_FALSE(embedded->isEnabled());
  EXPECT_FALSE(intent->isEnabled());
  enable->setChecked(true);
  EXPECT_TRUE(intent->isEnabled());
  EXPECT_FALSE(list->isEnabled());  // still held by the embedded box
  // Reset works on the page in front, so the Color page is brought there first. It unticks the
  // embedded box, and that frees the workspace list.
  click(dialog.get(), "colorTab");
  click(dialog.get(), "reset");
  EXPECT_TRUE(list->isEnabled());
  EXPECT_FALSE(embedded->isChecked());
  EXPECT_EQ(intent->currentData().toInt(), 0);
}

TEST_F(OptionsDialogTest, TheEditorMustBeAProgram) {
  auto dialog = makeDialog();
  const QString text = m_folder.filePath("notes.txt");
  // Creates an empty file; the temporary QFile closes it at the end of the statement.
  QFile(text).open(QIODevice::WriteOnly);
  m_prompter->files.push_back(text);
  m_prompter->buttons.push_back(QMessageBox::Ok);
  click(dialog.get(), "browseEditor");
  EXPECT_EQ(child<LineEdit>(dialog.get(), "editorPath")->text(), "");
  // No button is queued this time, as a real program is taken without a message.
  m_prompter->files.push_back("/bin/sh");
  click(dialog.get(), "browseEditor");
  EXPECT_EQ(child<LineEdit>(dialog.get(), "editorPath")->text(), "/bin/sh");
  click(dialog.get(), "cancel");
  EXPECT_EQ(Settings::openInEditorPath(), "");
  // As with the profile path, the browsed program is remembered at once. Cancel drops the setting
  // but not this memory.
  EXPECT_EQ(Settings::stringValue("RecentFolders", "OpenInEditorPath"), "/bin/sh");
}

// Each row label of the Color page stands whole before its field, under the
// program's style sheet as on screen.
TEST_F(OptionsDialogTest, ColourRowLabelsStandWholeBeforeTheirFields) {
  // The sheet changes fonts, margins and sizes for the whole application, so it is set before the
  // dialog is built and taken away at the end for the tests that follow.
  qApp->setStyleSheet(readTextFileCached(QStringLiteral(":/Files/MainWindow.css")));
  // A monitor profile as calibration software names it: a long description.
  const QString calibrated = m_folder.filePath("profiles/calibrated.icc");
  writeProfile(calibrated, false,
               "Studio monitor, calibrated 2026-03-14 for print proofing, D65 white at 120 cd/m2, gamma 2.2, wide gamut");
  // The catalogue from SetUp was made before the long-named profile existed. A new one is needed,
  // and before makeDialog, which hands it to the dialog.
  m_catalogue = std::make_shared<app::ColorProfileManager>(QStringList{m_folder.filePath("profiles")});
  auto dialog = makeDialog();
  click(dialog.get(), "colorTab");
  // Lets the page switch and the layout settle, as the positions read below are real geometry.
  QCoreApplication::processEvents();
  auto* pane = dialog->findChild<ColorOptionsPane*>();
  ASSERT_TRUE(pane);
  struct Row {
    const char* label;
    const char* field;
  };
  const Row rows[] = {{"Default Workspace Profile:", "workspaceList"},
                      {"Custom Profile Path:", "customPath"},
                      {"Rendering Intent:", "intentList"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Label* label = nullptr;
    // Labels are found by their exact text, so a reworded label has to be changed in the table
    // above too.
    for (Label* candidate : pane->findChildren<Label*>())
      if (candidate->text() == QLatin1String(row.label)) label = candidate;
    ASSERT_TRUE(label);
    QWidget* field = child<QWidget>(dialog.get(), row.field);
    // Both boxes are mapped to the pane, because positions relative to different parents could not
    // be compared.
    const QRect labelBox(label->mapTo(pane, QPoint(0, 0)), label->size());
    const QRect fieldBox(field->mapTo(pane, QPoint(0, 0)), field->size());
    // The width the text needs, margins included, as against the width the layout gave the label.
    // A label at 10 that needs 150 has to be at least 150 wide, and its field must start beyond
    // 160.
    const int textWidth = label->fontMetrics().horizontalAdvance(label->text()) + label->contentsMargins().left() +
                          label->contentsMargins().right();
    EXPECT_GE(label->width(), textWidth) << "text cut";
    EXPECT_LT(labelBox.left() + textWidth, fieldBox.left()) << "text runs into the field";
    EXPECT_FALSE(labelBox.intersects(fieldBox)) << "label over the field";
  }
  dialog->grab().save(QDir::current().filePath(QStringLiteral("options_color.png")), "PNG");
  // The drop-down shows the long description whole.
  auto* list = child<ComboBox>(dialog.get(), "workspaceList");
  // The list is laid out at its real width only once it is open, so it is measured between showing
  // and hiding.
  list->showPopup();
  QCoreApplication::processEvents();
  // sizeHintForColumn gives the width the row contents ask for; a narrower viewport would cut the
  // long description.
  EXPECT_GE(list->view()->viewport()->width(), list->view()->sizeHintForColumn(0));
  list->hidePopup();
  qApp->setStyleSheet(QString());
}

}  // namespace
