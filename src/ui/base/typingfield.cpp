#include "ui/base/typingfield.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace mtr::ui::common {

QWidget* typingField(QObject* focus) {
  if (!focus || !focus->isWidgetType()) return nullptr;
  auto* widget = static_cast<QWidget*>(focus);
  if (!widget->isEnabled()) return nullptr;
  if (auto* line = qobject_cast<QLineEdit*>(widget)) {
    if (line->isReadOnly()) return nullptr;
    QWidget* box = line->parentWidget();
    if (qobject_cast<QAbstractSpinBox*>(box) || qobject_cast<QComboBox*>(box)) return box;
    return line;
  }
  if (auto* text = qobject_cast<QTextEdit*>(widget)) return text->isReadOnly() ? nullptr : text;
  if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) return plain->isReadOnly() ? nullptr : plain;
  // A spin box or combo box that holds the focus itself hands its keys to
  // its line edit.
  if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget)) return spin->isReadOnly() ? nullptr : spin;
  if (auto* combo = qobject_cast<QComboBox*>(widget)) return combo->isEditable() ? combo : nullptr;
  return nullptr;
}

QWidget* focusedTypingField() { return typingField(QApplication::focusWidget()); }

bool isTextFieldKey(const QKeyEvent& key) {
  const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
  constexpr Qt::KeyboardModifiers kCommandModifiers = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
  const int code = key.key();
  switch (code) {
  case Qt::Key_Left:
  case Qt::Key_Right:
  case Qt::Key_Up:
  case Qt::Key_Down:
  case Qt::Key_Home:
  case Qt::Key_End:
  case Qt::Key_PageUp:
  case Qt::Key_PageDown:
  case Qt::Key_Delete:
  case Qt::Key_Backspace:
    // Alone, to select (Shift), by words and to the text's ends (Control).
    return !(modifiers & ~(Qt::ShiftModifier | Qt::ControlModifier));
  default:
    break;
  }
  if (!(modifiers & kCommandModifiers)) {
    // Typing: every key below Escape is a character (Qt's Latin-1 keys), and
    // so is any other key that brings a printable text.
    if (code > 0 && code < Qt::Key_Escape) return true;
    const QString text = key.text();
    return !text.isEmpty() && text.at(0).isPrint();
  }
  // The editing chords, as every desktop has them, and as this one binds
  // them.
  if (modifiers == Qt::ControlModifier) {
    switch (code) {
    case Qt::Key_A:
    case Qt::Key_C:
    case Qt::Key_X:
    case Qt::Key_V:
    case Qt::Key_Z:
    case Qt::Key_Y:
    case Qt::Key_Insert:
      return true;
    default:
      break;
    }
  }
  if (modifiers == (Qt::ControlModifier | Qt::ShiftModifier) && code == Qt::Key_Z) return true;
  if (modifiers == Qt::ShiftModifier && code == Qt::Key_Insert) return true;
  for (QKeySequence::StandardKey standard : {QKeySequence::SelectAll, QKeySequence::Copy, QKeySequence::Cut,
                                             QKeySequence::Paste, QKeySequence::Undo, QKeySequence::Redo}) {
    if (key.matches(standard)) return true;
  }
  return false;
}

}  // namespace mtr::ui::common
