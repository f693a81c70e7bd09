#pragma once

// The text fields of the dark interface: the framed single-line field, the
// search field, the in-place name editor, the multi-line text entry and the
// delegate that edits table names in place.

#include <QItemDelegate>
#include <QLineEdit>
#include <QPointer>
#include <QTextEdit>

namespace mtr::ui::common {

// A single-line field that draws its own frame (blue with focus, red while
// its owner marks the input invalid) and reports only accepted commits.
class LineEdit : public QLineEdit {
  Q_OBJECT
public:
  enum InputState : int { InputNormal = 1000, InputInvalid = 1001 };

  explicit LineEdit(QWidget* parent = nullptr);
  LineEdit(const QString& text, QWidget* parent = nullptr);
  ~LineEdit() override;

  void setInputState(int state);
  int inputState() const;

signals:
  void SignalEditingFinished();

public slots:
  void SlotEditingFinished();

protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  void init();

  struct LineEditImpl;
  LineEditImpl* d;
};

// The filter field of the import and batch lists: a magnifier, a clear icon
// and a grey placeholder while empty and unfocused.
class SearchLineEdit : public QLineEdit {
  Q_OBJECT
public:
  SearchLineEdit(const QString& placeholder, QWidget* parent = nullptr);

  QRect clearIconRect() const { return m_clearRect; }

protected:
  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  void releaseArrowCursor();

  QString m_placeholder;
  QRect m_clearRect{0, 0, 16, 16};
  bool m_arrowCursor = false;  // the override cursor is ours
};

// The in-place name editor of the import rows: read-only text until asked
// to edit, and an empty entry gives the old name back. Its look is in
// styleRules(), for the style sheet of the list that holds the editors: a
// list of a thousand rows then has one sheet, where a sheet on each editor
// has Qt parse and keep a style for every one.
class InLineEdit : public QLineEdit {
  Q_OBJECT
public:
  explicit InLineEdit(int height, QWidget* parent = nullptr);

  // Style-sheet rules that give every InLineEdit below the widget that
  // carries them its grey field while editing and white text.
  static QString styleRules();

  enum EditFlag : int { StartEditing = 1, SelectAll = 2 };

  // The name shown; while the user edits, what they typed stays shown.
  void setEditedText(const QString& name);
  QString editedText() const { return m_name; }
  void setEditing(const int& flags);
  void cancelEditing();

public slots:
  void SlotEditingFinished();

protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  QString m_name;
  QPointer<QWidget> m_focusBefore;
};

// The multi-line plain-text entry of the text items, with a placeholder.
class TextEdit : public QTextEdit {
  Q_OBJECT
public:
  TextEdit(const QString& placeholder, QWidget* parent = nullptr);

  void setAlignment(Qt::Alignment alignment);

protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QString m_placeholder;
  Qt::Alignment m_alignment = Qt::AlignLeft;
};

// Edits the names in the rows of the layer, mask and text tables.
class LineEditDelegate : public QItemDelegate {
  Q_OBJECT
public:
  explicit LineEditDelegate(QObject* parent = nullptr);

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const override;
};

}  // namespace mtr::ui::common
