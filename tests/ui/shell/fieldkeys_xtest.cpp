// Every text field of the real window, typed to through the X server's
// keyboard (XTEST): each key a text field edits with, the table's own among
// them ("[", "]", Home, Del, Ctrl+A, Shift+A), acts in the field as it acts
// in a field of the same kind on its own, and runs none of the window's
// commands. With no field focused, the same keys run their commands.

#include <QAction>
#include <QClipboard>
#include <QKeyEvent>
#include <QPointer>
#include <QTextEdit>

#include <memory>

#include "ui/media/imagelayertreewidgets.h"
#include "ui/media/mediatreewidget.h"
#include "ui/output/multipleexport.h"
#include "../widgets/fieldstate.h"
#include "xserverwindow.h"

// Xlib's names for its key events would hide Qt's.
#undef KeyPress
#undef KeyRelease

using namespace xwindow;

namespace {

// A key as the keyboard makes it: its symbol, the modifier held (or none),
// and the key event a field on its own is given for it.
struct FieldKey {
  const char* name;
  KeySym modifier;  // 0: none
  KeySym symbol;
  int key;
  Qt::KeyboardModifiers modifiers;
  const char* text;
};

// The keys a text field edits with, among them the table's own "[", "]",
// Home, Del, Insert's neighbours, Ctrl+A and the toolsets' Shift+A, Shift+Z
// and Shift+X.
const FieldKey kFieldKeys[] = {
    {"Ctrl+A", XK_Control_L, XK_a, Qt::Key_A, Qt::ControlModifier, "\x01"},
    {"Ctrl+C", XK_Control_L, XK_c, Qt::Key_C, Qt::ControlModifier, "\x03"},
    {"Ctrl+X", XK_Control_L, XK_x, Qt::Key_X, Qt::ControlModifier, "\x18"},
    {"Ctrl+V", XK_Control_L, XK_v, Qt::Key_V, Qt::ControlModifier, "\x16"},
    {"Ctrl+Z", XK_Control_L, XK_z, Qt::Key_Z, Qt::ControlModifier, "\x1a"},
    {"Home", 0, XK_Home, Qt::Key_Home, Qt::NoModifier, ""},
    {"End", 0, XK_End, Qt::Key_End, Qt::NoModifier, ""},
    {"Shift+Home", XK_Shift_L, XK_Home, Qt::Key_Home, Qt::ShiftModifier, ""},
    {"Delete", 0, XK_Delete, Qt::Key_Delete, Qt::NoModifier, ""},
    {"Backspace", 0, XK_BackSpace, Qt::Key_Backspace, Qt::NoModifier, ""},
    {"Left", 0, XK_Left, Qt::Key_Left, Qt::NoModifier, ""},
    {"Right", 0, XK_Right, Qt::Key_Right, Qt::NoModifier, ""},
    {"Up", 0, XK_Up, Qt::Key_Up, Qt::NoModifier, ""},
    {"Down", 0, XK_Down, Qt::Key_Down, Qt::NoModifier, ""},
    {"Ctrl+Left", XK_Control_L, XK_Left, Qt::Key_Left, Qt::ControlModifier, ""},
    {"[", 0, XK_bracketleft, Qt::Key_BracketLeft, Qt::NoModifier, "["},
    {"]", 0, XK_bracketright, Qt::Key_BracketRight, Qt::NoModifier, "]"},
    {"+", XK_Shift_L, XK_plus, Qt::Key_Plus, Qt::ShiftModifier, "+"},
    {"-", 0, XK_minus, Qt::Key_Minus, Qt::NoModifier, "-"},
    {"a", 0, XK_a, Qt::Key_A, Qt::NoModifier, "a"},
    {"Shift+A", XK_Shift_L, XK_a, Qt::Key_A, Qt::ShiftModifier, "A"},
    {"Shift+Z", XK_Shift_L, XK_z, Qt::Key_Z, Qt::ShiftModifier, "Z"},
    {"Space", 0, XK_space, Qt::Key_Space, Qt::NoModifier, " "},
};

using mtr::ui::common::test::FieldState;
using mtr::ui::common::test::selectInAlpha;
using mtr::ui::common::test::stateOf;

// A field of the same kind on its own, with the field's validator: what the
// key does in a field with no window around it.
std::unique_ptr<QWidget> aloneLike(QWidget* field) {
  if (auto* line = qobject_cast<QLineEdit*>(field)) {
    auto alone = std::make_unique<QLineEdit>();
    alone->setValidator(line->validator());
    alone->setEchoMode(line->echoMode());
    return alone;
  }
  return std::make_unique<QTextEdit>();
}

// Counts the key releases the program receives: once a key's release has
// come, its press has been dealt with.
class ReleaseLog : public QObject {
public:
  ReleaseLog() { qApp->installEventFilter(this); }
  ~ReleaseLog() override { qApp->removeEventFilter(this); }
  int releases = 0;

protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::KeyRelease && !static_cast<QKeyEvent*>(event)->isAutoRepeat()) ++releases;
    return false;
  }
};

class FieldKeysThroughTheXServer : public ThroughTheXServer {
protected:
  // Every command of the window (and of the dialog open over it) noted as
  // it runs.
  void watchCommands(QWidget* top) {
    for (QAction* action : top->findChildren<QAction*>()) {
      if (watched.contains(action)) continue;
      watched.insert(action);
      QObject::connect(action, &QAction::triggered, action, [this, action] {
        ran << (action->text().isEmpty() ? action->objectName() : action->text());
        ranActions << action;
      });
    }
  }

  // The key through the X server, its release waited for.
  void press(const FieldKey& key) {
    ReleaseLog log;
    // A chord's modifier and the key each come up.
    const int expected = key.modifier ? 2 : 1;
    if (key.modifier) {
      pressChord(x, key.modifier, key.symbol);
    } else {
      x.pressKey(key.symbol);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.releases >= expected; }, kEventWaitMs)) << key.name;
    QCoreApplication::processEvents();
  }

  // Each key of the table in the focused `field`: it acts as in a field on
  // its own, runs no command and leaves the focus in the field.
  void typeEveryKeyInto(QWidget* field, const char* name, const std::function<void()>& unchanged = {}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(field);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == field; }, kEventWaitMs))
        << "the field has the focus, not " << describe(QApplication::focusWidget()).toStdString();
    watchCommands(window.get());
    watchCommands(field->window());
    const std::unique_ptr<QWidget> alone = aloneLike(field);
    for (const FieldKey& key : kFieldKeys) {
      SCOPED_TRACE(key.name);
      selectInAlpha(alone.get());
      QApplication::clipboard()->setText(QStringLiteral("Q"));
      QKeyEvent event(QEvent::KeyPress, key.key, key.modifiers, QString::fromLatin1(key.text));
      QApplication::sendEvent(alone.get(), &event);
      const FieldState expected = stateOf(alone.get());
      selectInAlpha(field);
      QApplication::clipboard()->setText(QStringLiteral("Q"));
      ran.clear();
      ASSERT_NO_FATAL_FAILURE(press(key));
      EXPECT_EQ(stateOf(field), expected);
      EXPECT_TRUE(ran.isEmpty()) << "the window ran " << ran.join(QStringLiteral(", ")).toStdString();
      EXPECT_EQ(QApplication::focusWidget(), field) << describe(QApplication::focusWidget()).toStdString();
      if (unchanged) unchanged();
    }
    std::printf("[keys] %s: %d keys\n", name, int(std::size(kFieldKeys)));
  }

  QSet<QAction*> watched;
  QStringList ran;
  QList<QPointer<QAction>> ranActions;
};

// The photo's name editor (F2 on the photo's row), the Import page's search
// field, a text item's text, the batch export's prefix and suffix, the
// e-mail dialog's fields and the options dialog's: every key stays in the
// field. The name editor then still takes Ctrl+A and a typed name, and
// Escape still gives the old name back.
TEST_F(FieldKeysThroughTheXServer, EveryKeyATextFieldUsesActsInTheFocusedFieldAlone) {
  ASSERT_NO_FATAL_FAILURE(activateMainWindow());
  openToolset(app::ToolsetImport);
  ImageLayerTreeWidget* row = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    for (auto* candidate : window->findChildren<ImageLayerTreeWidget*>()) {
      if (candidate->isVisible() && candidate->nameEditor()) row = candidate;
    }
    return row != nullptr;
  }, kEventWaitMs)) << "the photo's row shows";
  MediaTreeWidget* list = nullptr;
  for (QWidget* up = row->parentWidget(); up && !list; up = up->parentWidget()) {
    list = qobject_cast<MediaTreeWidget*>(up);
  }
  ASSERT_TRUE(list);
  list->setFocus(Qt::OtherFocusReason);
  const QString name = row->nameEditor()->editedText();
  const FieldKey f2{"F2", 0, XK_F2, 0, {}, ""};
  ASSERT_NO_FATAL_FAILURE(press(f2));
  const auto onImport = [&] {
    EXPECT_TRUE(window->editScreen()->toolsetWidget()->button(app::ToolsetImport)->isChecked());
  };
  const auto rowsAsTheyWere = [&] {
    EXPECT_EQ(list->selectedItems().size(), 1);
    onImport();
  };
  ASSERT_NO_FATAL_FAILURE(typeEveryKeyInto(row->nameEditor(), "the photo's name", rowsAsTheyWere));
  // The name chosen anew as the user chooses it: Ctrl+A, a name, Return.
  row->nameEditor()->setText(name);
  ASSERT_NO_FATAL_FAILURE(press(kFieldKeys[0]));
  for (KeySym key : {XK_Z, XK_e, XK_d}) {
    if (key == XK_Z) {
      pressChord(x, XK_Shift_L, XK_z);
    } else {
      x.pressKey(key);
    }
  }
  x.pressKey(XK_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() != row->nameEditor(); }, kEventWaitMs));
  EXPECT_EQ(row->nameEditor()->editedText(), QStringLiteral("Zed"));
  // Escape gives the old name back.
  list->setFocus(Qt::OtherFocusReason);
  ASSERT_NO_FATAL_FAILURE(press(f2));
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == row->nameEditor(); }, kEventWaitMs));
  x.pressKey(XK_x);
  x.pressKey(XK_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() != row->nameEditor(); }, kEventWaitMs));
  EXPECT_EQ(row->nameEditor()->editedText(), QStringLiteral("Zed"));

  // The Import page's search field (what it holds filters the rows).
  SearchLineEdit* search = nullptr;
  for (auto* candidate : window->findChildren<SearchLineEdit*>()) {
    if (candidate->isVisible()) search = candidate;
  }
  ASSERT_TRUE(search);
  search->setFocus(Qt::OtherFocusReason);
  ASSERT_NO_FATAL_FAILURE(typeEveryKeyInto(search, "the search field", onImport));
  search->clear();

  // A text item's text.
  ui::AbstractSection* text = openToolset(app::ToolsetText);
  auto* texts = qobject_cast<TextControls*>(text->panel());
  ASSERT_TRUE(texts);
  texts->addButton()->click();
  TextEdit* caption = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    for (auto* candidate : text->findChildren<TextEdit*>()) {
      if (candidate->isVisible() && candidate->isEnabled()) caption = candidate;
    }
    return caption != nullptr;
  }, kEventWaitMs));
  caption->setFocus(Qt::OtherFocusReason);
  ASSERT_NO_FATAL_FAILURE(typeEveryKeyInto(caption, "the text item's text"));

  // The batch export's prefix and suffix.
  ui::AbstractSection* batch = openToolset(app::ToolsetBatchExport);
  for (const char* which : {"prefix", "suffix"}) {
    LineEdit* field = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
      for (auto* candidate : window->findChildren<LineEdit*>(QString::fromLatin1(which))) {
        if (candidate->isVisible()) field = candidate;
      }
      return field != nullptr;
    }, kEventWaitMs)) << which;
    field->setFocus(Qt::OtherFocusReason);
    ASSERT_NO_FATAL_FAILURE(typeEveryKeyInto(field, which));
    field->clear();
  }
  (void)batch;

  // The e-mail dialog's subject and recipients, the options dialog's user.
  whileOpen([&] { window->SlotEmailCanvas(); }, [&](QDialog* dialog) {
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == dialog; }, kEventWaitMs));
    for (const char* which : {"subject", "recipients"}) {
      auto* field = dialog->findChild<LineEdit*>(QString::fromLatin1(which));
      ASSERT_TRUE(field) << which;
      field->setFocus(Qt::OtherFocusReason);
      ASSERT_NO_FATAL_FAILURE(typeEveryKeyInto(field, which));
    }
  });
  // Every field of the options dialog's pages one types into, its number
  // fields and its password among them (a path is chosen, not typed).
  QStringList optionFields;
  whileOpen([&] { window->SlotShowOptionsDialog(); }, [&](QDialog* dialog) {
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == dialog; }, kEventWaitMs));
    for (const char* page : {"general", "email", "color"}) {
      auto* tab = dialog->findChild<QAbstractButton*>(QString::fromLatin1(page) + QStringLiteral("Tab"));
      ASSERT_TRUE(tab) << page;
      tab->click();
      QCoreApplication::processEvents();
      for (LineEdit* field : dialog->findChildren<LineEdit*>()) {
        if (!field->isVisible() || !field->isEnabled() || field->isReadOnly()) continue;
        optionFields << field->objectName();
        const QString name = QStringLiteral("the options' field %1 (%2) on %3")
                                 .arg(optionFields.size())
                                 .arg(field->objectName(), QLatin1String(page));
        field->setFocus(Qt::OtherFocusReason);
        ASSERT_NO_FATAL_FAILURE(typeEveryKeyInto(field, qPrintable(name)));
      }
    }
  });
  for (const char* field : {"cacheDays", "userName", "password", "port", "maxImageSize"}) {
    EXPECT_TRUE(optionFields.contains(QLatin1String(field)))
        << field << " among " << optionFields.join(QStringLiteral(", ")).toStdString();
  }
}

// With no text field focused (the photo list has the focus), the table's
// keys run their own commands, the very keys a field keeps for itself:
// Ctrl+A selects every photo, "]" and "[" step through the photos, Ctrl+]
// and Ctrl+[ through the backgrounds, Insert shows the matte, Home fits the
// canvas, and Del asks before it removes the selected photos.
TEST_F(FieldKeysThroughTheXServer, WithNoTextFieldFocusedTheTablesKeysRunTheirCommands) {
  ASSERT_NO_FATAL_FAILURE(activateMainWindow());
  openToolset(app::ToolsetImport);
  MediaTreeWidget* list = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    for (auto* candidate : window->findChildren<MediaTreeWidget*>()) {
      if (candidate->isVisible()) list = candidate;
    }
    return list != nullptr;
  }, kEventWaitMs));
  list->setFocus(Qt::OtherFocusReason);
  watchCommands(window.get());
  const struct {
    const char* name;
    KeySym modifier;
    KeySym symbol;
  } chords[] = {
      {"Ctrl+A", XK_Control_L, XK_a}, {"]", 0, XK_bracketright}, {"[", 0, XK_bracketleft},
      {"Ctrl+]", XK_Control_L, XK_bracketright}, {"Ctrl+[", XK_Control_L, XK_bracketleft},
      {"Ins", 0, XK_Insert}, {"Ins", 0, XK_Insert}, {"Home", 0, XK_Home},
  };
  for (const auto& chord : chords) {
    SCOPED_TRACE(chord.name);
    ran.clear();
    ranActions.clear();
    ASSERT_NO_FATAL_FAILURE(press({chord.name, chord.modifier, chord.symbol, 0, {}, ""}));
    // The command bound to the key, and it alone.
    ASSERT_EQ(ran.size(), 1) << ran.join(QStringLiteral(", ")).toStdString();
    ASSERT_TRUE(ranActions.first());
    EXPECT_TRUE(ranActions.first()->shortcuts().contains(QKeySequence(QString::fromLatin1(chord.name))))
        << ran.first().toStdString() << " answers to "
        << QKeySequence::listToString(ranActions.first()->shortcuts()).toStdString();
    if (QLatin1String(chord.name) == QLatin1String("Ctrl+A")) {
      EXPECT_EQ(list->selectedItems().size(), list->topLevelItemCount()) << "every photo selected";
    }
  }
  // Del asks first; the answer "No" keeps the photo.
  const auto layers = document->project()->layerManager();
  prompts->buttons.push_back(QMessageBox::No);
  ran.clear();
  ASSERT_NO_FATAL_FAILURE(press({"Del", 0, XK_Delete, 0, {}, ""}));
  EXPECT_EQ(ran.size(), 1);
  EXPECT_TRUE(prompts->buttons.empty()) << "Del asks";
  EXPECT_EQ(layers->foregroundLayerList()->layers().size(), 1);
}

}  // namespace
