// The window's commands win over the chords a focused field would take
// only on some desktops; typing, the field's editing keys (Ctrl+A among
// them) and its keys the table does not map stay with the field.

#include <QApplication>
#include <QClipboard>

#include "fieldshortcutssupport.h"

using namespace mtr::ui::common::test;

TEST_F(FieldShortcuts, TheTablesChordsRunTheirCommandAndLeaveTheFieldAsItWas) {
  // Ctrl+E: "end of line" in a Linux desktop's fields (the X test has that
  // keyboard).
  expectChordsRunTheirCommands({{Qt::Key_E, kExportCanvasId}});
}

TEST_F(FieldShortcuts, TypingAndTheFieldsOwnKeysStayWithTheField) {
  for (const Field& field : kFields) {
    SCOPED_TRACE(field.name);
    QWidget* widget = showFocused(field);
    const QString pasted = stateOf(widget).text.insert(1, QLatin1Char('3'));
    m_ran.clear();
    // A clipboard key the table does not map.
    QApplication::clipboard()->setText(QStringLiteral("3"));
    press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(stateOf(widget).text, pasted);
    // Select All of the list is bound to Ctrl+A, but the field selects its
    // own text.
    press(Qt::Key_A, Qt::ControlModifier);
    // (A number field leaves its unit out.)
    EXPECT_TRUE(stateOf(widget).selected.startsWith(QStringLiteral("132"))) << stateOf(widget).selected.toStdString();
    // A plain key the table maps ("[", the previous photo) is typing in a
    // text field; a number field refuses the character.
    placeCursor(widget);
    press(Qt::Key_BracketLeft);
    EXPECT_EQ(stateOf(widget).text, field.numeric ? pasted : QString(pasted).insert(1, QLatin1Char('[')));
    EXPECT_TRUE(m_ran.isEmpty()) << m_ran.size();
    delete widget;
  }
}
