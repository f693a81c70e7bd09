// The window's commands win over the editing keys of a Linux desktop's
// fields: on X the line edits take Ctrl+E for "end of line" and Ctrl+U for
// "delete the line", which the table gives to Export Canvas and to the
// photo's own settings.

#include <QKeySequence>

#include "fieldshortcutssupport.h"

using namespace mtr::ui::common::test;

TEST_F(FieldShortcuts, OnTheDesktopsKeyboardTheTablesChordsStillRunTheirCommand) {
  // The keyboard these fields have on X.
  ASSERT_TRUE(QKeySequence::keyBindings(QKeySequence::MoveToEndOfLine).contains(QKeySequence(Qt::CTRL | Qt::Key_E)));
  ASSERT_TRUE(
      QKeySequence::keyBindings(QKeySequence::DeleteCompleteLine).contains(QKeySequence(Qt::CTRL | Qt::Key_U)));
  expectChordsRunTheirCommands({{Qt::Key_E, kExportCanvasId}, {Qt::Key_U, kUniqueSettingsId}});
}
