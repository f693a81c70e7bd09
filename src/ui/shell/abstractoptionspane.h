#pragma once

#include <QString>
#include <QWidget>

class QGridLayout;

namespace mtr::ui::common {

class Button;
class Label;
class LineEdit;

// The first member of every pane's private record: its display name,
// upper-cased, which the dialog shows on the pane's tab.
struct AbstractOptionsPaneData {
  QString name;
};

// A page of the options dialog: filled from the settings when built,
// written back only by applySettings (the dialog's OK).
class AbstractOptionsPane : public QWidget {
  Q_OBJECT
public:
  explicit AbstractOptionsPane(QWidget* parent = nullptr);

  virtual const AbstractOptionsPaneData* privateData() const = 0;
  // The built-in defaults into the controls; nothing is stored.
  virtual void resetToDefaults() = 0;
  virtual void applySettings() = 0;

protected:
  // The page's surface with a line along its top, right and bottom edges;
  // the left line falls outside, where the page joins the tab strip.
  void paintEvent(QPaintEvent* event) override;

  // The pages' shared layout: a grid with margins 10, columns 1, 3 and 5 as
  // gaps between label, field and buttons.
  static QGridLayout* makeGrid(QWidget* owner);
  static Label* heading(const QString& text, QWidget* parent);
  static Label* rowLabel(const QString& text, QWidget* parent);
  // A label in column 0 and the field in column 2 of `row`; a narrow field
  // without buttons beside it may reach across the button columns, left
  // aligned, so that it never squeezes the labels.
  static void addRow(QGridLayout* grid, int row, const QString& label, QWidget* field, bool acrossButtons = false);
  // A read-only path field with its "..." and "Clear" buttons in columns
  // 2, 4 and 6.
  struct PathRow {
    LineEdit* path;
    Button* browse;
    Button* clear;
  };
  PathRow addPathRow(QGridLayout* grid, int row, const QString& label, bool framedBrowse);
  // A file chooser that starts where the last choice under the settings key
  // "RecentFolders"/`recentKey` was made, else on the desktop. The chosen
  // path, absolute and native; empty when cancelled.
  QString chooseFile(const QString& recentKey, const QString& caption, const QString& filter);
  // Remembers a choice at once, whatever becomes of the dialog.
  static void rememberFile(const QString& recentKey, const QString& path);

  // A number field that marks a value outside [minimum, maximum] while it is
  // typed and corrects it when editing ends. An emptied field stays empty
  // and marked.
  static void setCorrectedNumberState(LineEdit* field, const QString& text, int minimum, int maximum);
  static void correctNumber(LineEdit* field, int minimum, int maximum);
  // The field's number, or false when it holds none (empty): the setting
  // then keeps its stored value.
  static bool fieldNumber(const LineEdit* field, int& value);
};

}  // namespace mtr::ui::common
