// The main window's options, selector, toolbox, shortcuts, File menu and
// screens as a user drives them, with every box and file chooser answered
// by the scripted prompter.

#include <QAbstractButton>
#include <QDir>
#include <QDropEvent>
#include <QDragEnterEvent>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <QValidator>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <utility>

#include "app/project/canvas.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/imagelayer.h"
#include "app/project/imagelayerlist.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "ui/base/fileidentity.h"
#include "ui/base/settings.h"
#include "ui/base/shortcutscontroller.h"
#include "ui/media/mediaactionsmenu.h"
#include "ui/media/mediatreewidget.h"
#include "ui/media/multipleimport.h"
#include "ui/output/exportcommands.h"
#include "ui/media/previewwidget.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"
#include "ui/model/projectmetatypes.h"
#include "ui/model/signalslotcontroller.h"
#include "ui/panels/canvassizecontrols.h"
#include "ui/panels/layerpropertieswidget.h"
#include "ui/panels/mtrdashboard.h"
#include "ui/panels/singleimport.h"
#include "ui/panels/tabwidget.h"
#include "ui/panels/textcontrols.h"
#include "ui/shell/emailoptionspane.h"
#include "ui/shell/filemenuwidget.h"
#include "ui/shell/mainappwindow.h"
#include "ui/shell/mtrapplication.h"
#include "ui/shell/ribbonbar.h"
#include "ui/shell/screens.h"
#include "ui/shell/sections.h"
#include "ui/shell/startup.h"
#include "ui/shell/toolboxdockwidget.h"
#include "ui/shell/toolsetwidget.h"
#include "ui/shell/viewer.h"
#include "ui/widgets/button.h"
#include "../output/outputtestsupport.h"
#include "ui/widgets/choicecontrols.h"
#include "ui/widgets/container.h"
#include "ui/widgets/toolbutton.h"
#include "ui/canvas/canvasscene.h"
#include "ui/canvas/canvasview.h"
#include "../model/modeltestsupport.h"
#include "../scriptedprompter.h"
#include "commandtestsupport.h"
#include "shelltestsupport.h"

using namespace mtr;
using namespace mtr::ui::common;
using mtr::ui::EditScreen;
using mtr::ui::MainAppWindow;
using mtr::ui::common::test::Recorder;
using mtr::ui::common::test::ScopedPrompter;
using namespace mtr::ui::common::test;

namespace {

// Each case changes one setting while the options dialog is up, then compares the records gathered
// in `order` with the exact list expected. The first case changes nothing and must post nothing,
// so a slot that posted without comparing old and new values would fail at once.
TEST_F(CommandTest, OptionsPostOnlyForTheSettingsThatChanged) {
  auto window = makeWindow(app::kOpenProjectFile, QString(), QString());
  const struct {
    const char* name;
    std::function<void()> change;
    const char* posted;
  } cases[] = {
      {"nothing", [] {}, ""},
      // The viewer fits the canvas again (the scene's own render requests and
      // the zoom record) and re-renders the composite as it hears the record.
      {"toolset side", [] { Settings::setToolsetPosition(1 - Settings::toolsetPosition()); },
       "1109/1311 1109/1306 1109/1309 1109/1316 1109/1309 1200/1104"},
      {"control row", [] { Settings::setViewerControlsPosition((Settings::viewerControlsPosition() + 1) % 3); },
       "1109/1309 1200/1105"},
      {"intent", [] { Settings::setColorRenderIntent((Settings::colorRenderIntent() + 1) % 4); },
       "1100/1208 1100/1209"},
      {"profile path", [] { Settings::setColorCustomProfilePath(Settings::colorCustomProfilePath() + "x"); },
       "1100/1208 1100/1209"},
  };
  // All cases share one window and nothing is put back between them, so each starts from the
  // settings the case before it left. The changes are therefore relative to the current value: 1 -
  // side turns 0 into 1 and 1 into 0, and (row + 1) % 3 turns 2 into 0, which is a real change
  // whatever the start.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The dialog writes the settings while it runs.
    MainAppWindow::setOptionsDialogFactory([&](std::shared_ptr<MtrDocument>, QWidget* parent) {
      // The change runs while the slot builds its dialog. The lambda holds the loop's `c` by
      // reference, which is why the factory is installed anew for each case.
      c.change();
      return new QDialog(parent);
    });
    prompts->dialogResults.push_back(QDialog::Accepted);
    // Cleared last, so that only what the slot itself causes is compared. Joining an empty list
    // gives "", which is what the first case expects.
    order.clear();
    window->SlotShowOptionsDialog();
    EXPECT_EQ(order.join(' '), c.posted);
  }
}

// The selector's move changes where the canvas may lie: the viewer centres
// the canvas beside it again and, in fit mode, fits it again, which also
// undoes a pan that would leave the picture under the selector.
TEST_F(CommandTest, MovingTheSelectorToTheOtherSideFitsTheCanvasAgain) {
  auto window = makeWindow(app::kOpenProjectFile, QString(), QString());
  ui::Viewer* viewer = window->editScreen()->viewer();
  app::Project& project = *document->project();
  app::Canvas& canvas = project.canvas();
  // A fixed scene size makes the expected fit computable below, whatever size the window got.
  viewer->scene()->setSceneRect(0, 0, 1000, 700);
  project.setZoomMode(0);
  // A scale and an offset that the fit would not give, so that a canvas left untouched fails the
  // checks at the end.
  canvas.setScale(0.05f);
  canvas.setPosition(30, 40);
  const int side = Settings::toolsetPosition();
  MainAppWindow::setOptionsDialogFactory([&](std::shared_ptr<MtrDocument>, QWidget* parent) {
    Settings::setToolsetPosition(1 - side);
    return new QDialog(parent);
  });
  prompts->dialogResults.push_back(QDialog::Accepted);
  window->SlotShowOptionsDialog();
  // The room beside the selector and below the control row, as the fit
  // measures it.
  const float w = 1000 - 150 - 20;
  // With these numbers the free room is 830 wide and 612 high, a ratio of about 1.356.
  const float h = 700 - 43 - 25 - 20;
  const float cw = float(canvas.width());
  const float ch = float(canvas.height());
  // The tighter side decides the scale. A 1000 x 1000 canvas has ratio 1, less than 1.356, so
  // height limits it and the scale is 612 / 1000 = 0.612. A 3000 x 2000 canvas has ratio 1.5, so
  // width limits it and the scale is 830 / 3000, about 0.277.
  EXPECT_FLOAT_EQ(canvas.scale(), w / h > cw / ch ? h / ch : w / cw);
  // The offset of 30, 40 set above must be gone, not merely scaled.
  EXPECT_EQ(canvas.positionX(), 0);
  EXPECT_EQ(canvas.positionY(), 0);
  EXPECT_TRUE(order.contains("1109/1316")) << "the zoom display hears of the new scale";
  // The settings are reached through static calls and not through this window, so the side is put
  // back as it was found.
  Settings::setToolsetPosition(side);
}

// Starts on the last toolset, so that one step down must wrap to the first and one step up must
// wrap back. The second half clicks a single button twice to show that a choice is announced even
// when it changes nothing.
TEST_F(CommandTest, TheSelectorCyclesAroundAndAnnouncesEveryChoice) {
  auto window = makeWindow(app::kOpenProjectFile, QString(), QString());
  ui::ToolsetWidget* selector = window->editScreen()->toolsetWidget();
  app::Project& project = *document->project();

  // Set on the project directly, not through the selector. It leaves no record in `order`: the
  // three records expected below all belong to the two cycling steps.
  project.setCurrentToolset(app::ToolsetBatchExport);
  // The slot is called by name through the meta-object, so the compiler does not check it. If it
  // were renamed or no longer invokable, the call would do nothing and the next expectation would
  // fail.
  QMetaObject::invokeMethod(selector, "SlotCycleToolsetDown");
  EXPECT_EQ(project.currentToolset(), app::ToolsetCanvas);
  QMetaObject::invokeMethod(selector, "SlotCycleToolsetUp");
  EXPECT_EQ(project.currentToolset(), app::ToolsetBatchExport);
  // The Canvas panel's activation makes the foreground current and says so
  // before the toolset's record reaches this recorder; Batch Export has none.
  EXPECT_EQ(order.join(' '), "1100/1201 1200/1103 1200/1103");
  // Project, selector button and toolbox page must agree after cycling, not just the project's
  // number.
  EXPECT_TRUE(selector->button(app::ToolsetBatchExport)->isChecked());
  EXPECT_EQ(window->toolbox()->sectionStack()->currentWidget(), window->toolbox()->section(app::ToolsetBatchExport));

  // The chosen toolset clicked again is announced again.
  order.clear();
  QTest::mouseClick(selector->button(app::ToolsetKey), Qt::LeftButton);
  QTest::mouseClick(selector->button(app::ToolsetKey), Qt::LeftButton);
  EXPECT_EQ(order.join(' '), "1100/1201 1200/1103 1100/1201 1200/1103");
  // The second click must not toggle the button off: a toolset stays chosen until another one is
  // picked.
  EXPECT_TRUE(selector->button(app::ToolsetKey)->isChecked());
  EXPECT_EQ(project.currentToolset(), app::ToolsetKey);
}

// Tells three situations apart: toolsets that hand over to Import, toolsets that keep a file drag
// for themselves (Import, Layers and Overlay here), and drags that never switch, either because
// they carry text or because the window runs in plugin mode.
TEST_F(CommandTest, FilesDraggedOverTheToolboxSwitchToImportUnlessTheToolsetTakesFiles) {
  QMimeData files;
  files.setUrls({QUrl::fromLocalFile("/photos/a.jpg")});
  QMimeData text;
  text.setText("a.jpg");
  const struct {
    int mode;
    int toolset;
    QMimeData* data;
    int after;
  } cases[] = {
      {app::kOpenProjectFile, app::ToolsetKey, &files, app::ToolsetImport},
      {app::kOpenProjectFile, app::ToolsetText, &files, app::ToolsetImport},
      {app::kOpenProjectFile, app::ToolsetImport, &files, app::ToolsetImport},
      {app::kOpenProjectFile, app::ToolsetLayers, &files, app::ToolsetLayers},
      {app::kOpenProjectFile, app::ToolsetOverlay, &files, app::ToolsetOverlay},
      {app::kOpenProjectFile, app::ToolsetKey, &text, app::ToolsetKey},
      {app::kOpenPluginFile, app::ToolsetKey, &files, app::ToolsetKey},
  };
  const QString handOver = folder.filePath("Mattora-drag.mtrplugtmp");
  for (const auto& c : cases) {
    SCOPED_TRACE(QString("mode %1 toolset %2").arg(c.mode).arg(c.toolset).toStdString());
    // In plugin mode the window is given this picture's path, so the file has to exist before
    // makeWindow runs.
    if (c.mode == app::kOpenPluginFile) writeCommandPicture(handOver, Qt::blue);
    auto window = makeWindow(c.mode, c.mode == app::kOpenPluginFile ? handOver : QString(), QString());
    document->project()->setCurrentToolset(c.toolset);
    // The event goes straight to the toolbox, without a real drag and without a child widget
    // seeing it first.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, c.data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window->toolbox(), &enter);
    EXPECT_EQ(document->project()->currentToolset(), c.after);
    // Exactly one toolset record when the toolset moves and none otherwise, so a drag over Import
    // does not announce Import again.
    EXPECT_EQ(order.join(' '), c.after != c.toolset ? "1200/1103" : "");
    // The toolbox only reacts to the drag and does not claim it, even in the cases where it
    // switches.
    EXPECT_FALSE(enter.isAccepted());
  }
}

// Presses one sequence of keys in both modes. The presses build on each other, so their order
// matters: the first two go to Help and back to Edit, the next four walk through toolsets, and the
// last two check that a toolset key is dead once Home is showing.
TEST_F(CommandTest, ScreenAndToolsetShortcutsActOnlyWhereTheyBelongAndNeverInPluginMode) {
  const QString handOver = folder.filePath("Mattora-keys.mtrplugtmp");
  for (int mode : {int(app::kOpenProjectFile), int(app::kOpenPluginFile)}) {
    SCOPED_TRACE(mode);
    if (mode == app::kOpenPluginFile) writeCommandPicture(handOver, Qt::blue);
    auto window = makeWindow(mode, mode == app::kOpenPluginFile ? handOver : QString(), QString());
    window->show();
    window->activateWindow();
    // Shortcuts are matched against the active window, so pressing keys before activation would
    // prove nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    const bool plug = mode == app::kOpenPluginFile;
    const struct {
      QKeySequence keys;
      int screen;  // expected afterwards
      int toolset;  // -1: as before the press
    } presses[] = {
        {QKeySequence("Ctrl+3"), plug ? ScreenEdit : ScreenHelp, -1},
        {QKeySequence("Ctrl+2"), ScreenEdit, -1},
        {QKeySequence("Shift+A"), ScreenEdit, plug ? -1 : app::ToolsetImport},
        {QKeySequence("Shift+Z"), ScreenEdit, plug ? -1 : app::ToolsetKey},
        {QKeySequence("Shift+X"), ScreenEdit, plug ? -1 : app::ToolsetPosition},
        {QKeySequence("Ctrl+Tab"), ScreenEdit, plug ? -1 : app::ToolsetLayers},
        {QKeySequence("Ctrl+1"), plug ? ScreenEdit : ScreenHome, -1},
        // The selector is hidden with the Edit screen: its keys do nothing.
        {QKeySequence("Shift+A"), plug ? ScreenEdit : ScreenHome, -1},
    };
    // The running expectation. In project mode it moves through Import, Key and Position to Layers
    // and must still be Layers after the final Shift+A on Home. In plugin mode it keeps its first
    // value throughout.
    int toolset = document->project()->currentToolset();
    for (const auto& press : presses) {
      SCOPED_TRACE(press.keys.toString().toStdString());
      QTest::keySequence(window.get(), press.keys);
      // A press marked -1 keeps the value from the last press that changed it, not the one the
      // window started with.
      if (press.toolset >= 0) toolset = press.toolset;
      EXPECT_EQ(window->windowSystemModel()->screen(), press.screen);
      EXPECT_EQ(document->project()->currentToolset(), toolset);
    }
    window->close();
  }
}

// The fields of the window a key can type into now: line edits (of their
// own, a spin box's or an editable combo box's), text and plain text edits,
// shown, enabled and not read-only.
QList<QWidget*> typingFields(QWidget* window) {
  QList<QWidget*> fields;
  for (QWidget* widget : window->findChildren<QWidget*>()) {
    // isVisible is true only if the parents are shown as well, so fields in folded panels and on
    // hidden pages are left out.
    if (!widget->isVisible() || !widget->isEnabled()) continue;
    // QPlainTextEdit does not derive from QTextEdit, so each of the three classes needs its own
    // cast. For a given widget at most one of them succeeds.
    const auto* line = qobject_cast<QLineEdit*>(widget);
    const auto* text = qobject_cast<QTextEdit*>(widget);
    const auto* plain = qobject_cast<QPlainTextEdit*>(widget);
    if ((line && !line->isReadOnly()) || (text && !text->isReadOnly()) || (plain && !plain->isReadOnly())) {
      fields << widget;
    }
  }
  return fields;
}

// Reads a field in the same plain form for all three classes, so that texts from before and after
// a key press can be compared. Any other widget gives an empty string.
QString typedText(QWidget* field) {
  if (auto* line = qobject_cast<QLineEdit*>(field)) return line->text();
  if (auto* text = qobject_cast<QTextEdit*>(field)) return text->toPlainText();
  if (auto* plain = qobject_cast<QPlainTextEdit*>(field)) return plain->toPlainText();
  return {};
}

// The cursor at the end, nothing selected.
void cursorToEnd(QWidget* field) {
  // With a selection left in place the typed letter would replace it, and the result would no
  // longer be the old text plus one letter, which afterTyping counts on. Passing false moves the
  // cursor without selecting.
  if (auto* line = qobject_cast<QLineEdit*>(field)) {
    line->end(false);
  } else if (auto* text = qobject_cast<QTextEdit*>(field)) {
    text->moveCursor(QTextCursor::End);
  } else if (auto* plain = qobject_cast<QPlainTextEdit*>(field)) {
    plain->moveCursor(QTextCursor::End);
  }
}

// What the field shows once `letter` is typed at its end: the letter added,
// unless the field's length or its validator (a number field's, a colour's)
// refuses it.
QString afterTyping(QWidget* field, const QString& before, QChar letter) {
  const QString typed = before + letter;
  const auto* line = qobject_cast<QLineEdit*>(field);
  // Text and plain text edits have neither a length limit nor a validator of their own, so the
  // letter is simply added.
  if (!line) return typed;
  // A line edit limited to 6 characters that already holds 6 stays as it is.
  if (typed.size() > line->maxLength()) return before;
  if (const QValidator* validator = line->validator()) {
    // validate takes both arguments by reference and may rewrite them, so it gets a copy and
    // `typed` stays intact.
    QString candidate = typed;
    int position = int(candidate.size());
    // Only Invalid refuses a key. An Intermediate text, one that could still become valid, is
    // accepted by a line edit while typing. Under an integer validator, for instance, "12" plus
    // "A" is Invalid, so "12" stays.
    if (validator->validate(candidate, position) == QValidator::Invalid) return before;
  }
  return typed;
}

// Ticks every panel of the section on and opens it, as clicks on their
// title bars do, so that their fields show.
void openEveryPanel(QWidget* section) {
  for (ContainerTitle* title : section->findChildren<ContainerTitle*>()) {
    // A title that is not showing could not be clicked by a user, so its panel is left alone.
    if (!title->isVisible()) continue;
    // click runs the same signals as the mouse, but it toggles. The isChecked test keeps a panel
    // that is already on from being switched off.
    if (CheckBox* enable = title->enableCheckBox(); enable && enable->isVisible() && !enable->isChecked()) {
      enable->click();
    }
    // Looked at after the tick above, so a panel that the tick has already opened is not folded
    // again.
    if (ToolButton* expand = title->expandToggle(); expand && expand->isVisible() && !expand->isChecked()) {
      expand->click();
    }
  }
  // Lets pending layout and show events run, since typingFields judges by what is visible at that
  // moment.
  QCoreApplication::processEvents();
}

// Shift+A, Shift+Z and Shift+X choose a toolset; in a field they are capital
// letters. In every field of every toolset's panels (each panel open, for the
// foreground and the background, with a photo, a background, a text to edit
// and a canvas of a custom size), each is typed (or refused, as any letter, by a number field) and the
// toolset, its section and the screen stay as they were.
TEST_F(CommandTest, CapitalLettersTypedIntoAnyFieldAreTypedAndSwitchNothing) {
  const QString photo = folder.filePath("bride.png");
  const QString beach = folder.filePath("beach.png");
  writeCommandPicture(photo, Qt::green);
  writeCommandPicture(beach, Qt::blue);
  auto window = makeWindow(app::kOpenImageFile, photo, QString());
  const auto layers = document->project()->layerManager();
  const auto background = std::make_shared<app::ImageLayer>(app::kBackgroundLayer, QStringLiteral("beach"), beach);
  // Adding the layer must return 0. Without the background, the background rounds below would have
  // no picture to work on.
  ASSERT_EQ(layers->addImageLayer(background), 0);
  layers->imageLayerList()->setGlobalBackgroundId(background->id());
  window->show();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  QTest::mouseClick(window->ribbon()->screenButton(ScreenEdit), Qt::LeftButton);
  ASSERT_EQ(window->windowSystemModel()->screen(), ScreenEdit);
  ui::ToolsetWidget* selector = window->editScreen()->toolsetWidget();
  // Counts the letters that a field really took. If every field refused them or none were found,
  // the loops would pass without testing anything.
  int typedInto = 0;
  // Relies on the toolset numbers running without a gap from Canvas to Batch Export. A toolset
  // added outside that range would not be covered.
  for (int toolset = app::ToolsetCanvas; toolset <= app::ToolsetBatchExport; ++toolset) {
    QTest::mouseClick(selector->button(toolset), Qt::LeftButton);
    ASSERT_EQ(document->project()->currentToolset(), toolset);
    QWidget* const section = window->toolbox()->section(toolset);
    ASSERT_EQ(window->toolbox()->sectionStack()->currentWidget(), section);
    // A text to edit, added as the user adds one; the canvas of a custom
    // size, whose width and height take typing.
    for (TextControls* texts : section->findChildren<TextControls*>()) texts->addButton()->click();
    for (CanvasSizeControls* canvas : section->findChildren<CanvasSizeControls*>()) {
      canvas->presetCombo()->setCurrentIndex(0);
    }
    for (const app::LayerType side : {app::kForegroundLayer, app::kBackgroundLayer}) {
      SCOPED_TRACE(std::to_string(toolset) + (side == app::kForegroundLayer ? " foreground" : " background"));
      for (TabWidget* tabs : section->findChildren<TabWidget*>()) {
        // Emitting the signal stands in for a click on the tab: index 0 goes with the foreground,
        // index 1 with the background. A section without tabs just goes through the same round
        // twice.
        emit tabs->SignalTabClicked(side == app::kForegroundLayer ? 0 : 1, side);
      }
      QCoreApplication::processEvents();
      openEveryPanel(section);
      // The fields are taken from the whole window, so those outside the toolbox section are typed
      // into as well. The list is built afresh for each side because switching tabs changes what
      // is shown.
      for (QWidget* found : typingFields(window.get())) {
        // Typing can make a panel rebuild itself and delete the field. The QPointer turns null in
        // that case, where a plain pointer from the list would dangle.
        const QPointer<QWidget> field(found);
        // Taken now, while the field surely exists, so that a later failure can still name it.
        const std::string name = (field->objectName() + " " + field->metaObject()->className() + " in " +
                                  field->parentWidget()->metaObject()->className())
                                     .toStdString();
        SCOPED_TRACE(name);
        field->setFocus();
        ASSERT_TRUE(field->hasFocus());
        for (const QChar letter : {QLatin1Char('A'), QLatin1Char('Z'), QLatin1Char('X')}) {
          // An earlier letter may have removed or hidden the field, or moved the focus on. Further
          // keys would then no longer test typing into this field.
          if (!field || !field->isVisible() || !field->hasFocus()) break;
          cursorToEnd(field);
          const QString before = typedText(field);
          // Worked out before the key press, since the field and its validator may be gone
          // afterwards.
          const QString expected = afterTyping(field, before, letter);
          // Sent with Shift so that it matches the selector's shortcut exactly. If the field did
          // not claim the key, the toolset would switch and the letter would be missing from the
          // text.
          QTest::keyClick(field.data(), letter.toLatin1(), Qt::ShiftModifier);
          EXPECT_EQ(document->project()->currentToolset(), toolset) << letter.toLatin1();
          EXPECT_EQ(window->toolbox()->sectionStack()->currentWidget(), section) << letter.toLatin1();
          EXPECT_EQ(window->windowSystemModel()->screen(), ScreenEdit) << letter.toLatin1();
          // These checks on toolset, section and screen hold even if the key deleted the field;
          // its text can be read only if it is still there.
          if (!field) break;
          EXPECT_EQ(typedText(field), expected) << letter.toLatin1();
          if (expected != before) ++typedInto;
        }
      }
    }
  }
  // Text fields were among them, not only number fields.
  EXPECT_GT(typedInto, 0);
}

TEST_F(CommandTest, TheFileMenuDropsBelowFileAndAClickOutsideOnlyClosesIt) {
  const QString saved = folder.filePath("Recent.mtr6pro");
  writeProject(saved);
  // The saved file serves both as the project to open and as the path the window knows it by,
  // which gives the page something to revert to and one recent entry.
  auto window = makeWindow(app::kOpenProjectFile, saved, saved);
  document->setMainWindow(window.get());
  FileMenuWidget* page = MtrApplication::makeFileMenu(document, window.get());
  ui::connectFileMenu(window.get());
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  // A project named on the command line can be reverted at once.
  EXPECT_TRUE(page->row("Revert")->isEnabled());

  auto* file = qobject_cast<QAbstractButton*>(window->ribbon()->fileButton());
  QTest::mouseClick(file, Qt::LeftButton);
  ASSERT_TRUE(page->isVisible());
  // The page's size does not depend on how long the recent list is: there is a single entry here.
  EXPECT_EQ(page->size(), QSize(420, 340));
  // The page starts 1 pixel in from the button's left edge and 2 pixels above its lower end. For a
  // button 30 high that is the point (1, 28) in the button, mapped to window coordinates.
  EXPECT_EQ(page->geometry().topLeft(), file->mapTo(window.get(), QPoint(1, file->height() - 2)));
  // A second click on File leaves the page open.
  QTest::mouseClick(file, Qt::LeftButton);
  EXPECT_TRUE(page->isVisible());
  EXPECT_TRUE(file->isChecked());

  // A click outside on the Help tab closes the page and does nothing else.
  QWidget* help = window->ribbon()->screenButton(ScreenHelp);
  QTest::mouseClick(help, Qt::LeftButton);
  EXPECT_FALSE(page->isVisible());
  EXPECT_FALSE(file->isChecked());
  // The click that closed the page was swallowed: Help was under the mouse, yet the screen is
  // still Edit.
  EXPECT_EQ(window->windowSystemModel()->screen(), ScreenEdit);
  // No filter is left behind: the next click goes through.
  QTest::mouseClick(help, Qt::LeftButton);
  EXPECT_EQ(window->windowSystemModel()->screen(), ScreenHelp);

  // Escape closes it too.
  QTest::mouseClick(file, Qt::LeftButton);
  ASSERT_TRUE(page->isVisible());
  QTest::keyClick(page, Qt::Key_Escape);
  EXPECT_FALSE(page->isVisible());

  // A recent entry opens its project, through the save question.
  changeProject();
  // Opened only after the project was changed, because choosing the entry must now lead through
  // the question about unsaved changes.
  QTest::mouseClick(file, Qt::LeftButton);
  auto* recent = qobject_cast<QListWidget*>(page->recentList());
  ASSERT_EQ(recent->count(), 1);
  // Answers the one question expected. The check at the end that no answer is left over proves it
  // was really asked.
  prompts->buttons.push_back(QMessageBox::Discard);
  order.clear();
  // The list's signal is emitted directly instead of clicking at a position, so the test does not
  // depend on how the rows are laid out.
  emit recent->itemClicked(recent->item(0));
  EXPECT_FALSE(page->isVisible());
  EXPECT_EQ(order.join(' '), kReplacementOrder);
  EXPECT_EQ(window->projectPath(), saved);
  EXPECT_TRUE(prompts->buttons.empty());
}

// Answers like the scripted prompter, but first runs what the user does
// while the first box is open (a shortcut that reaches the window).
class InterruptingPrompter : public mtr::ui::common::test::ScriptedPrompter {
public:
  // Set by the test before the command starts. It is used for one box only.
  std::function<void()> meanwhile;
  QMessageBox::StandardButton message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                      const QString& text, QMessageBox::StandardButtons buttons,
                                      QMessageBox::StandardButton defaultButton) override {
    // Taken out before it runs, so a second box opened from inside it would not start it again.
    // The scripted answer is fetched only afterwards, which keeps the outer question open all the
    // while.
    if (auto run = std::exchange(meanwhile, nullptr)) run();
    return ScriptedPrompter::message(parent, icon, title, text, buttons, defaultButton);
  }
};

TEST_F(CommandTest, ASecondCommandWhileTheFirstWaitsForAnAnswerIsRefused) {
  const QString saved = folder.filePath("Other.mtr6pro");
  writeProject(saved);
  auto window = makeWindow(app::kOpenProjectFile, QString(), QString());
  changeProject();
  // Holding the old project keeps it alive, so a new one could not get the same address and the
  // comparison below is reliable.
  const std::shared_ptr<app::Project> project = document->project();

  auto owned = std::make_unique<InterruptingPrompter>();
  // The raw pointer stays usable after the move, as long as this prompter is installed.
  InterruptingPrompter* prompter = owned.get();
  std::unique_ptr<Prompter> previous = setPrompter(std::move(owned));
  // Three different commands, all made while New Project waits for its answer. None may ask
  // anything or touch the project.
  prompter->meanwhile = [&] {
    window->SlotLoadProject(saved);
    window->SlotSaveAsProject();
    window->SlotNewProject();
  };
  // Just one answer, for the outer question. Cancel also makes sure that the first command itself
  // leaves the project as it was.
  prompter->buttons.push_back(QMessageBox::Cancel);
  window->SlotNewProject();
  // One entry in the log shows that the three inner calls opened no box and no file chooser of
  // their own.
  EXPECT_EQ(prompter->log, QStringList{"message:Do you want to save the changes to 'Untitled Project'?\t"});
  EXPECT_EQ(document->project(), project);

  // Once the first command is over, the next one runs.
  prompter->buttons.push_back(QMessageBox::Discard);
  window->SlotLoadProject(saved);
  EXPECT_EQ(window->projectPath(), saved);
  // Puts the earlier prompter back for whatever runs next. `prompter` must not be used after this.
  setPrompter(std::move(previous));
}

// Answers like the scripted prompter and notes, for every question, whether
// the file menu page was still up when it was asked.
class PageWatchingPrompter : public mtr::ui::common::test::ScriptedPrompter {
public:
  // One entry for each question, in the order asked; true means the page was still showing.
  QList<bool> pageShown;
  QMessageBox::StandardButton message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                      const QString& text, QMessageBox::StandardButtons buttons,
                                      QMessageBox::StandardButton defaultButton) override {
    note();
    return ScriptedPrompter::message(parent, icon, title, text, buttons, defaultButton);
  }
  int choose(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
             const QStringList& buttons, int defaultIndex, int escapeIndex) override {
    note();
    return ScriptedPrompter::choose(parent, icon, title, text, buttons, defaultIndex, escapeIndex);
  }
  QString saveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                       const QString& suffix) override {
    note();
    return ScriptedPrompter::saveFileName(parent, caption, dir, filter, suffix);
  }
  int exec(QDialog* dialog) override {
    note();
    return ScriptedPrompter::exec(dialog);
  }

private:
  // Called first in every override, before the scripted answer is given. If no page has been made,
  // that counts as not showing.
  void note() {
    FileMenuWidget* page = MtrApplication::fileMenu();
    pageShown << (page && page->isVisible());
  }
};

// Whichever way a box or dialog comes while the page is open, the page is
// gone before it is asked: left up, it would take the first click on the box.
TEST_F(CommandTest, EveryBoxOpenedFromTheFileMenuFindsThePageGone) {
  const QString saved = folder.filePath("Studio.mtr6pro");
  writeProject(saved);
  const QString unreadable = folder.filePath("Broken.mtr6pro");
  {
    QFile broken(unreadable);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a project");
  }
  auto window = makeWindow(app::kOpenProjectFile, saved, saved);
  document->setMainWindow(window.get());
  FileMenuWidget* page = MtrApplication::makeFileMenu(document, window.get());
  ui::connectFileMenu(window.get());
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  // Unsaved changes are what make Exit, the close button and New Project ask at all.
  changeProject();
  auto owned = std::make_unique<PageWatchingPrompter>();
  PageWatchingPrompter* prompter = owned.get();
  std::unique_ptr<Prompter> previous = setPrompter(std::move(owned));
  auto* file = qobject_cast<QAbstractButton*>(window->ribbon()->fileButton());
  auto* recent = qobject_cast<QListWidget*>(page->recentList());

  // `answers` queues the replies and runs before the page is opened; `open` then triggers the
  // command that needs them.
  struct Way {
    const char* name;
    std::function<void()> answers;
    std::function<void()> open;
  };
  // Cancel leaves window, project and its changes in place, so the ways that follow start from the
  // same state.
  const auto cancel = [&] { prompter->buttons.push_back(QMessageBox::Cancel); };
  const Way ways[] = {
      {"Exit", cancel, [&] { QTest::mouseClick(page->exitButton(), Qt::LeftButton); }},
      {"the window's close button", cancel, [&] { window->close(); }},
      {"New Project", cancel, [&] { QTest::mouseClick(page->row("New Project"), Qt::LeftButton); }},
      {"Save As", [&] { prompter->files.push_back(QString()); },
       [&] { QTest::mouseClick(page->row("Save As"), Qt::LeftButton); }},
      {"Revert", [&] { prompter->choices.push_back(1); },
       [&] { QTest::mouseClick(page->row("Revert"), Qt::LeftButton); }},
      {"Options", [&] { prompter->dialogResults.push_back(QDialog::Rejected); },
       [&] { QTest::mouseClick(page->optionsButton(), Qt::LeftButton); }},
      {"the about box", [&] { prompter->dialogResults.push_back(QDialog::Accepted); },
       [&] { window->SlotShowAboutDialog(); }},
      // Asked about the changes, then told the file cannot be read.
      {"a recent project that cannot be opened",
       [&] {
         // Replaces the whole list before the page opens, so that row 0 is the unreadable file and
         // not the saved project.
         Settings::setStringListValue("MRU", "Project", {unreadable});
         // Queued in the order the boxes come: the question about the changes first, then the
         // message about the file.
         prompter->buttons.push_back(QMessageBox::Discard);
         prompter->buttons.push_back(QMessageBox::Ok);
       },
       [&] { emit recent->itemClicked(recent->item(0)); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    way.answers();
    QTest::mouseClick(file, Qt::LeftButton);
    ASSERT_TRUE(page->isVisible());
    // Cleared once the page is up, so that only questions caused by this way are judged.
    prompter->pageShown.clear();
    way.open();
    // Needed beside the next check: an empty list contains no true either, so a command that asked
    // nothing would pass unnoticed.
    EXPECT_FALSE(prompter->pageShown.isEmpty());
    EXPECT_FALSE(prompter->pageShown.contains(true));
    EXPECT_FALSE(page->isVisible());
    EXPECT_FALSE(file->isChecked());
  }
  // Exit and the close button were both cancelled, so the window must have outlived them.
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(prompter->buttons.empty());
  setPrompter(std::move(previous));
}

TEST_F(CommandTest, InPluginModeOnlyTheFileMenusExitKeepsItsShortcut) {
  const QString handOver = folder.filePath("Mattora-menu.mtrplugtmp");
  writeCommandPicture(handOver, Qt::blue);
  for (int mode : {int(app::kOpenProjectFile), int(app::kOpenPluginFile)}) {
    SCOPED_TRACE(mode);
    auto window = makeWindow(mode, mode == app::kOpenPluginFile ? handOver : QString(), QString());
    document->setMainWindow(window.get());
    FileMenuWidget* page = MtrApplication::makeFileMenu(document, window.get());
    const QList<QAction*> actions = page->commandActions();
    ASSERT_EQ(actions.size(), 9);
    for (QAction* action : actions) {
      SCOPED_TRACE(action->text().toStdString());
      // The actions belong to the window as well as to the page, so their shortcuts can work while
      // the page is closed.
      EXPECT_TRUE(window->actions().contains(action));
      const bool kept = mode != app::kOpenPluginFile || action->text() == "Exit";
      // Compares both ways round: a kept action must have a shortcut and any other must have none.
      // Outside plugin mode this means that all nine have one.
      EXPECT_EQ(action->shortcut().isEmpty(), !kept);
    }
    if (mode != app::kOpenPluginFile) { EXPECT_EQ(actions.first()->shortcut(), QKeySequence("Ctrl+N")); }
    // The tip names the shortcut in both modes, even in plugin mode where the action has lost it.
    EXPECT_EQ(page->row("New Project")->toolTip(), "New Project (Ctrl+N)");
  }
}

// Traced through: p0 to p11 leave the ten newest, p11 down to p2. Setting p5 again moves it to the
// front and still leaves ten. P5 differs in case, so it is a new entry, and it pushes out p2, the
// oldest.
TEST_F(CommandTest, TheRecentListKeepsTenPathsEachOnceComparedExactly) {
  auto window = makeWindow(app::kOpenProjectFile, QString(), QString());
  for (int i = 0; i < 12; ++i) window->setProjectPath(QString("/shoots/p%1.mtr6pro").arg(i), false);
  window->setProjectPath("/shoots/p5.mtr6pro", false);
  window->setProjectPath("/shoots/P5.mtr6pro", false);
  const QStringList recent = Settings::stringListValue("MRU", "Project");
  EXPECT_EQ(recent.size(), 10);
  EXPECT_EQ(recent.mid(0, 3), (QStringList{"/shoots/P5.mtr6pro", "/shoots/p5.mtr6pro", "/shoots/p11.mtr6pro"}));
  // The move to the front must also have removed p5 from its old place.
  EXPECT_EQ(recent.count("/shoots/p5.mtr6pro"), 1);
  // The title shows the file name without folder and suffix, for the path that was set last.
  EXPECT_EQ(window->windowTitle(), "P5 - Mattora 6 Pro");
}

TEST_F(CommandTest, TheViewFollowsMoreDocumentRecordsThanTheScene) {
  auto window = makeWindow(app::kOpenProjectFile, QString(), QString());
  ui::Viewer* viewer = window->editScreen()->viewer();
  const std::shared_ptr<MattoraModel> model = dashboard->model();
  // Walks every number from Application to Document and asks the model who would be notified,
  // without posting anything. It relies on those two being the ends of the range.
  for (int type = DataTypeApplication; type <= DataTypeDocument; ++type) {
    SCOPED_TRACE(type);
    const bool scene = type == DataTypeApplication || type == DataTypeDocument ||
                       (type >= DataTypeForegroundLayer && type <= DataTypeImageLayer);
    // The view hears all that the scene hears, and mask and text item records on top. For every
    // other type both must decline, so a widened filter fails here too.
    const bool view = scene || type == DataTypeMask || type == DataTypeTextItem;
    EXPECT_EQ(model->acceptsNotification(DataType(type), viewer->view()), view);
    EXPECT_EQ(model->acceptsNotification(DataType(type), viewer->scene()), scene);
  }
}

TEST_F(CommandTest, ScreenSwitchesShowTheToolboxOnlyOnEditAndNameEachPage) {
  QStringList pages;
  // Installed before the window is made, because the page shown first is announced as well.
  MainAppWindow::setScreenAnnouncer([&](const QString& page) { pages << page; });
  auto window = makeWindow(app::kOpenProjectFile, QString(), QString());
  window->show();
  EXPECT_EQ(pages, QStringList{"home"});
  // Edit comes up twice, so the toolbox must show, hide, show and hide again, not merely appear
  // the first time.
  for (ScreenType screen : {ScreenEdit, ScreenHelp, ScreenEdit, ScreenHome}) {
    QTest::mouseClick(window->ribbon()->screenButton(screen), Qt::LeftButton);
    EXPECT_EQ(window->windowSystemModel()->screen(), screen);
    EXPECT_EQ(qobject_cast<ui::AbstractScreen*>(window->currentScreen())->screenType(), screen);
    EXPECT_EQ(window->toolbox()->isVisible(), screen == ScreenEdit);
  }
  EXPECT_EQ(pages, (QStringList{"home", "edit", "help", "edit", "home"}));
  // Four clicks give four records, while the page list has five names: the opening Home page is
  // announced but adds no record here.
  EXPECT_EQ(order.join(' '), "1200/1101 1200/1101 1200/1101 1200/1101");
}

TEST_F(CommandTest, TheMonitorIsCheckedOnceTheWindowHasRestedASecond) {
  auto window = makeWindow(app::kOpenProjectFile, QString(), QString());
  QTimer* timer = nullptr;
  // Only timers owned directly by the window are searched, so one inside a child widget cannot be
  // taken for it. Being single-shot is what marks the right one.
  for (QTimer* candidate : window->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (candidate->isSingleShot()) timer = candidate;
  }
  ASSERT_NE(timer, nullptr);
  // Every move must leave the timer running with nearly its full second to go, so a window that is
  // still being dragged does not reach the check.
  for (int step = 0; step < 3; ++step) {
    // Sent by hand, so the test does not depend on the window manager moving anything.
    QMoveEvent move(QPoint(step, 0), QPoint());
    QCoreApplication::sendEvent(window.get(), &move);
    EXPECT_TRUE(timer->isActive());
    EXPECT_GT(timer->remainingTime(), 900);
  }
  // A single-shot timer turns inactive once it has fired. The minute is only an upper limit for
  // slow machines; the wait ends as soon as the timer stops.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !timer->isActive(); }, 60000));
}

}  // namespace
