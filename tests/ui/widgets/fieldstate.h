#pragma once

// What a key can change in a text field (its text, the cursor and the
// selection), for the tests that compare a field in the window with the
// same field on its own.

#include <QLineEdit>
#include <QString>
#include <QTextCursor>
#include <QTextEdit>
#include <QWidget>

#include <ostream>

namespace mtr::ui::common::test {

struct FieldState {
  QString text;
  int cursor = -1;
  QString selected;
  bool operator==(const FieldState& other) const {
    return text == other.text && cursor == other.cursor && selected == other.selected;
  }
};

inline void PrintTo(const FieldState& s, std::ostream* os) {
  *os << '"' << s.text.toStdString() << "\" cursor " << s.cursor << " selected \"" << s.selected.toStdString() << '"';
}

// The editing part of a field: a line edit (a spin box's, an editable
// combo box's, or the field itself) or a text edit.
inline FieldState stateOf(QWidget* field) {
  auto* line = qobject_cast<QLineEdit*>(field);
  if (!line) line = field->findChild<QLineEdit*>();
  if (line) return {line->text(), line->cursorPosition(), line->selectedText()};
  auto* text = qobject_cast<QTextEdit*>(field);
  if (!text) return {};
  return {text->toPlainText(), text->textCursor().position(), text->textCursor().selectedText()};
}

// "alpha" with "lp" selected and the cursor after it: every editing key
// changes something the field shows.
inline void selectInAlpha(QWidget* field) {
  if (auto* line = qobject_cast<QLineEdit*>(field)) {
    line->setText(QStringLiteral("alpha"));
    line->setSelection(1, 2);
    return;
  }
  auto* text = qobject_cast<QTextEdit*>(field);
  text->setPlainText(QStringLiteral("alpha"));
  QTextCursor cursor = text->textCursor();
  cursor.setPosition(1);
  cursor.setPosition(3, QTextCursor::KeepAnchor);
  text->setTextCursor(cursor);
}

}  // namespace mtr::ui::common::test
