#pragma once

// Every kind of field of the kit, focused in a window whose commands are
// bound through the shortcut controller, for the tests of which keys go to
// the command and which to the field.

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDoubleSpinBox>
#include <QDir>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>

#include "fieldstate.h"
#include "kittestsupport.h"
#include "ui/base/shortcutscontroller.h"
#include "ui/widgets/choicecontrols.h"
#include "ui/widgets/doublespinbox.h"
#include "ui/widgets/doublespindial.h"
#include "ui/widgets/doublespinslider.h"
#include "ui/widgets/huespinslider.h"
#include "ui/widgets/spinbox.h"
#include "ui/widgets/spinslider.h"
#include "ui/widgets/textentry.h"

namespace mtr::ui::common::test {

constexpr int kExportCanvasId = 16;
constexpr int kSelectAllMediaId = 14;
constexpr int kPreviousForegroundId = 2006;
constexpr int kUniqueSettingsId = 2004;

// The cursor after the first character, nothing selected: a key that moves
// it, selects or edits shows.
inline void placeCursor(QWidget* field) {
  auto* line = qobject_cast<QLineEdit*>(field);
  if (!line) line = field->findChild<QLineEdit*>();
  if (line) {
    line->deselect();
    line->setCursorPosition(1);
    return;
  }
  if (auto* text = qobject_cast<QTextEdit*>(field)) {
    QTextCursor cursor = text->textCursor();
    cursor.setPosition(1);
    text->setTextCursor(cursor);
  }
}

// A field of the kit with "12" in it, and the widget that takes the focus.
struct Field {
  const char* name;
  bool numeric;
  std::function<QWidget*(QWidget* parent, QWidget** focus)> make;
};

const Field kFields[] = {
    {"SpinBox", true,
     [](QWidget* parent, QWidget** focus) {
       auto* box = new SpinBox(12, 0, 1000, parent);
       *focus = box->editor();
       return box;
     }},
    {"DoubleSpinBox", true,
     [](QWidget* parent, QWidget** focus) {
       auto* box = new DoubleSpinBox(12, 0, 1000, 10, 1, 0.1, parent);
       *focus = box->editor();
       return box;
     }},
    {"SpinSlider", true,
     [](QWidget* parent, QWidget** focus) {
       auto* slider = new SpinSlider(0, 1000, 12, parent);
       *focus = slider->spinBox()->editor();
       return slider;
     }},
    {"DoubleSpinSlider", true,
     [](QWidget* parent, QWidget** focus) {
       auto* slider = new DoubleSpinSlider(0, 1000, 12, 10, 1, 0.1, parent);
       *focus = slider->spinBox()->editor();
       return slider;
     }},
    {"HueSpinSlider", true,
     [](QWidget* parent, QWidget** focus) {
       auto* slider = new HueSpinSlider(12, 0, parent);
       *focus = slider->spinBox()->editor();
       return slider;
     }},
    {"DoubleSpinDial", true,
     [](QWidget* parent, QWidget** focus) {
       auto* dial = new DoubleSpinDial(0, 1000, 12, true, parent);
       *focus = dial->spinBox()->editor();
       return dial;
     }},
    {"LineEdit", false,
     [](QWidget* parent, QWidget** focus) {
       auto* edit = new LineEdit(QStringLiteral("12"), parent);
       *focus = edit;
       return edit;
     }},
    {"SearchLineEdit", false,
     [](QWidget* parent, QWidget** focus) {
       auto* edit = new SearchLineEdit(QStringLiteral("Search"), parent);
       edit->setText(QStringLiteral("12"));
       *focus = edit;
       return edit;
     }},
    {"InLineEdit", false,
     [](QWidget* parent, QWidget** focus) {
       auto* edit = new InLineEdit(20, parent);
       edit->setEditedText(QStringLiteral("12"));
       edit->setEditing(InLineEdit::StartEditing);
       *focus = edit;
       return edit;
     }},
    {"TextEdit", false,
     [](QWidget* parent, QWidget** focus) {
       auto* edit = new TextEdit(QStringLiteral("Text"), parent);
       edit->setPlainText(QStringLiteral("12"));
       *focus = edit;
       return edit;
     }},
    {"EditableComboBox", false,
     [](QWidget* parent, QWidget** focus) {
       auto* box = new ComboBox(parent);
       box->setEditable(true);
       box->addItem(QStringLiteral("12"), 12);
       box->setCurrentIndex(0);
       *focus = box;
       return box;
     }},
};

// A window with the commands a few of the table's keys run, bound through
// the controller as the program's widgets bind theirs.
class FieldShortcuts : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(kResourcesRegistered);
    // The user's table is looked for in the current folder: none here.
    m_previousFolder = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(m_folder.path()));
    m_controller = std::make_unique<ShortcutsController>();
    ASSERT_FALSE(m_controller->sequences(kExportCanvasId).isEmpty());
    for (auto [id, action] : {std::pair{kExportCanvasId, &m_exportCanvas}, std::pair{kSelectAllMediaId, &m_selectAll},
                              std::pair{kPreviousForegroundId, &m_previousForeground},
                              std::pair{kUniqueSettingsId, &m_uniqueSettings}}) {
      m_window.addAction(action);
      m_controller->registerAction(id, action);
      QObject::connect(action, &QAction::triggered, [this, id = id] { m_ran << id; });
    }
    new QVBoxLayout(&m_window);
  }
  void TearDown() override { QDir::setCurrent(m_previousFolder); }

  // Shows the field in the active window with the focus in it.
  QWidget* showFocused(const Field& field) {
    QWidget* focus = nullptr;
    QWidget* widget = field.make(&m_window, &focus);
    m_window.layout()->addWidget(widget);
    widget->show();
    m_window.show();
    m_window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&m_window));
    focus->setFocus();
    EXPECT_TRUE(focus->hasFocus() || focus->isAncestorOf(QApplication::focusWidget()));
    placeCursor(widget);
    return widget;
  }

  static void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);
  }

  struct Chord {
    int key;  // with Control
    int id;   // the command it runs
  };

  // In every field in turn: each chord runs its command and leaves the
  // field as it was; what the user types next goes where the cursor was.
  void expectChordsRunTheirCommands(std::initializer_list<Chord> chords) {
    for (const Field& field : kFields) {
      SCOPED_TRACE(field.name);
      QWidget* widget = showFocused(field);
      const FieldState before = stateOf(widget);
      ASSERT_TRUE(before.text.startsWith(QStringLiteral("12"))) << before.text.toStdString();
      for (const Chord& chord : chords) {
        const std::string name = QKeySequence(Qt::CTRL | Qt::Key(chord.key)).toString().toStdString();
        m_ran.clear();
        press(chord.key, Qt::ControlModifier);
        EXPECT_EQ(m_ran, QList<int>{chord.id}) << name;
        EXPECT_EQ(stateOf(widget), before) << name;
      }
      press(Qt::Key_5);
      EXPECT_EQ(stateOf(widget).text, QString(before.text).insert(1, QLatin1Char('5')));
      delete widget;
    }
  }

  QTemporaryDir m_folder;
  QString m_previousFolder;
  std::unique_ptr<ShortcutsController> m_controller;
  QWidget m_window;
  QAction m_exportCanvas{QStringLiteral("Export Canvas")};
  QAction m_selectAll{QStringLiteral("Select All")};
  QAction m_previousForeground;
  QAction m_uniqueSettings;
  QList<int> m_ran;
};

}  // namespace mtr::ui::common::test
