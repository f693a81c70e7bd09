/*
 * Checks how a table of shortcuts, built in or read from a user's file, reaches the actions
 * registered for its ids. The table is in place once a controller is constructed, so tests write
 * the user's file first and build the controller after it. Registering an action gives it the keys
 * and tooltip for its id, and enableShortcuts() later takes the keys away or puts them back.
 * Bindings are kept per owner, and they end when the action is destroyed.
 */
#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include "basetestsupport.h"
#include "ui/base/shortcutscontroller.h"

using namespace mtr::ui::common;
using mtr::ui::common::test::writeFile;

namespace {

// Runs with a fresh current folder, where the user's file is looked for.
class Shortcuts : public ::testing::Test {
protected:
  void SetUp() override {
    // The folder in use is remembered before it is changed, and the test stops if the change
    // fails, since it would then look for the user's file in the wrong place.
    initUiResources();
    m_previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
  }
  // Leaves the temporary folder before m_dir, destroyed with the fixture, deletes it; the next
  // test then starts from a folder that still exists.
  void TearDown() override { QDir::setCurrent(m_previous); }

  void writeUserFile(const QByteArray& xml) { writeFile(m_dir.filePath(ShortcutsController::userFileName()), xml); }

  QTemporaryDir m_dir;
  QString m_previous;
};

// Empty text gives an empty sequence, which the table test uses to stand for "no keys".
QKeySequence keys(const char* text) { return QKeySequence::fromString(QLatin1String(text)); }

// Collects debug output while alive.
struct DebugLog {
  // Static because a Qt message handler is a plain function pointer: the lambda below can capture
  // nothing and needs a list it can reach without an object. Two logs alive together would share
  // it.
  static QStringList& lines() {
    static QStringList list;
    return list;
  }
  QtMessageHandler previous;
  DebugLog() {
    lines().clear();
    // Takes messages of any type and does not pass them on, so they are missing from the test's
    // output until the destructor puts the old handler back.
    previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) { lines() << text; });
  }
  ~DebugLog() { qInstallMessageHandler(previous); }
};

TEST_F(Shortcuts, BuiltInTableBindsActionsWithTooltips) {
  ShortcutsController controller;
  QAction newProject(QStringLiteral("New Project"));
  controller.registerAction(3, &newProject);
  EXPECT_EQ(newProject.shortcut(), keys("Ctrl+N"));
  EXPECT_EQ(newProject.toolTip(), QStringLiteral("New Project (%1)").arg(keys("Ctrl+N").toString(QKeySequence::NativeText)));

  QAction zoomIn;
  controller.registerAction(2001, &zoomIn);
  EXPECT_EQ(zoomIn.shortcuts(), (QList<QKeySequence>{keys("Ctrl++"), keys("Ctrl+=")}));

  // Brackets survive the CDATA sections they are written in.
  EXPECT_EQ(controller.sequences(2007), QList<QKeySequence>{keys("]")});
  EXPECT_EQ(controller.sequences(2009), QList<QKeySequence>{keys("Ctrl+]")});
  EXPECT_EQ(controller.sequences(1001), QList<QKeySequence>{keys("Ctrl+Alt+I")});
  for (int id : {3, 4, 5, 6, 7, 8, 9, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 1000, 1001, 2000, 2001, 2002, 2003,
                 2004, 2005, 2006, 2007, 2008, 2009, 6000, 6001, 6002}) {
    ASSERT_FALSE(controller.sequences(id).isEmpty()) << id;
    for (const QKeySequence& sequence : controller.sequences(id)) EXPECT_FALSE(sequence.isEmpty()) << id;
  }
  // The loop above names 32 ids, so an equal count means that the built-in table holds no others.
  // A new built-in shortcut has to be added to both.
  EXPECT_EQ(controller.shortcutCount(), 32);
}

// The user's file is not merged: one entry gives a count of 1, not 33. A broken file or another
// root gives an empty table, not the built-in one. The id "+4" is read as 4, so its entry replaces
// the earlier one and F2 wins with a count of 1.
TEST_F(Shortcuts, UserFileReplacesTheTable) {
  const struct {
    const char* name;
    QByteArray xml;
    int count;
    int id;            // an id to look at
    const char* keys;  // its first sequence, "" for none
  } cases[] = {
      {"rebinds", R"(<shortcuts><shortcut id="3"><sequence>Ctrl+Shift+n</sequence></shortcut></shortcuts>)", 1, 3,
       "Ctrl+Shift+N"},
      {"broken", "<shortcuts><shortcut id=\"3\"><sequence>Ctrl+n</sequence></shortcuts>", 0, 3, ""},
      {"other root", R"(<keys><shortcut id="3"><sequence>Ctrl+n</sequence></shortcut></keys>)", 0, 3, ""},
      {"invalid ids skipped",
       R"(<shortcuts><shortcut id="x"><sequence>F5</sequence></shortcut><shortcut><sequence>F6</sequence></shortcut>)"
       R"(<shortcut id="9"><sequence>F7</sequence></shortcut></shortcuts>)",
       1, 9, "F7"},
      {"no sequence", R"(<shortcuts><!-- none --><shortcut id="8"/></shortcuts>)", 1, 8, ""},
      {"later wins",
       R"(<shortcuts><shortcut id="4"><sequence>F1</sequence></shortcut><shortcut id="+4"><sequence>F2</sequence></shortcut></shortcuts>)",
       1, 4, "F2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeUserFile(c.xml);
    ShortcutsController controller;
    EXPECT_EQ(controller.shortcutCount(), c.count);
    const QList<QKeySequence> list = controller.sequences(c.id);
    // Both sides go through QKeySequence, so the spelling in the file does not matter:
    // "Ctrl+Shift+n" compares equal to "Ctrl+Shift+N".
    EXPECT_EQ(list.isEmpty() ? QString() : list.first().toString(), keys(c.keys).toString());
  }
}

// Id 8 is in the file without a sequence, so registering clears the Del key set beforehand, and
// the tooltip gets no empty brackets.
TEST_F(Shortcuts, ActionWithoutKeysShowsItsPlainText) {
  writeUserFile(R"(<shortcuts><shortcut id="8"/></shortcuts>)");
  ShortcutsController controller;
  QAction remove(QStringLiteral("Remove"));
  remove.setShortcut(keys("Del"));
  controller.registerAction(8, &remove, QUuid::createUuid());
  EXPECT_TRUE(remove.shortcuts().isEmpty());
  EXPECT_EQ(remove.toolTip(), QStringLiteral("Remove"));
}

TEST_F(Shortcuts, SwitchingOffAndOnRestoresTheFilesKeysPerOwner) {
  ShortcutsController controller;
  QAction save(QStringLiteral("Save"));
  controller.registerAction(5, &save);
  controller.enableShortcuts(&save, false);
  EXPECT_TRUE(save.shortcuts().isEmpty());
  save.setShortcut(keys("F9"));  // set by other means: not what comes back
  controller.enableShortcuts(&save, true);
  EXPECT_EQ(save.shortcut(), keys("Ctrl+S"));

  // Under an owner it was not registered with, switching on changes nothing.
  save.setShortcut(keys("F9"));
  controller.enableShortcuts(&save, true, QUuid::createUuid());
  EXPECT_EQ(save.shortcut(), keys("F9"));

  QAction stranger;
  stranger.setShortcut(keys("F4"));
  controller.enableShortcuts(&stranger, true);
  EXPECT_EQ(stranger.shortcut(), keys("F4"));
}

// The same id may be bound once per owner: a and b do not disturb each other, while c takes the
// place of a and is reported.
TEST_F(Shortcuts, OwnersKeepTheirOwnBindingsAndForgetDestroyedActions) {
  ShortcutsController controller;
  const QUuid foregrounds = QUuid::createUuid();
  const QUuid backgrounds = QUuid::createUuid();
  {
    DebugLog log;
    QAction a, b;
    controller.registerAction(8, &a, foregrounds);
    controller.registerAction(8, &b, backgrounds);
    EXPECT_FALSE(DebugLog::lines().join('\n').contains(QStringLiteral("overriden")));
    QAction c;
    controller.registerAction(8, &c, foregrounds);
    EXPECT_TRUE(DebugLog::lines().contains(QStringLiteral("Action overriden for shortcut 8")));
  }
  // Every action above is gone: their owners with them, and an owner's
  // later switch-on finds nothing.
  auto late = std::make_unique<QAction>();
  late->setShortcut(keys("F4"));
  controller.enableShortcuts(late.get(), true, foregrounds);
  EXPECT_EQ(late->shortcut(), keys("F4"));

  // The replaced action dying does not drop the one that replaced it.
  auto first = std::make_unique<QAction>();
  QAction second;
  controller.registerAction(9, first.get(), foregrounds);
  controller.registerAction(9, &second, foregrounds);
  // Had the dying action taken the entry for id 9 with it, the switch-off and switch-on below
  // would leave the second action without F2. Switching off first matters, as the key would
  // otherwise still be there from registering.
  first.reset();
  controller.enableShortcuts(&second, false, foregrounds);
  controller.enableShortcuts(&second, true, foregrounds);
  EXPECT_EQ(second.shortcut(), keys("F2"));
}

}  // namespace
