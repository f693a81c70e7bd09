/*
 * Implements the single-line, search, in-place and multi-line text inputs and a table delegate by
 * stepping into Qt's key, focus, hover and paint events. LineEdit and InLineEdit each send both
 * Qt's editingFinished and the Escape key through their own SlotEditingFinished; Escape commits in
 * the first and restores the old name in the second. The search field also changes the
 * application-wide override cursor, so it tracks whether it has set one. Placeholders are painted
 * by hand and depend on focus as well as on empty text.
 */
#include "ui/widgets/textentry.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QTextDocument>
#include <QToolTip>
#include <QValidator>

#include "ui/base/theme.h"
#include "ui/widgets/kitpainting.h"

namespace mtr::ui::common {

namespace {
// InLineEdit::styleRules() spells out the same colour as text, so a change here has to be repeated
// there.
const QColor kFocusBlue(64, 128, 255);
}

// LineEdit --------------------------------------------------------------------

struct LineEdit::LineEditImpl {
  // Width 0 makes a cosmetic pen, which stays one pixel wide under any painter scaling.
  QPen focusPen{kFocusBlue, 0};
  QPen errorPen{QColor(255, 0, 0), 0};
  int inputState = InputNormal;
  bool finishing = false;
};

LineEdit::LineEdit(QWidget* parent) : QLineEdit(parent), d(new LineEditImpl) { init(); }

LineEdit::LineEdit(const QString& text, QWidget* parent) : QLineEdit(text, parent), d(new LineEditImpl) { init(); }

LineEdit::~LineEdit() { delete d; }

void LineEdit::init() {
  setFixedHeight(23);
  setFrame(false);
  setFont(Theme::font(12));
  setTextMargins(7, 0, 7, 0);
  setStyleSheet(readTextFileCached(":/Files/LineEdit.css"));
  connect(this, &QLineEdit::editingFinished, this, &LineEdit::SlotEditingFinished);
}

// Only InputInvalid changes the painting; any other number looks like the normal state.
void LineEdit::setInputState(int state) {
  d->inputState = state;
  update();
}

int LineEdit::inputState() const { return d->inputState; }

// An entry that is blank or that the validator does not find fully acceptable is rejected without
// a signal: the text stays as typed, but the field still gives up the focus.
void LineEdit::SlotEditingFinished() {
  // Giving the focus away below makes Qt report the edit as finished once
  // more (after Escape, whose commit Qt has not seen); one commit is enough.
  if (d->finishing) return;
  d->finishing = true;
  // The validator may alter the string it is given, so it gets this trimmed copy. The field keeps
  // its own text, outer spaces included.
  QString trimmed = text().trimmed();
  int position = 0;
  const bool rejected =
      trimmed.isEmpty() || (validator() && validator()->validate(trimmed, position) != QValidator::Acceptable);
  if (!rejected) emit SignalEditingFinished();
  clearFocus();
  d->finishing = false;
}

void LineEdit::keyPressEvent(QKeyEvent* event) {
  // Escape commits like Return.
  if (event->key() == Qt::Key_Escape) SlotEditingFinished();
  QLineEdit::keyPressEvent(event);
}

// The frame goes on top of the finished base painting. Invalid input wins over focus, so a focused
// field with bad input is red, and a normal field without focus gets no frame.
void LineEdit::paintEvent(QPaintEvent* event) {
  QLineEdit::paintEvent(event);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setBrush(Qt::NoBrush);
  if (d->inputState == InputInvalid) painter.setPen(d->errorPen);
  else if (hasFocus()) painter.setPen(d->focusPen);
  else return;
  // The outline covers one pixel more than the rectangle's size. For a field 100 x 23, a rectangle
  // of 99 x 22 ends on the last column and row instead of outside them.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

// SearchLineEdit --------------------------------------------------------------

SearchLineEdit::SearchLineEdit(const QString& placeholder, QWidget* parent)
    : QLineEdit(parent), m_placeholder(placeholder) {
  setObjectName("SearchLineEdit");
  // Without this attribute Qt sends no hover events, and event() could not follow the pointer.
  setAttribute(Qt::WA_Hover);
  setFrame(false);
  setFixedHeight(25);
  // Both margins keep typed text clear of the magnifier on the left and the clear icon on the
  // right.
  setTextMargins(25, 0, 25, 0);
  setFont(Theme::demiBoldFont(12));
  setToolTip(tr("Clear search text"));
}

bool SearchLineEdit::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::Resize:
      // The icon follows the right edge: in a field 200 wide it covers x 180 to 195, leaving 4
      // pixels free.
      m_clearRect = QRect(width() - 20, 5, 16, 16);
      break;
    case QEvent::HoverLeave:
    case QEvent::Hide:
      // Leaving from over the clear icon must not leave the arrow behind for
      // the rest of the application.
      releaseArrowCursor();
      break;
    case QEvent::HoverMove:
    case QEvent::ToolTip: {
      const QPoint pos = event->type() == QEvent::HoverMove
                             ? static_cast<QHoverEvent*>(event)->position().toPoint()
                             : static_cast<QHelpEvent*>(event)->pos();
      // The icon counts as a button only while the field has the focus, the same test that
      // mousePressEvent makes.
      const bool overClear = hasFocus() && m_clearRect.contains(pos);
      if (event->type() == QEvent::HoverMove) {
        // Over the clear icon the field is a button, not text.
        if (overClear) {
          setOrChangeOverrideCursorShape(Qt::ArrowCursor);
          m_arrowCursor = true;
        } else {
          releaseArrowCursor();
        }
      }
      // Stopping here keeps the tooltip to the icon alone, as the base class would show it
      // anywhere over the field.
      if (!overClear) {
        event->ignore();
        QToolTip::hideText();
        return false;
      }
      break;
    }
    default:
      break;
  }
  return QLineEdit::event(event);
}

// Only the arrow this field set is taken back: a busy cursor that some
// longer job set stays.
void SearchLineEdit::releaseArrowCursor() {
  // Each hover move outside the icon calls this, so the flag lets only the first one restore a
  // cursor.
  if (!m_arrowCursor) return;
  m_arrowCursor = false;
  if (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}

void SearchLineEdit::mousePressEvent(QMouseEvent* event) {
  // The text is cleared before the base class handles the press, which then places the cursor in
  // an empty field.
  if (hasFocus() && m_clearRect.contains(event->position().toPoint())) clear();
  QLineEdit::mousePressEvent(event);
}

void SearchLineEdit::paintEvent(QPaintEvent* event) {
  QLineEdit::paintEvent(event);
  QPainter painter(this);
  painter.drawPixmap(4, 5, kitPixmap(":/Icons/magnifier_silhouette.png"));
  // The placeholder and the clear icon exclude each other: a focused field shows the icon even
  // while it is empty.
  if (text().isEmpty() && !hasFocus()) {
    if (!m_placeholder.isEmpty()) {
      painter.setRenderHint(QPainter::TextAntialiasing);
      painter.setPen(QColor(0, 0, 0, 128));
      QFont italic = font();
      italic.setItalic(true);
      italic.setWeight(QFont::Normal);
      painter.setFont(italic);
      // The text starts at x 25, so a field 200 wide leaves 175 pixels before the placeholder is
      // shortened.
      const QString elided = QFontMetrics(italic).elidedText(m_placeholder, Qt::ElideRight, width() - 25);
      painter.drawText(rect().adjusted(25, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, elided);
    }
  } else {
    painter.drawPixmap(m_clearRect, kitPixmap(":/Icons/find_clear.png"));
  }
  painter.setBrush(Qt::NoBrush);
  painter.setPen(hasFocus() ? kFocusBlue : QColor(26, 26, 26));
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

// InLineEdit ------------------------------------------------------------------

InLineEdit::InLineEdit(int height, QWidget* parent) : QLineEdit(parent) {
  setFixedHeight(height);
  setFrame(false);
  setFont(Theme::demiBoldFont(12));
  // The field starts in its display state: read-only, disabled and without a context menu.
  setEditing(0);
  connect(this, &QLineEdit::editingFinished, this, &InLineEdit::SlotEditingFinished);
}

QString InLineEdit::styleRules() {
  // The type selector names the class with "--" for "::", as Qt's style
  // sheets match it.
  return QStringLiteral(
      "mtr--ui--common--InLineEdit { border: 1px solid transparent; background: rgb(64,64,64); padding: 0px; "
      "margin: 0px; color: white; selection-color: white; selection-background-color: rgb(64,128,255); }\n"
      "mtr--ui--common--InLineEdit:read-only { border: 1px solid transparent; background: transparent; "
      "color: white; }\n");
}

void InLineEdit::setEditedText(const QString& name) {
  m_name = name;
  // While the user edits (the photo's row is filled in as its picture
  // comes), what they type stays; Escape and a blank entry come back to
  // this name.
  if (isReadOnly()) setText(name);
}

// Without the StartEditing bit this switches editing off, whatever else is set: 3 starts editing
// with all text selected, while 2 alone ends it. This way of ending neither stores the typed text
// nor returns the focus.
void InLineEdit::setEditing(const int& flags) {
  if (!(flags & StartEditing)) {
    setReadOnly(true);
    setEnabled(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    return;
  }
  // Taken before setFocus() below, which would make this field the focus widget. The guarded
  // pointer turns null if that widget is destroyed during the edit.
  m_focusBefore = QApplication::focusWidget();
  setText(m_name);
  setReadOnly(false);
  // Has to come before setFocus(), because a disabled widget cannot take the focus.
  setEnabled(true);
  setContextMenuPolicy(Qt::DefaultContextMenu);
  setFocus(Qt::OtherFocusReason);
  if (flags & SelectAll) selectAll();
}

void InLineEdit::cancelEditing() {
  // With the old name back in the field, the commit below stores that same name again.
  setText(m_name);
  SlotEditingFinished();
}

void InLineEdit::SlotEditingFinished() {
  if (!isReadOnly()) {
    // Read-only comes first for two reasons: setEditedText() shows the name only in a read-only
    // field, and a second call, such as one caused by the focus leaving, then skips the storing.
    setReadOnly(true);
    setContextMenuPolicy(Qt::NoContextMenu);
    setEnabled(false);
    // An empty entry keeps the old name.
    setEditedText(text().trimmed().isEmpty() ? m_name : text());
  }
  // The focus goes back once, to the widget that had it when editing began; clearing the pointer
  // keeps later calls from moving it again.
  if (m_focusBefore) {
    m_focusBefore->setFocus(Qt::OtherFocusReason);
    m_focusBefore = nullptr;
  }
}

void InLineEdit::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    setText(m_name);
    SlotEditingFinished();
  }
  QLineEdit::keyPressEvent(event);
}

// While not editing, only the name is drawn, shortened in the middle so that its start and end
// stay readable.
void InLineEdit::paintEvent(QPaintEvent* event) {
  if (!isReadOnly()) {
    QLineEdit::paintEvent(event);
    return;
  }
  QPainter painter(this);
  painter.setFont(font());
  painter.setPen(palette().color(QPalette::Text));
  const QRect area = rect().adjusted(2, 0, 0, 0);
  painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(text(), Qt::ElideMiddle, width()));
}

// TextEdit --------------------------------------------------------------------

TextEdit::TextEdit(const QString& placeholder, QWidget* parent) : QTextEdit(parent), m_placeholder(placeholder) {
  setAcceptRichText(false);
  setAutoFormatting(QTextEdit::AutoNone);
  document()->setUndoRedoEnabled(false);
  setFrameShape(QFrame::NoFrame);
  setFrameShadow(QFrame::Plain);
  setFont(Theme::demiBoldFont(12));
  setStyleSheet(readTextFileCached(":/Files/TextEdit.css"));
  // A scroll area's contents are painted on its viewport, so the placeholder has to be drawn from
  // that widget's paint event.
  viewport()->installEventFilter(this);
}

// This hides a base method that is not virtual: a call through a QTextEdit pointer would miss the
// remembered value that event() applies again.
void TextEdit::setAlignment(Qt::Alignment alignment) {
  m_alignment = alignment;
  QTextEdit::setAlignment(alignment);
}

bool TextEdit::eventFilter(QObject* watched, QEvent* event) {
  // The filter runs before the edit's own painting, which still follows because the event is
  // passed on. The painter ends with this block, as a widget can have only one active painter.
  if (watched == viewport() && event->type() == QEvent::Paint && toPlainText().isEmpty() && !hasFocus()) {
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(QColor(100, 100, 100));
    QFont italic(Theme::fontFamily());
    italic.setPixelSize(13);
    italic.setItalic(true);
    // Set, not left to the edit's demi-bold font, which the painter would
    // otherwise fill in.
    italic.setWeight(QFont::Normal);
    painter.setFont(italic);
    // The y coordinate is the baseline, so one font height down puts the first line just inside
    // the top.
    painter.drawText(5, QFontMetrics(italic).height(), m_placeholder);
  }
  return QTextEdit::eventFilter(watched, event);
}

bool TextEdit::event(QEvent* event) {
  // QTextEdit aligns the current paragraph only, so an empty document gets the remembered
  // alignment again before typing starts. Losing the focus repaints, since the placeholder depends
  // on it.
  if (event->type() == QEvent::FocusIn && document()->isEmpty()) QTextEdit::setAlignment(m_alignment);
  else if (event->type() == QEvent::FocusOut) viewport()->update();
  return QTextEdit::event(event);
}

// LineEditDelegate ------------------------------------------------------------

LineEditDelegate::LineEditDelegate(QObject* parent) : QItemDelegate(parent) {}

QWidget* LineEditDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const {
  auto* editor = new QLineEdit(parent);
  editor->setFrame(false);
  editor->setContextMenuPolicy(Qt::NoContextMenu);
  // The limit also cuts text set by code: a name of 70 characters opens with its first 64.
  editor->setMaxLength(64);
  return editor;
}

void LineEditDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  if (auto* line = qobject_cast<QLineEdit*>(editor)) line->setText(index.data(Qt::EditRole).toString());
}

// The text goes to the model untrimmed, and an empty one is passed on too.
void LineEditDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
  if (auto* line = qobject_cast<QLineEdit*>(editor)) model->setData(index, line->text(), Qt::EditRole);
}

void LineEditDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                            const QModelIndex&) const {
  // The editor covers the whole cell, including any room for an icon or check box.
  editor->setGeometry(option.rect);
}

}  // namespace mtr::ui::common
