#pragma once

// While the user types in a text field, the keys a text field edits with
// belong to that field alone: neither the window's shortcuts nor the lists
// and the canvas around the field act on them.

class QKeyEvent;
class QObject;
class QWidget;

namespace mtr::ui::common {

// The text field that takes what the user types when `focus` has the
// keyboard: a line edit or text edit that is enabled and not read-only.
// For the line edit of a spin box or an editable combo box the box is the
// field, as it steps and chooses with keys its line edit leaves. Null when
// `focus` is no such field.
QWidget* typingField(QObject* focus);

// The field of the application's focus widget, or null.
QWidget* focusedTypingField();

// Whether a text field uses the key for its text: a key that types (a
// character without Control, Alt or Meta), the arrows, Home, End, Page Up
// and Down, Delete and Backspace (with Shift or Control: selecting, words),
// and the chords for select all, copy, cut, paste, undo and redo.
bool isTextFieldKey(const QKeyEvent& key);

}  // namespace mtr::ui::common
