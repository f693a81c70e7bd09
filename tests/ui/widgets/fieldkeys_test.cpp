// A text field that lies in a list, in a window whose commands are bound
// to the same keys: every key a text field edits with acts in the field as
// it acts in a field alone, and neither the window's commands nor the list
// take it. With the list itself focused, the commands still run.

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "fieldstate.h"
#include "kittestsupport.h"
#include "ui/base/shortcutscontroller.h"
#include "ui/widgets/textentry.h"

namespace mtr::ui::common::test::fieldkeys {

// Sends every editing key to a field inside a list and to a lone field of the same kind, and
// expects both to end in the same state. The fixture builds a window with a list and binds real
// commands to some of those keys. Each command that runs adds its id to m_ran, so an empty list
// means that the field kept the key. The list's current row, its selection and the focus must not
// move either. The last test turns this round: with the list focused, the same chords must run
// their commands.
constexpr int kRemoveMediaId = 8;
constexpr int kSelectAllMediaId = 14;
constexpr int kImportToolsetId = 21;
constexpr int kFitCanvasId = 2000;
constexpr int kPreviousForegroundId = 2006;
constexpr int kNextForegroundId = 2007;

struct FieldKind {
  const char* name;
  // Called twice for each kind, once for the field in the list and once for the lone one, so both
  // start out alike.
  std::function<QWidget*(QWidget* parent)> make;
};

const FieldKind kKinds[] = {
    {"InLineEdit",
     [](QWidget* parent) {
       auto* edit = new InLineEdit(24, parent);
       edit->setEditedText(QStringLiteral("alpha"));
       // This kind is put into its editing state by a call, made here so that both copies get it.
       edit->setEditing(InLineEdit::StartEditing);
       return edit;
     }},
    {"LineEdit", [](QWidget* parent) { return new LineEdit(QStringLiteral("alpha"), parent); }},
    {"SearchLineEdit", [](QWidget* parent) { return new SearchLineEdit(QStringLiteral("Search"), parent); }},
    {"TextEdit", [](QWidget* parent) { return new TextEdit(QStringLiteral("Text"), parent); }},
};

struct Key {
  const char* name;
  int key;
  Qt::KeyboardModifiers modifiers;
  // Ctrl with a letter types the control character of the letter's place in the alphabet: X is the
  // 24th, hence 0x18. Keys that only move or delete have an empty text.
  const char* text;  // what the keyboard types with it
};

// The keys a text field edits with, among them the table's own "[", "]",
// Home, Del, Ctrl+A and Shift+A.
const Key kKeys[] = {
    {"Ctrl+A", Qt::Key_A, Qt::ControlModifier, "\x01"},
    {"Ctrl+C", Qt::Key_C, Qt::ControlModifier, "\x03"},
    {"Ctrl+X", Qt::Key_X, Qt::ControlModifier, "\x18"},
    {"Ctrl+V", Qt::Key_V, Qt::ControlModifier, "\x16"},
    {"Ctrl+Z", Qt::Key_Z, Qt::ControlModifier, "\x1a"},
    {"Home", Qt::Key_Home, Qt::NoModifier, ""},
    {"End", Qt::Key_End, Qt::NoModifier, ""},
    {"Shift+Home", Qt::Key_Home, Qt::ShiftModifier, ""},
    {"Delete", Qt::Key_Delete, Qt::NoModifier, ""},
    {"Backspace", Qt::Key_Backspace, Qt::NoModifier, ""},
    {"Left", Qt::Key_Left, Qt::NoModifier, ""},
    {"Right", Qt::Key_Right, Qt::NoModifier, ""},
    {"Up", Qt::Key_Up, Qt::NoModifier, ""},
    {"Down", Qt::Key_Down, Qt::NoModifier, ""},
    {"Ctrl+Left", Qt::Key_Left, Qt::ControlModifier, ""},
    {"[", Qt::Key_BracketLeft, Qt::NoModifier, "["},
    {"]", Qt::Key_BracketRight, Qt::NoModifier, "]"},
    {"+", Qt::Key_Plus, Qt::NoModifier, "+"},
    {"-", Qt::Key_Minus, Qt::NoModifier, "-"},
    {"a", Qt::Key_A, Qt::NoModifier, "a"},
    {"Shift+A", Qt::Key_A, Qt::ShiftModifier, "A"},
    {"Space", Qt::Key_Space, Qt::NoModifier, " "},
};

class FieldKeys : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(kResourcesRegistered);
    m_previousFolder = QDir::currentPath();
    // Switched before the controller is made, so that any relative path used from here on ends in
    // the temporary folder.
    ASSERT_TRUE(QDir::setCurrent(m_folder.path()));
    m_controller = std::make_unique<ShortcutsController>();
    auto* layout = new QVBoxLayout(&m_window);
    m_list = new QTreeWidget(&m_window);
    layout->addWidget(m_list);
    for (int i = 0; i < 3; ++i) new QTreeWidgetItem(m_list, {QStringLiteral("photo %1").arg(i)});
    // Lets several rows be selected, so a Ctrl+A that reached the list would show in
    // selectedRows().
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The list's commands act on the list that has the focus, as the
    // import lists bind theirs; the others reach from anywhere.
    for (auto [id, action] : {std::pair{kSelectAllMediaId, &m_selectAll}, std::pair{kRemoveMediaId, &m_remove}}) {
      // This context takes in child widgets, so a field placed in the list is within reach of
      // these shortcuts. That is the conflict the tests are about.
      action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
      m_list->addAction(action);
      bind(id, action);
    }
    for (auto [id, action] : {std::pair{kFitCanvasId, &m_fit}, std::pair{kPreviousForegroundId, &m_previous},
                              std::pair{kNextForegroundId, &m_next}, std::pair{kImportToolsetId, &m_toolset}}) {
      // These keep the default window context and are in reach wherever the focus is in the
      // window.
      m_window.addAction(action);
      bind(id, action);
    }
    m_window.resize(400, 300);
    m_window.show();
    m_window.activateWindow();
    // Keyboard focus and shortcuts need an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
  }
  // Runs before the members are destroyed, so the temporary folder is no longer the current one
  // when it is removed.
  void TearDown() override { QDir::setCurrent(m_previousFolder); }

  void bind(int id, QAction* action) {
    // The id must have a key in the controller's table, or the tests would pass without any
    // conflict. A failure leaves only this function; SetUp() goes on.
    ASSERT_FALSE(m_controller->sequences(id).isEmpty()) << id;
    m_controller->registerAction(id, action);
    QObject::connect(action, &QAction::triggered, [this, id] { m_ran << id; });
  }

  // The list's first row, current and alone selected.
  void selectFirstRow() {
    m_list->setCurrentItem(m_list->topLevelItem(0));
    // Comes after setCurrentItem(), which may change the selection itself. Clearing the selection
    // leaves the current row as it is.
    m_list->clearSelection();
    m_list->topLevelItem(0)->setSelected(true);
  }
  QList<int> selectedRows() const {
    QList<int> rows;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
      if (m_list->topLevelItem(i)->isSelected()) rows << i;
    }
    return rows;
  }

  QTemporaryDir m_folder;
  QString m_previousFolder;
  std::unique_ptr<ShortcutsController> m_controller;
  QWidget m_window;
  // Owned by m_window, its parent.
  QTreeWidget* m_list = nullptr;
  // Declared after the window and so destroyed before it, which takes them off the widgets they
  // were added to.
  QAction m_selectAll, m_remove, m_fit, m_previous, m_next, m_toolset;
  // Ids of the commands run since the last clear, in order; a command that ran twice is in it
  // twice.
  QList<int> m_ran;
};

TEST_F(FieldKeys, EveryEditingKeyActsInTheFocusedFieldAloneAsInAFieldOnItsOwn) {
  for (const FieldKind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    QWidget* field = kind.make(nullptr);
    // The list takes ownership of the field, which is why it is made without a parent.
    m_list->setItemWidget(m_list->topLevelItem(0), 0, field);
    // The list shows the widget only when it lays out its rows, and a hidden widget cannot take
    // the focus.
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->isVisible(); }));
    field->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), field) << QApplication::focusWidget()->metaObject()->className();
    // The same kind of field, with no window, list or command around it.
    std::unique_ptr<QWidget> alone(kind.make(nullptr));
    for (const Key& key : kKeys) {
      SCOPED_TRACE(key.name);
      selectFirstRow();
      // Cleared for each key, so a command that ran is blamed on the right one.
      m_ran.clear();
      selectInAlpha(field);
      selectInAlpha(alone.get());
      // Ctrl+C and Ctrl+X replace the clipboard, so it is filled again before each key, and once
      // more between the two fields. Both then paste the same "Q".
      QApplication::clipboard()->setText(QStringLiteral("Q"));
      QKeyEvent press(QEvent::KeyPress, key.key, key.modifiers, QString::fromLatin1(key.text));
      // Sent straight to the field, past the shortcut handling, so the result is what the field
      // does by itself. keyClick() below goes through the shortcuts first.
      QApplication::sendEvent(alone.get(), &press);
      const FieldState expected = stateOf(alone.get());
      QApplication::clipboard()->setText(QStringLiteral("Q"));
      // A key that types goes with its character, as the keyboard sends it.
      const char typed = key.text[0] >= ' ' && key.text[1] == 0 ? key.text[0] : 0;
      // "[" goes by its character. "\x01" lies below the space and an empty text starts with 0, so
      // both go by key code.
      if (typed) {
        QTest::keyClick(field, typed, key.modifiers);
      } else {
        QTest::keyClick(field, Qt::Key(key.key), key.modifiers);
      }
      EXPECT_EQ(stateOf(field), expected);
      // The message is built only on failure, when the list has a first entry.
      EXPECT_TRUE(m_ran.isEmpty()) << "a command ran: " << m_ran.first();
      // Up, Down, Home and End would move the current row if the list got them.
      EXPECT_EQ(m_list->currentItem(), m_list->topLevelItem(0));
      EXPECT_EQ(selectedRows(), QList<int>{0});
      EXPECT_EQ(QApplication::focusWidget(), field);
    }
    // (The name editor ends its editing as the focus leaves it.)
    m_list->setFocus();
    // Frees the row for the next kind; the field must not be used after this.
    m_list->removeItemWidget(m_list->topLevelItem(0), 0);
  }
}

TEST_F(FieldKeys, TheNameEditorTakesCtrlAAndTheTypedNameAndEscapeStillRestoresTheOldName) {
  auto* editor = new InLineEdit(24, nullptr);
  editor->setEditedText(QStringLiteral("alpha"));
  m_list->setItemWidget(m_list->topLevelItem(0), 0, editor);
  selectFirstRow();
  // The list has the focus before editing starts, and both Return and Escape are expected to give
  // it back.
  m_list->setFocus();
  // F2 starts editing with the cursor at the name's end.
  editor->setEditing(InLineEdit::StartEditing);
  // Nothing is selected now, so the typed name replaces the old one only if Ctrl+A worked in the
  // field; without it the result would be "alphaZed".
  editor->setCursorPosition(5);
  QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(editor, QStringLiteral("Zed"));
  QTest::keyClick(editor, Qt::Key_Return);
  EXPECT_EQ(editor->editedText(), QStringLiteral("Zed"));
  EXPECT_TRUE(m_ran.isEmpty());
  EXPECT_EQ(selectedRows(), QList<int>{0});
  EXPECT_EQ(QApplication::focusWidget(), m_list);

  // With everything selected, typing replaces the name without Ctrl+A.
  editor->setEditing(InLineEdit::StartEditing | InLineEdit::SelectAll);
  QTest::keyClicks(editor, QStringLiteral("Other"));
  QTest::keyClick(editor, Qt::Key_Escape);
  // Escape goes back to the name last accepted with Return, not to the first one, "alpha".
  EXPECT_EQ(editor->editedText(), QStringLiteral("Zed"));
  EXPECT_EQ(QApplication::focusWidget(), m_list);
}

TEST_F(FieldKeys, WithTheListFocusedTheTablesKeysRunTheirCommands) {
  selectFirstRow();
  m_list->setFocus();
  const struct {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    int id;
  } chords[] = {
      {"Ctrl+A", Qt::Key_A, Qt::ControlModifier, kSelectAllMediaId},
      {"Del", Qt::Key_Delete, Qt::NoModifier, kRemoveMediaId},
      {"Home", Qt::Key_Home, Qt::NoModifier, kFitCanvasId},
      {"[", Qt::Key_BracketLeft, Qt::NoModifier, kPreviousForegroundId},
      {"]", Qt::Key_BracketRight, Qt::NoModifier, kNextForegroundId},
      {"Shift+A", Qt::Key_A, Qt::ShiftModifier, kImportToolsetId},
  };
  for (const auto& chord : chords) {
    m_ran.clear();
    QTest::keyClick(m_list, Qt::Key(chord.key), chord.modifiers);
    // Comparing with a list of one also fails if a second command ran or the same one ran twice.
    EXPECT_EQ(m_ran, QList<int>{chord.id}) << chord.name;
  }
}

}  // namespace mtr::ui::common::test::fieldkeys
