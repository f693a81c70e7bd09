// The media lists' commands and context menu: what the menu offers per list
// kind, hot folder and selection, the confirmations of the destructive
// commands and the order of what they announce.

#include <QAction>
#include <QContextMenuEvent>
#include <QDir>
#include <QKeySequence>
#include <QStandardPaths>
#include <QTest>

#include "ui/base/settings.h"
#include "ui/base/shortcutscontroller.h"
#include "ui/base/theme.h"
#include "ui/media/mediaactionsmenu.h"
#include "ui/widgets/menu.h"
#include "medialisttestsupport.h"

namespace mtr::ui::common {
namespace {

// Writes down what the menu shows when it opens, then closes it.
class MenuPrompter : public test::ScriptedPrompter {
public:
  // Holds the last menu only: popupMenu() clears it at each opening. An event that opens no menu
  // would leave the previous list standing, so the empty list expected from the batch export list,
  // right after one with "Import...", shows that its menu did open.
  QStringList shown;
  // One entry per opening of the chooser, in order, cancelled ones included; it is not cleared, so
  // a test compares the whole run at once.
  QStringList startFolders;
  // The command to choose, as the user does, the next time the menu opens.
  QString choice;
  // Notes the start folder before the scripted answer is fetched, so the folder is on record
  // whatever the answer is.
  QStringList openFileNames(QWidget* parent, const QString& caption, const QString& dir,
                            const QString& filter) override {
    startFolders << dir;
    return ScriptedPrompter::openFileNames(parent, caption, dir, filter);
  }
  // Stands in for the blocking popup. It runs inside the context menu event, so what it saw is
  // ready as soon as sendEvent() returns. The result is the chosen action, or null when nothing
  // was chosen, as after a click beside the menu.
  QAction* popupMenu(QMenu* menu, const QPoint&) override {
    shown.clear();
    // Separators are kept as "-" even when two visible ones follow each other, so the expected
    // lists must name both.
    for (QAction* action : menu->actions()) {
      if (action->isVisible()) shown << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    log << QStringLiteral("menu");
    QAction* chosen = nullptr;
    // Only a visible entry with exactly this text can be chosen. If the command is not on offer,
    // nothing is triggered and the menu closes without a choice; a test that needs the command
    // must check `shown` too.
    for (QAction* action : menu->actions()) {
      if (!choice.isEmpty() && action->isVisible() && action->text() == choice) chosen = action;
    }
    // Cleared whether or not it matched, and before the trigger, so neither a later menu nor one
    // opened by the command itself chooses again.
    choice.clear();
    // The real menu triggers the chosen action before it returns.
    if (chosen) chosen->trigger();
    return chosen;
  }
};

// Every removal and every posted selection, in the order they happen.
class Removals : public test::Recorder<> {
public:
  // Starts without a model and hears nothing until setModel() is called, which lets a test build
  // its lists first. The name lookup is handed in because a notification carries only an id.
  Removals(std::function<QString(const QUuid&)> name) : Recorder(QStringLiteral("removals"), nullptr), m_name(name) {}
  void removed(const Notification& n) override { log << "removed:" + m_name(n.id); }
  void notified(const Notification& n) override {
    // Other fields are dropped, so the log shows just where the selection record falls among the
    // removals.
    if (int(n.field) == DataFieldMediaTreeSelection) log << QStringLiteral("selection");
  }
  QStringList log;

private:
  std::function<QString(const QUuid&)> m_name;
};

// Three sets of commands over one model: the foreground and background lists of the base fixture,
// and a second foreground list made as the batch export page makes it. Both foreground lists show
// the same photos, so a command given in one can be checked on the shared layers.
class MediaActionsTest : public test::MediaListTest {
protected:
  void SetUp() override {
    MediaListTest::SetUp();
    // Ownership goes to setPrompter(); the two raw pointers keep access to the same object, one
    // for the menu's own fields and one for the scripted answers and the log of the base.
    // `replaced` keeps the former prompter alive.
    auto owned = std::make_unique<MenuPrompter>();
    menuPrompts = owned.get();
    prompts = owned.get();
    replaced = setPrompter(std::move(owned));
    document->setShortcutsController(std::make_shared<ShortcutsController>());
    // Takes the foreground type alone, as this list has no part in the background tests.
    batchList = std::make_unique<MediaTreeWidget>(model, DataTypeForegroundLayer, MediaTreeWidget::kToolsetBatchExport);
    batchList->setModel(model, {DataTypeForegroundLayer});
    fgActions = std::make_unique<MediaActions>(model, foregrounds.get(), DataTypeForegroundLayer, QUuid::createUuid());
    bgActions = std::make_unique<MediaActions>(model, backgrounds.get(), DataTypeBackgroundLayer, QUuid::createUuid());
    batchActions =
        std::make_unique<MediaActions>(model, batchList.get(), DataTypeForegroundLayer, QUuid::createUuid());
  }

  void TearDown() override {
    // Each MediaActions was given a bare pointer to its list, so the commands go before the lists
    // do: batchActions before batchList here, the other two before the base fixture takes its
    // lists down.
    fgActions.reset();
    bgActions.reset();
    batchActions.reset();
    batchList.reset();
    MediaListTest::TearDown();
  }

  // Sends the context menu event straight to the viewport with no mouse press before it, so the
  // selection set by the test stays as it was. Use rightClick() where the effect of the press
  // matters.
  QStringList menuOf(MediaTreeWidget& tree) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
    QCoreApplication::sendEvent(tree.viewport(), &event);
    return menuPrompts->shown;
  }

  // A right click on a row as the window system delivers it: the press on
  // whatever widget draws the row, the context menu event on the press (the
  // menu's choice made meanwhile), then the release.
  void rightClick(MediaTreeWidget& tree, const QUuid& id, const QString& command) {
    // The user clicks in the active window, where focus moves for real.
    tree.activateWindow();
    // A failed ASSERT leaves only this helper, not the calling test, which then goes on with the
    // menu of an earlier click.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&tree));
    const QPoint at = tree.visualItemRect(tree.itemForId(id)).center();
    // A row may be drawn by a widget of its own, which then gets the press instead of the
    // viewport. The point has to be given in that widget's coordinates: with a row widget at (0,
    // 40), the viewport point (100, 60) becomes (100, 20).
    QWidget* target = tree.viewport()->childAt(at);
    if (!target) target = tree.viewport();
    const QPoint local = target->mapFrom(tree.viewport(), at);
    QTest::mousePress(target, Qt::RightButton, Qt::NoModifier, local);
    // Set after the press and just before the event that opens the menu, as popupMenu() uses the
    // choice up at the next opening.
    menuPrompts->choice = command;
    QContextMenuEvent event(QContextMenuEvent::Mouse, local, target->mapToGlobal(local));
    QCoreApplication::sendEvent(target, &event);
    QTest::mouseRelease(target, Qt::RightButton, Qt::NoModifier, local);
  }

  // Replaces the selection instead of adding to it. Each id must belong to a row of this tree,
  // since the item is used unchecked; an empty list just clears the selection.
  static void select(MediaTreeWidget& tree, const QList<QUuid>& ids) {
    tree.clearSelection();
    for (const QUuid& id : ids) tree.itemForId(id)->setSelected(true);
  }

  // Not owned: valid only while the prompter handed over in SetUp() is alive.
  MenuPrompter* menuPrompts = nullptr;
  std::unique_ptr<Prompter> replaced;
  std::unique_ptr<MediaTreeWidget> batchList;
  std::unique_ptr<MediaActions> fgActions;
  std::unique_ptr<MediaActions> bgActions;
  std::unique_ptr<MediaActions> batchActions;
};

// Walks a table of list, hot folder switch and selection, and compares the whole menu, order and
// separators included. A new or moved command therefore changes several rows of the table.
TEST_F(MediaActionsTest, TheMenuOffersWhatSuitsTheListTheHotFolderAndTheSelection) {
  // Empty lists offer the import only (the batch export list nothing).
  EXPECT_EQ(menuOf(*foregrounds), QStringList({"Import..."}));
  EXPECT_EQ(menuOf(*backgrounds), QStringList({"Import..."}));
  EXPECT_EQ(menuOf(*batchList), QStringList());

  const auto anna = addForeground("anna");
  const auto bert = addForeground("bert");
  const auto lost = addForeground("lost");
  const auto beach = addBackground("beach");
  const auto field = addBackground("field");
  settle();
  // The layer and its row in the tree each carry these flags. They are set directly here, without
  // the commands that announce a change, so both sides are set by hand.
  bert->setUnique(true);
  bert->setBatched(true);
  foregrounds->itemForId(bert->id())->setUnique(true);
  foregrounds->itemForId(bert->id())->setBatched(true);
  // Only the file goes, the layer stays: this is the "one missing" case, where the two Open
  // entries disappear and "Relink..." stands in place of "Duplicate".
  QFile::remove(lost->path());
  beach->setBackgroundBatched(true);
  backgrounds->itemForId(beach->id())->setBatched(true);

  struct Case {
    const char* what;
    MediaTreeWidget* tree;
    // Switches the foreground list's hot folder only. Two background cases have it on as well, to
    // show that their menu keeps "Import..." and the removals.
    bool hot;
    QList<QUuid> selection;
    QStringList menu;
  };
  // Begins with its own separator so that it can be appended to any menu: "Import..." plus the
  // tail makes the five entries of a background list with nothing selected.
  const QStringList tail = {"-", "Select All", "-", "Remove All"};
  const Case cases[] = {
      {"foregrounds, none", foregrounds.get(), false, {}, QStringList({"Import...", "-", "Select All", "-", "Remove All"})},
      {"foregrounds, one",
       foregrounds.get(),
       false,
       {anna->id()},
       QStringList({"Import...", "-", "Set To Unique", "-", "Add To Batch List", "-", "Open File Location...",
                    "Open In Editor...", "-", "Remove", "Rename", "Duplicate"}) +
           tail},
      {"foregrounds, one unique and batched",
       foregrounds.get(),
       false,
       {bert->id()},
       QStringList({"Import...", "-", "Set To Global", "-", "Remove From Batch List", "-", "Open File Location...",
                    "Open In Editor...", "-", "Remove", "Rename", "Duplicate"}) +
           tail},
      {"foregrounds, one missing",
       foregrounds.get(),
       false,
       {lost->id()},
       QStringList({"Import...", "-", "Set To Unique", "-", "Add To Batch List", "-", "Remove", "Rename", "Relink..."}) +
           tail},
      {"foregrounds, several",
       foregrounds.get(),
       false,
       {anna->id(), bert->id()},
       QStringList({"Import...", "-", "Set Selected Images To Unique", "Set Selected Images To Global", "-",
                    "Add Selected Images To Batch List", "Remove Selected Images From Batch List", "-",
                    "Remove Selection"}) +
           tail},
      {"foregrounds, hot folder, none", foregrounds.get(), true, {}, QStringList({"Select All"})},
      {"foregrounds, hot folder, one",
       foregrounds.get(),
       true,
       {anna->id()},
       QStringList({"Set To Unique", "-", "Add To Batch List", "-", "Open File Location...", "Open In Editor...", "-",
                    "Rename", "-", "Select All"})},
      {"foregrounds, hot folder, several",
       foregrounds.get(),
       true,
       {anna->id(), bert->id()},
       QStringList({"Set Selected Images To Unique", "Set Selected Images To Global", "-",
                    "Add Selected Images To Batch List", "Remove Selected Images From Batch List", "-", "-",
                    "Select All"})},
      {"batch export, one",
       batchList.get(),
       false,
       {anna->id()},
       QStringList({"Export Selected Images", "-", "Set To Unique", "-", "Add To Batch List", "-", "Open File Location...",
                    "Open In Editor...", "-", "Remove", "Rename", "Duplicate"}) +
           tail},
      {"backgrounds, none", backgrounds.get(), true, {}, QStringList({"Import..."}) + tail},
      {"backgrounds, one batched",
       backgrounds.get(),
       true,
       {beach->id()},
       QStringList({"Import...", "-", "Remove From Background Batch List", "-", "Open File Location...",
                    "Open In Editor...", "-", "Remove", "Rename"}) +
           tail},
      {"backgrounds, one",
       backgrounds.get(),
       false,
       {field->id()},
       QStringList({"Import...", "-", "Add To Background Batch List", "-", "Open File Location...",
                    "Open In Editor...", "-", "Remove", "Rename"}) +
           tail},
      {"backgrounds, several",
       backgrounds.get(),
       false,
       {beach->id(), field->id()},
       QStringList({"Import...", "-", "Add Selected Images To Background Batch List",
                    "Remove Selected Images From Background Batch List", "-", "Remove Selection"}) +
           tail},
  };
  for (const Case& c : cases) {
    // Set for every case, also to false, so no case inherits the switch from the one before.
    layers->foregroundLayerList()->setUsingHotFolder(c.hot);
    select(*c.tree, c.selection);
    EXPECT_EQ(menuOf(*c.tree), c.menu) << c.what;
  }
  // Once the menu is closed every action reads and acts as before.
  EXPECT_EQ(bgActions->action(MediaActions::ActionAddToBatch)->text(), "Add To Batch List");
  EXPECT_EQ(fgActions->action(MediaActions::ActionRemove)->text(), "Remove");
  // The last foreground menu was opened with the hot folder on, which hides the import and the
  // removals. They must be visible again afterwards, because a QAction left invisible is disabled
  // too and its shortcut stops working.
  for (int i = 0; i < MediaActions::kActionCount; ++i) {
    EXPECT_TRUE(fgActions->action(MediaActions::ActionId(i))->isVisible()) << i;
  }
  // The keys come from the shortcut table, Ctrl+I and Ctrl+Alt+I by kind.
  EXPECT_EQ(fgActions->action(MediaActions::ActionRemove)->shortcut(), QKeySequence(Qt::Key_Delete));
  EXPECT_EQ(fgActions->action(MediaActions::ActionRename)->shortcut(), QKeySequence(Qt::Key_F2));
  EXPECT_EQ(fgActions->action(MediaActions::ActionSelectAll)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_A));
  EXPECT_EQ(fgActions->action(MediaActions::ActionImport)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_I));
  EXPECT_EQ(bgActions->action(MediaActions::ActionImport)->shortcut(),
            QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I));
  // A shortcut works only through a widget the action was added to, so having the right key is not
  // enough.
  EXPECT_TRUE(foregrounds->actions().contains(fgActions->action(MediaActions::ActionRemove)));
}

// Ctrl+A, then a right click on one row: the commands that name "selected"
// act on every selected photo, and the selection stays for the next one, on
// the Import page's list and on the Batch Export page's.
TEST_F(MediaActionsTest, ARightClickOnASelectedRowKeepsTheSelectionForTheMenusCommands) {
  QList<app::ForegroundImageLayerPtr> photos;
  for (const char* name : {"anna", "bert", "carl", "dora", "emil"}) photos << addForeground(name);
  foregrounds->show();
  batchList->show();
  watched.push_back(batchList.get());
  settle();
  using Check = bool (*)(const app::ForegroundImageLayer&);
  // The check reads the layer, not the row, so it tells whether the command reached the photo
  // itself.
  struct Case {
    const char* command;
    Check done;
  };
  // The third command undoes the first and the fourth the second. Each one thus has something to
  // change, and after all four the photos are as they began, ready for the same run on the second
  // list.
  const Case cases[] = {
      {"Add Selected Images To Batch List", [](const app::ForegroundImageLayer& p) { return p.isBatched(); }},
      {"Set Selected Images To Unique", [](const app::ForegroundImageLayer& p) { return p.isUnique(); }},
      {"Remove Selected Images From Batch List", [](const app::ForegroundImageLayer& p) { return !p.isBatched(); }},
      {"Set Selected Images To Global", [](const app::ForegroundImageLayer& p) { return !p.isUnique(); }},
  };
  const std::pair<MediaTreeWidget*, MediaActions*> lists[] = {{foregrounds.get(), fgActions.get()},
                                                              {batchList.get(), batchActions.get()}};
  for (const auto& [tree, actions] : lists) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.command) + (tree == batchList.get() ? " (batch export)" : " (import)"));
      actions->action(MediaActions::ActionSelectAll)->trigger();
      ASSERT_EQ(tree->selectedItems().size(), 5);
      // Clicks the middle one of the five. Had the press reduced the selection to that row, the
      // menu would offer the wording for a single photo and the command would reach carl alone.
      rightClick(*tree, photos[2]->id(), c.command);
      EXPECT_TRUE(menuPrompts->shown.contains(c.command)) << menuPrompts->shown.join('|').toStdString();
      EXPECT_EQ(tree->selectedItems().size(), 5);
      for (const auto& photo : photos) EXPECT_TRUE(c.done(*photo)) << photo->name().toStdString();
    }
  }
  // Removing the selection takes all five.
  fgActions->action(MediaActions::ActionSelectAll)->trigger();
  // Queued before the click, because the question comes up while the context menu event is still
  // being delivered.
  prompts->buttons.push_back(QMessageBox::Yes);
  rightClick(*foregrounds, photos[2]->id(), QStringLiteral("Remove Selection"));
  EXPECT_EQ(foregrounds->topLevelItemCount(), 0);
  EXPECT_EQ(layers->layerCount(app::kForegroundLayer), 0);
}

TEST_F(MediaActionsTest, RemovingAsksFirstAndTakesTheCurrentPhotoLast) {
  const auto anna = addForeground("anna");
  const auto bert = addForeground("bert");
  const auto carl = addForeground("carl");
  const auto dora = addForeground("dora");
  // Only the list under test posts its selection.
  batchActions.reset();
  batchList.reset();
  settle();
  // The order expected below rests on this: anna is selected first, yet as the current photo she
  // is removed after bert and carl.
  ASSERT_EQ(layers->currentForegroundId(), anna->id());
  Removals removals([this](const QUuid& id) { return nameOf(id); });
  removals.setModel(model, {DataTypeForegroundLayer});

  select(*foregrounds, {anna->id(), bert->id(), carl->id()});
  // Drops what the selecting itself announced, so that the log holds only what the command does.
  removals.log.clear();
  prompts->buttons.push_back(QMessageBox::No);
  // Declining returns false, keeps all four photos and announces nothing, not even a selection.
  EXPECT_FALSE(fgActions->SlotRemoveAction());
  EXPECT_EQ(prompts->log, QStringList({"message:Are you sure you wish to remove all selected images?"}));
  EXPECT_EQ(layers->foregroundLayerList()->layers().size(), 4);
  EXPECT_TRUE(removals.log.isEmpty());

  prompts->buttons.push_back(QMessageBox::Yes);
  EXPECT_TRUE(fgActions->SlotRemoveAction());
  // One selection record, after the list has settled.
  EXPECT_EQ(removals.log, QStringList({"removed:bert", "removed:carl", "removed:anna", "selection"}));
  EXPECT_EQ(order(*foregrounds), QStringList({"dora"}));
  // The current photo passes on only once the pending events have run; dora is the one photo left
  // to take the role.
  settle();
  EXPECT_EQ(layers->currentForegroundId(), dora->id());

  // Remove All asks too; No keeps everything.
  removals.log.clear();
  prompts->buttons.push_back(QMessageBox::No);
  fgActions->SlotRemoveAllAction();
  EXPECT_EQ(order(*foregrounds), QStringList({"dora"}));
  prompts->buttons.push_back(QMessageBox::Yes);
  fgActions->SlotRemoveAllAction();
  EXPECT_EQ(removals.log, QStringList({"removed:dora", "selection"}));
  EXPECT_EQ(prompts->log.last(), "message:Are you sure you wish to remove all images?");
  EXPECT_EQ(foregrounds->topLevelItemCount(), 0);
  // Detached before it goes out of scope, while the model is still there.
  removals.setModel(nullptr);
}

TEST_F(MediaActionsTest, WhileTheHotFolderFillsTheListItNeitherImportsNorRemoves) {
  const auto anna = addForeground("anna");
  const auto beach = addBackground("beach");
  settle();
  layers->foregroundLayerList()->setUsingHotFolder(true);
  select(*foregrounds, {anna->id()});
  // No answer is queued for any of these calls. The empty log below shows that each gives up
  // before it asks, whether called directly or through the action, as a shortcut would.
  EXPECT_FALSE(fgActions->SlotRemoveAction());
  fgActions->SlotRemoveAllAction();
  fgActions->SlotAddMediaAction();
  fgActions->action(MediaActions::ActionImport)->trigger();
  EXPECT_TRUE(prompts->log.isEmpty()) << prompts->log.join('|').toStdString();
  EXPECT_TRUE(layers->foregroundLayer(anna->id()));

  // The backgrounds are the user's to change as ever.
  select(*backgrounds, {beach->id()});
  prompts->buttons.push_back(QMessageBox::Yes);
  EXPECT_TRUE(bgActions->SlotRemoveAction());
  EXPECT_FALSE(layers->imageLayer(beach->id()));
}

TEST_F(MediaActionsTest, ImportingRemembersTheFolderFirstAndOnce) {
  for (const char* name : {"a", "b", "c", "d", "e", "f"}) QDir(folder.path()).mkdir(name);
  // Five folders, as many as the list keeps, so the import from a sixth further down has to push
  // one out.
  Settings::setStringListValue("RecentFolders", "foreground",
                               {folder.filePath("a"), folder.filePath("b"), folder.filePath("c"),
                                folder.filePath("d"), folder.filePath("e")});
  prompts->fileLists.push_back({photo("c/one.png"), photo("c/two.png")});
  fgActions->SlotAddMediaAction();
  EXPECT_EQ(prompts->log, QStringList({"openMany:Import"}));
  // The folder c was already third: it moves to the front and a and b shift back by one, with no
  // second entry for c and none for its second file.
  EXPECT_EQ(Settings::stringListValue("RecentFolders", "foreground"),
            QStringList({folder.filePath("c"), folder.filePath("a"), folder.filePath("b"), folder.filePath("d"),
                         folder.filePath("e")}));
  EXPECT_EQ(order(*foregrounds), QStringList({"one", "two"}));
  // Of several imported photos only the first ends up selected.
  ASSERT_EQ(foregrounds->selectedItems().size(), 1);
  EXPECT_EQ(static_cast<TreeWidgetItem*>(foregrounds->selectedItems().first())->name(), "one");

  prompts->fileLists.push_back({photo("f/three.png")});
  fgActions->SlotAddMediaAction();
  // The new folder f would make six; the list stays at five with f in front.
  EXPECT_EQ(Settings::stringListValue("RecentFolders", "foreground").size(), 5);
  EXPECT_EQ(Settings::stringListValue("RecentFolders", "foreground").first(), folder.filePath("f"));
  // Cancelling the chooser changes nothing.
  prompts->fileLists.push_back({});
  fgActions->SlotAddMediaAction();
  // Still one, two and three. The background list of folders has a key of its own, which no
  // foreground import touches.
  EXPECT_EQ(foregrounds->topLevelItemCount(), 3);
  EXPECT_TRUE(Settings::stringListValue("RecentFolders", "background").isEmpty());
}

// The desktop is where a chooser starts when nothing else is there; with no
// desktop folder (a system without a desktop environment) the home folder,
// never a folder that is not there: the dialog would offer its name as the
// file name.
TEST_F(MediaActionsTest, TheChooserStartsInTheLastFolderElseTheSamplesElseTheDesktopElseHome) {
  // The sample folder lies under the documents folder of a home of our own.
  struct HomeGuard {
    // Read when the guard is made, so the guard must stand before HOME is changed. Its destructor
    // puts the value back even when an ASSERT ends the test early.
    QByteArray saved = qgetenv("HOME");
    ~HomeGuard() { qputenv("HOME", saved); }
  } guard;
  const QString home = folder.filePath("home");
  ASSERT_TRUE(QDir().mkpath(home));
  qputenv("HOME", QFile::encodeName(home));
  // Asked for only after HOME has changed, as QStandardPaths derives its folders from the
  // environment at each call.
  const QString samples = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/" +
                          organizationName() + "/" + applicationDisplayName() + "/Sample Images/Backgrounds";
  const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  // The desktop settings of a system can place these folders outside HOME. The test then stops
  // here, before it creates anything among the user's real folders.
  ASSERT_TRUE(samples.startsWith(folder.path()));
  ASSERT_TRUE(desktop.startsWith(home));
  // One cancelled answer for each of the five openings, so nothing is imported and no folder is
  // remembered on the way.
  for (int i = 0; i < 5; ++i) prompts->fileLists.push_back({});
  // Each call adds one better candidate. With neither desktop nor samples it is home; then the
  // desktop exists, then the samples win over it, then the remembered folder wins over both.
  bgActions->SlotAddMediaAction();
  ASSERT_TRUE(QDir().mkpath(desktop));
  bgActions->SlotAddMediaAction();
  ASSERT_TRUE(QDir().mkpath(samples));
  bgActions->SlotAddMediaAction();
  Settings::setStringListValue("RecentFolders", "background", {folder.path()});
  bgActions->SlotAddMediaAction();
  // A folder passed in wins even over the remembered one.
  bgActions->SlotAddMediaAction(home);
  EXPECT_EQ(menuPrompts->startFolders,
            QStringList({home, desktop, QDir::toNativeSeparators(samples) + "/", folder.path(), home}));
}

TEST_F(MediaActionsTest, SwitchesDuplicatesAndTheOutsideEditorAnnounceWhatTheyChanged) {
  const auto anna = addForeground("anna");
  const auto bert = addForeground("bert");
  const auto beach = addBackground("beach");
  settle();
  heard.records.clear();
  select(*foregrounds, {anna->id(), bert->id()});
  fgActions->SlotSetToUnique();
  fgActions->SlotAddToBatchedList();
  select(*backgrounds, {beach->id()});
  bgActions->SlotAddToBatchedList();
  QStringList switched = heardRecords({DataFieldUniqueSettings, DataFieldBatched, DataFieldBackgroundBatched});
  // Sorted because the order of the announcements does not matter here, only that there is one for
  // each change: two photos times two switches, plus one background, makes five.
  switched.sort();
  EXPECT_EQ(switched, QStringList({"1102:1505:anna", "1102:1505:bert", "1102:1506:anna", "1102:1506:bert",
                                   "1103:1536:beach"}));
  EXPECT_TRUE(anna->isUnique() && bert->isUnique() && anna->isBatched() && beach->isBackgroundBatched());
  // Acts on anna and bert again: selecting in the background list left the foreground selection
  // alone.
  fgActions->SlotSetToGlobal();
  EXPECT_FALSE(anna->isUnique() || bert->isUnique());

  // Duplicating takes one photo only and names the copy apart.
  fgActions->SlotDuplicateAction();
  EXPECT_EQ(foregrounds->topLevelItemCount(), 2);
  select(*foregrounds, {anna->id()});
  fgActions->SlotDuplicateAction();
  EXPECT_EQ(order(*foregrounds), QStringList({"anna", "anna - Copy", "bert"}));

  // The outside editor: with none chosen the user is told; afterwards only
  // the current photo is read again.
  ASSERT_EQ(layers->currentForegroundId(), anna->id());
  heard.records.clear();
  prompts->buttons.push_back(QMessageBox::Ok);
  fgActions->SlotOpenInEditor();
  EXPECT_EQ(prompts->log.last(), "message:The path to the chosen image editor has not been set.\n\nPlease edit "
                                 "your settings in the Options dialog.");
  // A program that ends at once and changes nothing, so no real editor is needed; the message is
  // what marks the end of the editing.
  Settings::setOpenInEditorPath("/bin/true");
  prompts->buttons.push_back(QMessageBox::Ok);
  fgActions->SlotOpenInEditor();
  EXPECT_EQ(prompts->log.last(), "message:Click OK when you have finished editing.");
  // Selects a photo other than the current one, to tell the two apart: what is announced is still
  // anna.
  select(*foregrounds, {bert->id()});
  prompts->buttons.push_back(QMessageBox::Ok);
  fgActions->SlotOpenInEditor();
  // Three calls, two records: the one without an editor path announced nothing.
  EXPECT_EQ(heardRecords({DataFieldImageEditedOutside}, true), QStringList({"1102:1508:anna", "1102:1508:anna"}));
  EXPECT_FALSE(document->isExternalEditorOpen());
}

}  // namespace
}  // namespace mtr::ui::common
